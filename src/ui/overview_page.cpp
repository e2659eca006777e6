/*
 * Draws the shot overview page: a ribbon of headline numbers across the top, then a dispersion
 * plot, a shot-shape column and a delivery column side by side, with a session band below when
 * there is room. page_layout turns the window size into every box first, and
 * draw_overview_viewport then builds one PageState and hands it to each draw routine in a fixed
 * order. PageState bundles the canvas, the shell's text measuring and the shot data, so the
 * helpers can measure, fit and wrap text against the same canvas they draw on. The club's shots
 * are kept in a memo in the shell and rebuilt only when the ShotsKey changes, and the dispersion
 * points are kept in reusable buffers. overview_page registers the page and shows either a waiting
 * message or the full viewport, depending on whether there is a current shot.
 */
#include "ui/overview_page.h"

#include "analytics/plausibility.h"
#include "records/shot_record.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/overview_parts.h"
#include "ui/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace twk::ui {

using namespace overview;

namespace overview {

// Derives every box from the page size. For example, avail_w 1600 gives margin max(18, 24) = 24
// and gap max(20, 19) = 20, so the content runs 1552 pixels wide.
Layout page_layout(double offset_x, double avail_w, double h, int top_bar_h) {
    Layout l;
    l.margin = std::max(18, static_cast<int>(0.015 * avail_w));
    l.gap = std::max(20, static_cast<int>(0.012 * avail_w));
    l.x0 = offset_x + l.margin;
    l.x1 = offset_x + avail_w - l.margin;
    l.y0 = top_bar_h + 14;
    l.usable = h - l.y0 - 16;
    // The ribbon height is 19 % of the usable height, held between 148 and 164. A usable height of
    // 800 gives 152.
    l.top_h = std::max(148, std::min(164, static_cast<int>(0.19 * l.usable)));
    // The identity block is 20.5 % of the content width, held to 270–330. At 1552 wide that is
    // about 318, which leaves (1552 − 318) / 6 ≈ 206 for each of the six metric columns.
    l.identity_w = std::max(270.0, std::min(330.0, 0.205 * (l.x1 - l.x0)));
    l.metric_step = (l.x1 - (l.x0 + l.identity_w)) / 6;
    // Below MIN_METRIC_STEP the ribbon draws two rows of three cells instead of one row of six.
    l.compact_ribbon = l.metric_step < MIN_METRIC_STEP;
    l.ribbon = {l.x0, l.y0, l.x1, l.y0 + l.top_h};

    l.main_y0 = l.y0 + l.top_h + l.gap;
    l.bottom_h = std::max(205, std::min(232, static_cast<int>(0.255 * l.usable)));
    // The main area keeps at least 350 pixels even when that eats the bottom band's room; the
    // session_band test below then turns the band off.
    l.main_h = std::max(350.0, (h - 16 - l.bottom_h - l.gap) - l.main_y0);
    l.main_y1 = l.main_y0 + l.main_h;

    const double total_w = l.x1 - l.x0;
    double dispersion_w = 0.40 * total_w;
    double shape_w = 0.29 * total_w;
    // A narrow page gives the delivery column its minimum, from the dispersion plot first and
    // then from the shape column, so its contents never crowd into each other.
    const double delivery_w = total_w - dispersion_w - shape_w - 2 * l.gap;
    // The delivery column's target is capped at 40 % of the width. The dispersion plot gives up
    // width only down to 30 % of the total and the shape column only down to 22 %, so on 1000
    // pixels they can give up at most 100 and 70.
    if (delivery_w < MIN_DELIVERY_W) {
        double deficit = std::min(MIN_DELIVERY_W, 0.40 * total_w) - delivery_w;
        const double from_dispersion = std::min(deficit, dispersion_w - 0.30 * total_w);
        dispersion_w -= from_dispersion;
        deficit -= from_dispersion;
        if (deficit > 0) shape_w -= std::min(deficit, shape_w - 0.22 * total_w);
    }
    const double dispersion_x1 = l.x0 + dispersion_w;
    const double shape_x0 = dispersion_x1 + l.gap;
    const double shape_x1 = shape_x0 + shape_w;
    l.dispersion = {l.x0, l.main_y0, dispersion_x1, l.main_y1};
    l.shape = {shape_x0, l.main_y0, shape_x1, l.main_y1};
    l.delivery = {shape_x1 + l.gap, l.main_y0, l.x1, l.main_y1};
    // The club-delivery box takes the upper 55 % of the delivery column, and the path-and-face
    // table starts 12 pixels below that split.
    l.split = l.main_y0 + 0.55 * l.main_h;
    l.club_delivery = {l.delivery.x0, l.main_y0, l.x1, l.split};
    l.path_face = {l.delivery.x0, l.split + 12, l.x1, l.main_y1};

    // The session band is drawn only when at least 170 pixels remain between the main area (plus a
    // gap) and the bottom margin.
    l.session_band = (h - 16) - (l.main_y1 + l.gap) >= 170;
    l.band = {l.x0, l.main_y1 + l.gap - 7, l.x1, h - 16};
    return l;
}

// Clamps to ±1e6 so an extreme value from a shot still gives finite pixel coordinates once it is
// scaled.
double plot_value(double value) {
    return std::clamp(value, -1e6, 1e6);
}

// Any change in the sessions revision, active session, selected shot, aim offset, hand or current
// club makes the key differ and forces the club's shots to be collected again.
ShotsKey shots_key(Shell& shell) {
    const ShellModel& model = shell.model();
    return ShotsKey{model.store.sessions().revision(), model.store.active_session_index(),
                    model.store.selected_shot_index(), model.aim.aim_offset_deg(),
                    model.equipment.is_left_handed,    model.equipment.current_club};
}

// Every font on the page uses the display face; only size and weight vary.
Font PageState::font(double size, bool bold) const {
    return Font{display_font(), size, bold};
}

double PageState::width(std::string_view text, const Font& font) const {
    return shell.text_width(canvas, text, font);
}

double PageState::line_height(const Font& font) const {
    return canvas.line_height(font);
}

std::string PageState::fit(std::string_view text, const Font& font, double max_width) const {
    return shell.text().fit(canvas, text, font, max_width);
}

// Wraps the text to max_width and draws the lines downward from y, one line height apart. It
// returns the y below the last line so callers can stack more text under it.
double PageState::wrapped(double x, double y, std::string_view text, const Font& font,
                          const std::string& colour, double max_width, size_t max_lines) const {
    std::vector<std::string> lines = shell.text().wrap(canvas, text, font, max_width);
    // When there are more lines than allowed, the last kept line gets an ellipsis and is fitted
    // again, because the added ellipsis can push it past max_width.
    if (lines.size() > max_lines) {
        lines.resize(max_lines);
        lines.back() = fit(lines.back() + " \u2026", font, max_width);
    }
    const double step = line_height(font);
    for (const std::string& line : lines) {
        canvas.text(x, y, line, font, colour, Anchor::nw);
        y += step;
    }
    return y;
}

} // namespace overview

namespace {

// Cached in the shell between redraws. valid stays false until the first fill, and key records the
// ShotsKey the club and club_shots were collected under.
struct OverviewMemo {
    ShotsKey key;
    bool valid = false;
    std::string club;
    std::vector<ClubShot> club_shots;
    bool all_clamped = false;
};

// The dispersion plot's points, kept between redraws.
struct DispersionPoints {
    // Parallel vectors with one entry per plotted shot: carries[i], offlines[i] and is_current[i]
    // describe the same shot.
    std::vector<double> carries, offlines;
    std::vector<bool> is_current;
};

// The value of a headline metric in its size, made smaller only when it and its unit would
// not fit the column (a narrow window): the numbers must never run into the next column.
double fitting_size(PageState& page, const std::string& value, double size, const std::string& unit,
                    const Font& unit_font, double room) {
    // The unit's width includes the 7-pixel gap that draw_metric_value leaves before the unit.
    const double unit_w = unit.empty() ? 0.0 : 7 + page.width(unit, unit_font);
    // Shrinks one point at a time but never below 14. At 14 the value may still overflow, and the
    // caller's fit then trims the text. For example, room 150 with a 30-wide unit keeps shrinking
    // until the value is at most 120 wide.
    while (size > 14 && page.width(value, page.font(size, true)) + unit_w > room)
        size -= 1;
    return size;
}

struct Metric {
    std::string label;
    std::string value;
    std::string unit;
    bool muted = false;
};

// The label, and under it the value in large type with its unit beside it. The value's type
// shrinks from largest_pt until value and unit fit the column.
void draw_metric_value(PageState& page, double x, double column_end, double y, const Metric& metric,
                       double largest_pt, double value_dy, double unit_dy) {
    Canvas& canvas = page.canvas;
    // Every metric keeps 12 pixels clear of its column's right edge.
    const double room = column_end - 12 - x;
    const Font label_font = page.font(11, true);
    canvas.text(x, y, page.fit(metric.label, label_font, room), label_font, theme::color(theme::Role::TEXT_2),
                Anchor::nw);
    const Font unit_font = page.font(11, true);
    const Font value_font =
        page.font(fitting_size(page, metric.value, largest_pt, metric.unit, unit_font, room), true);
    // Fitting after the shrink covers the case where even 14 pt is too wide.
    const std::string value = page.fit(metric.value, value_font, room);
    canvas.text(x, y + value_dy, value, value_font, theme::color(theme::Role::TEXT), Anchor::nw);
    if (!metric.unit.empty()) {
        canvas.text(x + page.width(value, value_font) + 7, y + unit_dy, metric.unit, unit_font,
                    theme::color(theme::Role::TEXT_2), Anchor::nw);
    }
}

void draw_paired_metric(PageState& page, double x, double column_end, double y, const Metric& primary,
                        const Metric& secondary) {
    Canvas& canvas = page.canvas;
    const double room = column_end - 12 - x;
    // The primary value starts at 29 pt, 29 pixels under the label. Its unit sits 49 pixels under
    // the label, lower than the value's top, so it lines up near the value's baseline.
    draw_metric_value(page, x, column_end, y, primary, 29, 29, 49);
    // The rule at y + 77 separates the primary value from the secondary row beneath it.
    canvas.line(x, y + 77, column_end - 12, y + 77, color::METRIC_LINE);

    const Font small = page.font(9);
    canvas.text(x, y + 89, secondary.label, small, theme::color(theme::Role::TEXT_3), Anchor::nw);
    const Font secondary_font = page.font(13, true);
    const double unit_w = secondary.unit.empty() ? 0.0 : 5 + page.width(secondary.unit, small);
    // The secondary value starts 58 pixels in, so its room is the column less that indent and the
    // unit's width.
    const std::string secondary_value = page.fit(secondary.value, secondary_font, room - 58 - unit_w);
    canvas.text(x + 58, y + 87, secondary_value, secondary_font,
                theme::color(secondary.muted ? theme::Role::TEXT_3 : theme::Role::TEXT_2), Anchor::nw);
    if (!secondary.unit.empty()) {
        canvas.text(x + 58 + page.width(secondary_value, secondary_font) + 5, y + 91, secondary.unit, small,
                    theme::color(theme::Role::TEXT_3), Anchor::nw);
    }
}

void draw_single_metric(PageState& page, double x, double column_end, double y, const Metric& metric) {
    // A lone metric starts at 28 pt and sits a few pixels lower than a paired metric's value.
    draw_metric_value(page, x, column_end, y, metric, 28, 33, 52);
}

// A metric of the two-row ribbon: label, value and unit on their baseline, and the second
// value in small type under them. Returns the bottom of the lowest text.
double draw_compact_metric(PageState& page, double x, double column_end, double y, const Metric& primary,
                           const std::optional<Metric>& secondary) {
    Canvas& canvas = page.canvas;
    const double room = column_end - 12 - x;
    const Font label_font = page.font(10, true);
    canvas.text(x, y, page.fit(primary.label, label_font, room), label_font,
                theme::color(theme::Role::TEXT_2), Anchor::nw);
    const Font unit_font = page.font(10, true);
    const double size = fitting_size(page, primary.value, 22, primary.unit, unit_font, room);
    const Font value_font = page.font(size, true);
    const std::string value = page.fit(primary.value, value_font, room);
    canvas.text(x, y + 15, value, value_font, theme::color(theme::Role::TEXT), Anchor::nw);
    if (!primary.unit.empty()) {
        // Ascents grow about 1.2 pixels per point: this puts the unit on the value's baseline,
        // a touch above it as in the wide ribbon.
        canvas.text(x + page.width(value, value_font) + 7, y + 15 + 1.1 * (size - 10), primary.unit,
                    unit_font, theme::color(theme::Role::TEXT_2), Anchor::nw);
    }
    // Without a second line, the bottom is the value line's bottom.
    if (!secondary) return y + 15 + page.line_height(value_font);
    const Font small = page.font(9);
    const Font secondary_font = page.font(10, true);
    const double label_w = page.width(secondary->label, small);
    canvas.text(x, y + 50, secondary->label, small, theme::color(theme::Role::TEXT_3), Anchor::nw);
    const double value_x = x + label_w + 6;
    const double unit_w = secondary->unit.empty() ? 0.0 : 4 + page.width(secondary->unit, small);
    const std::string text = page.fit(secondary->value, secondary_font, column_end - 12 - value_x - unit_w);
    canvas.text(value_x, y + 49, text, secondary_font,
                theme::color(secondary->muted ? theme::Role::TEXT_3 : theme::Role::TEXT_2), Anchor::nw);
    if (!secondary->unit.empty()) {
        canvas.text(value_x + page.width(text, secondary_font) + 4, y + 50, secondary->unit, small,
                    theme::color(theme::Role::TEXT_3), Anchor::nw);
    }
    // The label (at y + 50, 9 pt) and the value (at y + 49, 10 pt) have different heights, so the
    // larger of the two bottoms is returned.
    return std::max(y + 49 + page.line_height(secondary_font), y + 50 + page.line_height(small));
}

} // namespace

namespace overview {

void draw_ribbon(PageState& page, const Layout& layout) {
    Canvas& canvas = page.canvas;
    const double x0 = layout.x0, x1 = layout.x1, y0 = layout.y0, top_h = layout.top_h;
    // The background comes from the shell's surfaces under this name and the box size, with
    // material_surface as the builder. The width is floored at 1 so a collapsed column never asks
    // for an empty image.
    const Image material = page.shell.surfaces().get(
        "overview.ribbon", std::max(1, static_cast<int>(x1 - x0)), static_cast<int>(top_h),
        [](int w, int h) { return material_surface(w, h, RIBBON_MATERIAL); });
    canvas.image(x0, y0, material, Anchor::nw);
    canvas.line(x0, y0 + top_h - 1, x1, y0 + top_h - 1, color::SOFT_LINE);
    // A gold strip 4 pixels wide marks the ribbon's left edge.
    canvas.rectangle(x0, y0, x0 + 4, y0 + top_h, color::GOLD);

    // Identity: which shot, with which club, and what it did.
    const double identity_w = layout.identity_w;
    const double ix = x0 + 24;
    const Font number_font = page.font(12, true);
    // The selected index is zero-based; the label counts from 1.
    const std::string number = "Shot " + std::to_string(page.selected + 1);
    canvas.text(ix, y0 + 22, number, number_font, theme::color(theme::Role::TEXT_2), Anchor::nw);
    // The club name starts after the measured shot label and is fitted to end 16 pixels before the
    // identity block ends.
    const double club_x = ix + page.width(number, number_font) + 12;
    const Font club_font = page.font(16, true);
    canvas.text(club_x, y0 + 19, page.fit(page.club, club_font, x0 + identity_w - 16 - club_x), club_font,
                color::TEAL_TEXT, Anchor::nw);
    // A shot with no shape name reads as "Straight", here and in the shape column.
    const std::string shape = page.values.shot_name.empty() ? "Straight" : page.values.shot_name;
    // Shrinks the shape name from 28 to 14 pt to fit the identity width less 40; fit then trims
    // anything still too wide.
    double size = 28;
    while (size > 14 && page.width(shape, page.font(size, true)) > identity_w - 40)
        size -= 1;
    const Font shape_font = page.font(size, true);
    canvas.text(ix, y0 + 58, page.fit(shape, shape_font, identity_w - 40), shape_font, color::TITLE_TEXT,
                Anchor::nw);

    const ShotNumbers& n = page.now;
    // The order matters to the compact layout: the first three entries carry a second value and
    // fill row one, and the last three have none and fill row two.
    const std::array<std::pair<Metric, std::optional<Metric>>, 6> metrics = {{
        {{"Carry", fixed(n.carry, 1), "yds"}, Metric{"Total", fixed(n.total, 1), "yds"}},
        // A club speed the device derived from a clamped impact model says nothing about the
        // strike.
        {{"Ball Speed", fixed(n.ball_speed, 1), "mph"},
         Metric{"Club", page.smash_clamped ? "--" : fixed(n.club_speed, 1), "mph", page.smash_clamped}},
        {{"VLA", fixed(n.launch_angle, 1) + "\u00b0", ""}, Metric{"HLA", hla_text(n.horizontal_launch), ""}},
        {{"Spin Rate", fixed(n.total_spin, 0), "rpm"}, std::nullopt},
        {{"Apex", fixed(n.apex * 3, 0), "ft"}, std::nullopt},
        {{"Offline", side_text(n.offline), "yds"}, std::nullopt},
    }};
    const double mx0 = x0 + identity_w;
    if (layout.compact_ribbon) {
        // Two rows of three: each cell a label, the value with its unit, and the second value
        // on a small line below.
        const double step = (x1 - mx0) / 3;
        for (int k = 1; k <= 2; ++k) {
            canvas.line(mx0 + k * step, y0 + 16, mx0 + k * step, y0 + top_h - 16, color::SOFT_LINE);
        }
        const double row_h = (top_h - 16) / 2;
        const double first_y = y0 + 10;
        double first_bottom = first_y;
        for (size_t i = 0; i < 3; ++i) {
            const double cx = mx0 + static_cast<double>(i) * step + 16;
            first_bottom = std::max(first_bottom, draw_compact_metric(page, cx, cx - 16 + step, first_y,
                                                                      metrics[i].first, metrics[i].second));
        }
        // The rule between the rows stays under the small second lines of the first row, and
        // the second row moves down from its place when the rule would come too close.
        const double rule_y = std::ceil(std::max(y0 + 8 + row_h - 3, first_bottom + 2));
        canvas.line(mx0 + 16, rule_y, x1 - 12, rule_y, color::METRIC_LINE);
        const double second_y = std::max(first_y + row_h, rule_y + 4);
        for (size_t i = 3; i < metrics.size(); ++i) {
            const double cx = mx0 + static_cast<double>(i - 3) * step + 16;
            draw_compact_metric(page, cx, cx - 16 + step, second_y, metrics[i].first, metrics[i].second);
        }
        return;
    }
    // Six columns.
    const double step = layout.metric_step;
    for (int k = 1; k <= 5; ++k) {
        canvas.line(mx0 + k * step, y0 + 24, mx0 + k * step, y0 + top_h - 24, color::SOFT_LINE);
    }
    for (size_t i = 0; i < metrics.size(); ++i) {
        const double cx = mx0 + static_cast<double>(i) * step + 16;
        // end is the column's right edge; the draw helpers stop 12 pixels before it.
        const double end = mx0 + static_cast<double>(i + 1) * step;
        if (metrics[i].second)
            draw_paired_metric(page, cx, end, y0 + 22, metrics[i].first, *metrics[i].second);
        else
            draw_single_metric(page, cx, end, y0 + 22, metrics[i].first);
    }
}

namespace {

// Whether the outline of the ellipse in the box (x0, y0)-(x1, y1), a 2-pixel stroke, runs
// through the rectangle: some of its points lie inside the ellipse and some outside, or one
// lies on the stroke.
bool ellipse_crosses(const Box& rect, double x0, double y0, double x1, double y1) {
    // Samples a 13 × 5 grid of points over the rectangle. A point inside the ellipse grown by 3
    // pixels counts as inside, and a point outside the ellipse shrunk by 3 counts as outside. A
    // point within the stroke counts as both, so it alone returns true.
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Half-axes are floored at 1 so a flat or collapsed ellipse never divides by zero.
    const double a = std::max(1.0, (x1 - x0) / 2), b = std::max(1.0, (y1 - y0) / 2);
    bool inside = false, outside = false;
    for (int i = 0; i <= 12; ++i) {
        for (int j = 0; j <= 4; ++j) {
            const double x = rect.x0 + rect.width() * i / 12, y = rect.y0 + rect.height() * j / 4;
            const double outer = std::hypot((x - cx) / (a + 3), (y - cy) / (b + 3));
            const double inner = std::hypot((x - cx) / std::max(1.0, a - 3), (y - cy) / std::max(1.0, b - 3));
            if (outer <= 1.0) inside = true;
            if (inner >= 1.0) outside = true;
            if (inside && outside) return true;
        }
    }
    return false;
}

// Where the START and FINISH labels go: on their markers, pushed 42 pixels apart when the
// markers are close and kept 42 pixels inside the axis ends; then, measured, never over each
// other nor out of the column. half_start and half_finish are half the labels' widths.
std::pair<double, double> label_positions(double sx, double ex, double ax0, double ax1, double col_x0,
                                          double col_x1, double half_start, double half_finish) {
    // Works on the left and right markers whatever their order, and swaps back into (start,
    // finish) on return.
    const bool start_left = sx <= ex;
    double left = start_left ? sx : ex, right = start_left ? ex : sx;
    const double half_left = start_left ? half_start : half_finish;
    const double half_right = start_left ? half_finish : half_start;
    // For example, sx 100 and ex 120 on an axis from 50 to 350 are 20 apart, so they spread to 58
    // and 162. The clamp to [92, 308] then gives 92 and 162. With half-widths of 30 and 40, need
    // is 80, so right moves to 172.
    if (right - left < 96) {
        left -= 42;
        right += 42;
    }
    left = std::clamp(left, ax0 + 42, ax1 - 42);
    right = std::clamp(right, ax0 + 42, ax1 - 42);
    const double need = half_left + half_right + 10;
    if (right - left < need) {
        right = left + need;
        // When pushing right runs past the column, the right label is pinned to the column edge
        // and the left label moves back, but not past the column's left edge.
        if (right > col_x1 - half_right) {
            right = col_x1 - half_right;
            left = std::max(col_x0 + half_left, right - need);
        }
    }
    return start_left ? std::pair{left, right} : std::pair{right, left};
}

} // namespace

// Plots where each of the club's carried shots landed, scaled by dispersion_of, with its 90 %
// ellipse, the target line and the current shot highlighted.
void draw_dispersion(PageState& page, const Box& col) {
    Canvas& canvas = page.canvas;
    canvas.text(col.x0, col.y0, "Dispersion", page.font(15, true), color::TITLE_TEXT, Anchor::nw);
    const Font subtitle_font = page.font(10);
    canvas.text(col.x0, col.y0 + 27,
                page.fit(page.club + " \u00b7 carry landing pattern", subtitle_font, col.width()),
                subtitle_font, theme::color(theme::Role::TEXT_3), Anchor::nw);

    // Kept between redraws: a long session must not cost an allocation per shot.
    DispersionPoints& points = page.shell.state<DispersionPoints>();
    std::vector<double>& carries = points.carries;
    std::vector<double>& offlines = points.offlines;
    std::vector<bool>& is_current = points.is_current;
    carries.clear();
    offlines.clear();
    is_current.clear();
    for (const ClubShot& shot : page.club_shots) {
        // Shots with no positive carry are left out, so the count in the legend can be smaller
        // than the number of the club's shots.
        if (shot.numbers.carry <= 0) continue;
        carries.push_back(plot_value(shot.numbers.carry));
        offlines.push_back(plot_value(shot.numbers.offline));
        is_current.push_back(static_cast<int>(shot.index) == page.selected);
    }
    // With nothing carried, only the title and subtitle are drawn.
    if (carries.empty()) return;

    // The left inset leaves room for the guide labels, and the bottom inset leaves room for the
    // axis labels and legend.
    const double left = col.x0 + 58, right = col.x1 - 20, top = col.y0 + 64, bottom = col.y1 - 62;
    const double pw = right - left, ph = bottom - top;
    const Dispersion d = dispersion_of(carries, offlines);
    // Maps offline values from −omax to omax across the plot, so the target (0) is in the middle.
    auto x_of = [&](double off) { return left + (off + d.omax) / (2 * d.omax) * pw; };
    // Carry rises from cmin at the bottom to cmax at the top. The 0.01 floor avoids a zero divisor
    // when every carry is equal. For example, cmin 140, cmax 180 and ph 400 put a 160 carry 200
    // pixels above the bottom.
    auto y_of = [&](double carry) {
        return bottom - (carry - d.cmin) / std::max(0.01, d.cmax - d.cmin) * ph;
    };

    const Font guide_font = page.font(10, true);
    // Two dashed guides, one third and two thirds of the way down, are labelled with the carry at
    // their height, which inverts y_of.
    for (double share : {0.34, 0.67}) {
        const double y = top + share * ph;
        canvas.line(left, y, right, y, Stroke(color::HORIZONTAL_GUIDE, 1.0, {2, 6}));
        const double carry = d.cmin + (bottom - y) / ph * (d.cmax - d.cmin);
        canvas.text(left - 11, y, fixed(carry, 0), guide_font, theme::color(theme::Role::TEXT_2), Anchor::e);
    }
    canvas.line(x_of(0), top, x_of(0), bottom, Stroke(color::TARGET_GUIDE, 2.0, {4, 6}));

    const double ex0 = x_of(d.mean_offline - d.lateral_half), ex1 = x_of(d.mean_offline + d.lateral_half);
    // ey0 is the top of the ellipse because the higher carry is drawn higher.
    const double ey0 = y_of(d.mean_carry + d.carry_half), ey1 = y_of(d.mean_carry - d.carry_half);
    canvas.oval(ex0, ey0, ex1, ey1, Shape("", color::ELLIPSE, 2.0));
    // The label sits in the ellipse's top-right corner; where the curve or the target line
    // would run through it (a narrow or small ellipse) it moves just above the ellipse instead,
    // and above the top end of the target line when that is below it.
    const Font ellipse_font = page.font(9, true);
    const double label_w = page.width("90% confidence", ellipse_font);
    const double label_h = page.line_height(ellipse_font);
    const Box corner{ex1 - 7 - label_w, ey0 + 8, ex1 - 7, ey0 + 8 + label_h};
    const double target_x = x_of(0);
    // The target line counts as over the label when it passes within 2 pixels of the label's box.
    const bool over_target = target_x > corner.x0 - 2 && target_x < corner.x1 + 2;
    if (over_target || ellipse_crosses(corner, ex0, ey0, ex1, ey1)) {
        // When the target line is in the way, the label also goes above the plot top, where the
        // target line begins.
        const double bottom = over_target ? std::min(ey0 - 3, top - 2) : ey0 - 3;
        canvas.text(ex1 - 7, bottom, "90% confidence", ellipse_font, color::ELLIPSE_LABEL, Anchor::se);
    } else {
        canvas.text(ex1 - 7, ey0 + 8, "90% confidence", ellipse_font, color::ELLIPSE_LABEL, Anchor::ne);
    }

    // The session first, the current shot on top of it.
    std::optional<size_t> current;
    for (size_t i = 0; i < carries.size(); ++i) {
        if (is_current[i]) {
            current = i;
            continue;
        }
        const double x = x_of(offlines[i]), y = y_of(carries[i]);
        canvas.oval(x - 4.5, y - 4.5, x + 4.5, y + 4.5, Shape(color::SESSION_DOT, "", 0));
    }
    if (current) {
        const double x = x_of(offlines[*current]), y = y_of(carries[*current]);
        canvas.oval(x - 9, y - 9, x + 9, y + 9, Shape(color::GOLD, "", 0));
    }

    const Font axis_font = page.font(11, true);
    // The axis ends show the lateral scale as a distance to each side of the target.
    canvas.text(left, bottom + 17, fixed(d.omax, 0) + " L", axis_font, theme::color(theme::Role::TEXT_2),
                Anchor::n);
    canvas.text(right, bottom + 17, fixed(d.omax, 0) + " R", axis_font, theme::color(theme::Role::TEXT_2),
                Anchor::n);
    canvas.text(x_of(0), bottom + 17, "TARGET", page.font(9, true), color::TEAL_SOFT, Anchor::n);

    const Font legend_font = page.font(10);
    const double y1 = col.y1;
    // The legend sits at fixed offsets from the column bottom, and its session count is the number
    // of carried shots plotted.
    canvas.oval(col.x0 + 2, y1 - 20, col.x0 + 14, y1 - 8, Shape(color::GOLD, "", 0));
    canvas.text(col.x0 + 20, y1 - 14, "Current shot", legend_font, theme::color(theme::Role::TEXT_2),
                Anchor::w);
    canvas.oval(col.x0 + 124, y1 - 18, col.x0 + 130, y1 - 12, Shape(color::SESSION_DOT, "", 0));
    canvas.text(col.x0 + 136, y1 - 15, "Session (" + std::to_string(carries.size()) + ")", legend_font,
                theme::color(theme::Role::TEXT_2), Anchor::w);
}

void draw_shot_shape(PageState& page, const Box& col) {
    Canvas& canvas = page.canvas;
    const double x0 = col.x0, x1 = col.x1, y0 = col.y0, y1 = col.y1;
    canvas.text(x0, y0, "Shot Shape", page.font(15, true), color::TITLE_TEXT, Anchor::nw);

    const ShotNumbers& n = page.now;
    // Start, finish and curve are clamped before they become pixel positions.
    const double start = plot_value(n.start_line());
    const double offline = plot_value(n.offline);
    const double movement = plot_value(n.curve());

    const std::string shape = page.values.shot_name.empty() ? "Straight" : page.values.shot_name;
    const Font shape_font = page.font(18, true);
    const Font direction_font = page.font(13, true);
    const std::string direction = "\u00b7  " + direction_text(movement);
    const double direction_w = page.width(direction, direction_font);
    // Shape and direction go on one line, 12 pixels apart, when both fit the column width.
    if (page.width(shape, shape_font) + 12 + direction_w <= col.width()) {
        canvas.text(x0, y0 + 54, shape, shape_font, color::SHAPE_TEXT, Anchor::w);
        canvas.text(x0 + page.width(shape, shape_font) + 12, y0 + 54, direction, direction_font, color::GOLD,
                    Anchor::w);
    } else {
        // A narrow column puts the direction on a line of its own under the shape.
        canvas.text(x0, y0 + 47, page.fit(shape, shape_font, col.width()), shape_font, color::SHAPE_TEXT,
                    Anchor::w);
        // On its own line the direction drops the leading dot separator.
        canvas.text(x0, y0 + 72, page.fit(direction_text(movement), direction_font, col.width()),
                    direction_font, color::GOLD, Anchor::w);
    }

    canvas.text(x0, y0 + 95, "Movement", page.font(11, true), theme::color(theme::Role::TEXT_2), Anchor::nw);
    const Font movement_font = page.font(28, true);
    const std::string movement_value = page.fit(movement_text(movement), movement_font, col.width());
    canvas.text(x0, y0 + 118, movement_value, movement_font, color::GOLD, Anchor::nw);
    const double movement_bottom = y0 + 118 + page.line_height(movement_font);
    const double movement_right = x0 + page.width(movement_value, movement_font);

    // The ball's start and finish on a line across the target.
    const double ax0 = x0 + 14, ax1 = x1 - 14;
    // The start-to-finish axis sits at 49 % of the column height, but never more than 216 pixels
    // below the top.
    const double ay = y0 + std::min(216.0, 0.49 * col.height());
    const double middle = (ax0 + ax1) / 2, half = (ax1 - ax0) / 2;
    // The farther of start and finish lands at 1/1.35 of the half-axis from the middle. For
    // example, start 4 and finish −10 give a scale of 13.5. The floor of 5 keeps tiny values from
    // spreading to the axis ends.
    const double scale = std::max({5.0, 1.35 * std::abs(start), 1.35 * std::abs(offline)});
    auto px = [&](double v) { return middle + v / scale * half; };
    canvas.line(ax0, ay, ax1, ay, theme::color(theme::Role::GUIDE));
    // On a short page the target line starts below the movement value rather than through it.
    const double target_top = px(0) <= movement_right + 4 ? std::max(ay - 30, movement_bottom + 2) : ay - 30;
    canvas.line(px(0), target_top, px(0), ay + 18, Stroke(color::SHAPE_TARGET, 2.0, {5, 5}));
    const double sx = px(start), ex = px(offline);
    const double direction_sign = ex >= sx ? 1.0 : -1.0;
    // The arrowhead is drawn only when the markers are more than 24 pixels apart. The line is
    // trimmed 10 pixels from the start and 16 from the finish so the head stops short of the
    // finish marker.
    if (std::abs(ex - sx) > 24) {
        Stroke arrow(color::TEAL_LINE, 4.0, {}, Arrow::last);
        arrow.arrow_shape = ArrowShape{13, 15, 6};
        canvas.line(sx + 10 * direction_sign, ay, ex - 16 * direction_sign, ay, arrow);
    } else {
        canvas.line(sx, ay, ex, ay, Stroke(color::TEAL_LINE, 4.0));
    }
    canvas.oval(sx - 8, ay - 8, sx + 8, ay + 8, Shape(theme::color(theme::Role::BG), color::TEAL_LINE, 2.0));
    canvas.oval(ex - 9, ay - 9, ex + 9, ay + 9,
                Shape(color::FINISH_POINT, theme::color(theme::Role::TEXT_2), 1.0));

    const Font tag_font = page.font(9, true);
    const Font value_font = page.font(11, true);
    const double half_column = (col.width() - 10) / 2;
    const std::string start_text = page.fit(side_text(start) + " yds", value_font, half_column);
    const std::string finish_text = page.fit(side_text(offline) + " yds", value_font, half_column);
    // Each label's half-width is that of the wider of its tag and its value, so label_positions
    // keeps both lines apart.
    const double half_start = std::max(page.width(start_text, value_font), page.width("START", tag_font)) / 2;
    const double half_finish =
        std::max(page.width(finish_text, value_font), page.width("FINISH", tag_font)) / 2;
    const auto [start_label, finish_label] =
        label_positions(sx, ex, ax0, ax1, x0, x1, half_start, half_finish);
    canvas.text(start_label, ay + 28, "START", tag_font, theme::color(theme::Role::TEXT_3), Anchor::n);
    canvas.text(finish_label, ay + 28, "FINISH", tag_font, theme::color(theme::Role::TEXT_3), Anchor::n);
    canvas.text(start_label, ay + 47, start_text, value_font, color::TEAL_TEXT, Anchor::n);
    canvas.text(finish_label, ay + 47, finish_text, value_font, color::FINISH_TEXT, Anchor::n);

    // How the club's shots curved this session.
    ShapeMix mix;
    for (const ClubShot& shot : page.club_shots) {
        if (shot.numbers.carry <= 0) continue;
        switch (shape_bucket(shot.numbers.curve())) {
        case Bucket::draw:
            ++mix.draw;
            break;
        case Bucket::straight:
            ++mix.straight;
            break;
        case Bucket::fade:
            ++mix.fade;
            break;
        }
    }
    if (mix.total() == 0) return;
    const double my = y1 - 86;
    canvas.line(x0, my - 14, x1, my - 14, color::SOFT_LINE);
    canvas.text(x0, my, "Session Shape Mix", page.font(10, true), theme::color(theme::Role::TEXT_2),
                Anchor::nw);

    struct Segment {
        Bucket bucket;
        const char* colour;
    };
    const Segment segments[] = {
        {Bucket::draw, color::TEAL_LINE}, {Bucket::straight, color::STRAIGHT}, {Bucket::fade, color::GOLD}};
    const double bar_y0 = my + 28, bar_y1 = bar_y0 + 10, radius = 5;
    // Buckets with no shots get no segment, so no zero-width piece gets a rounded cap.
    std::vector<const Segment*> shown;
    for (const Segment& segment : segments) {
        if (mix.count(segment.bucket) > 0) shown.push_back(&segment);
    }
    double x = x0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool first = i == 0, last = i + 1 == shown.size();
        // Segment widths follow the counts, and the last segment runs to x1 so rounding leaves no
        // gap. For example, width 300 with draw 2, straight 1 and fade 3 gives draw 0–100,
        // straight 100–150 and fade 150–300.
        const double end = last ? x1 : x + col.width() * mix.count(shown[i]->bucket) / mix.total();
        // The first segment's body starts one radius in and the last one's ends one radius short;
        // circles cap those ends. A single segment gets both caps.
        const double body0 = first ? std::min(x + radius, end) : x;
        const double body1 = last ? std::max(x1 - radius, body0) : end;
        if (body1 > body0) canvas.rectangle(body0, bar_y0, body1, bar_y1, shown[i]->colour);
        if (first) canvas.oval(x0, bar_y0, x0 + 2 * radius, bar_y1, Shape(shown[i]->colour, "", 0));
        if (last) canvas.oval(x1 - 2 * radius, bar_y0, x1, bar_y1, Shape(shown[i]->colour, "", 0));
        x = end;
    }

    const Font legend_font = page.font(9, true);
    // Labels exist for all three buckets, zero counts included. widest adds the dot and its gap
    // (12) plus 8 pixels of padding.
    std::array<std::string, 3> labels;
    double widest = 0;
    for (int i = 0; i < 3; ++i) {
        labels[i] = std::string(bucket_name(segments[i].bucket)) + " " +
                    std::to_string(mix_percent(mix.count(segments[i].bucket), mix.total())) + "%";
        widest = std::max(widest, 12 + page.width(labels[i], legend_font) + 8);
    }
    // Three entries to a row while they fit; a narrow column takes two rows.
    double entry_w = std::max({98.0, col.width() / 3, widest});
    int per_row = 3;
    if (3 * entry_w > col.width()) {
        per_row = std::max(1, static_cast<int>(col.width() / widest));
        entry_w = col.width() / per_row;
    }
    for (int i = 0; i < 3; ++i) {
        const double lx = x0 + (i % per_row) * entry_w;
        const double ly = my + 52 + (i / per_row) * 16;
        canvas.oval(lx, ly, lx + 7, ly + 7, Shape(segments[i].colour, "", 0));
        // Each label is fitted to its entry width, or to the room left before the column end if
        // that is smaller.
        canvas.text(lx + 12, ly + 3.5, page.fit(labels[i], legend_font, std::min(entry_w, x1 - lx) - 12),
                    legend_font, theme::color(theme::Role::TEXT_2), Anchor::w);
    }
}

} // namespace overview

void draw_overview_viewport(PageContext& page) {
    // The page has no previous/next or view-all controls: the hit rectangles it could own are
    // rebuilt empty by every redraw.
    Shell& shell = page.shell;
    const Layout layout = page_layout(page.offset_x, page.avail_w, page.h, page.top_bar_h);
    // The page background starts 52 pixels down and fills the rest of the page height, with both
    // sizes floored at 1.
    const Image background =
        shell.surfaces().get("overview.page", std::max(1, static_cast<int>(page.avail_w)),
                             std::max(1, static_cast<int>(page.h - 52)),
                             [](int w, int h) { return material_surface(w, h, PAGE_MATERIAL); });
    page.canvas.image(page.offset_x, 52, background, Anchor::nw);

    const Json* current = shell.shots().current();
    // Without a current shot only the background is drawn.
    if (current == nullptr) return;
    const bool left_handed = shell.model().equipment.is_left_handed;
    const int selected = shell.model().store.selected_shot_index();
    // The current shot's numbers are derived on every redraw from the values passed in; only the
    // club's shot list is cached.
    const ShotNumbers now = current_numbers(*current, page.values);
    // The club's shots are read again only when the shots, the selection, the aim or the hand
    // changed: a redraw for anything else costs nothing per shot.
    OverviewMemo& memo = shell.state<OverviewMemo>();
    const ShotsKey key = shots_key(shell);
    // The memo is rebuilt on first use or when any part of the key differs from the stored one.
    if (!memo.valid || !(memo.key == key)) {
        memo.club = page_club(current, shell.model().equipment.current_club);
        const Json& stored = shell.model().store.session_shots();
        collect_club_shots(shell.shots(), stored, memo.club, selected, now, memo.club_shots);
        // A club whose every shot sat on a limit of the device's impact model has no club speed
        // or smash worth averaging.
        memo.all_clamped =
            !memo.club_shots.empty() &&
            std::all_of(memo.club_shots.begin(), memo.club_shots.end(), [&](const ClubShot& shot) {
                // shot.index addresses the stored session shots, the same list the shots were
                // collected from.
                return smash_confidence_of(stored[shot.index]).clamped;
            });
        memo.key = key;
        memo.valid = true;
    }

    // PageState is rebuilt on each redraw and refers to the memo's club and shots rather than
    // owning them.
    PageState state{page.canvas, shell,     page.values, page.smash_clamped, left_handed,     *current,
                    selected,    memo.club, now,         memo.club_shots,    memo.all_clamped};
    // The ribbon comes first, then the column dividers, centred in the gaps, then each column,
    // with the band last when the layout has room for it.
    draw_ribbon(state, layout);
    const double line_y0 = layout.main_y0 + 4, line_y1 = layout.main_y1 - 4;
    const double gap_1 = layout.dispersion.x1 + layout.gap / 2, gap_2 = layout.shape.x1 + layout.gap / 2;
    page.canvas.line(gap_1, line_y0, gap_1, line_y1, color::SOFT_LINE);
    page.canvas.line(gap_2, line_y0, gap_2, line_y1, color::SOFT_LINE);
    draw_dispersion(state, layout.dispersion);
    draw_shot_shape(state, layout.shape);
    draw_club_delivery(state, layout.club_delivery);
    page.canvas.line(layout.delivery.x0, layout.split + 4, layout.delivery.x1, layout.split + 4,
                     color::SOFT_LINE);
    draw_path_and_face(state, layout.path_face);
    if (layout.session_band) draw_session_band(state, layout.band);
}

namespace {

// Without a shot: the invitation to hit one, centred below where the club studio's toolbar
// would end.
void draw_ready_for_shot(PageContext& page) {
    // The message is centred between the bottom of the studio's top bar, at this width, and the
    // bottom of the page.
    const double top = studio_top_bar_h(page.avail_w);
    page.canvas.text(page.offset_x + static_cast<int>(page.avail_w) / 2, static_cast<int>(page.h + top) / 2,
                     "READY FOR SHOT", Font{ui_font(), 26}, "#1D2621");
}

} // namespace

// Registers the page: its draw chooses between the waiting message and the full overview on each
// redraw, and clicks go first to handle_face_click.
Page overview_page() {
    return Page{.view = View::overview,
                .name = "Shot overview",
                .draw =
                    [](PageContext& page) {
                        if (page.shell.shots().current() == nullptr)
                            draw_ready_for_shot(page);
                        else
                            draw_overview_viewport(page);
                    },
                .early_click = handle_face_click};
}

} // namespace twk::ui
