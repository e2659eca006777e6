/*
 * Turns a session's stored shot records and their corrected views into a Model of shot points
 * grouped into named series, then derives everything the page positions before drawing: regions,
 * tab and toggle rectangles, the two plot scales, flight curves, spread ellipses, label places and
 * gapping cards. build_model comes first, because the scale functions read its extremes and series
 * statistics. series_ellipse needs a LandingScale, and place_labels and gapping_cards both walk
 * by_carry, so their order is highest mean carry first. Every function returns a new value and
 * keeps no state between calls.
 */
#include "ui/dispersion_model.h"

#include "analytics/club_stats.h"
#include "records/shot_record.h"
#include "shots/equipment.h"
#include "ui/display_shots.h"
#include "ui/number_text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace twk::ui::dispersion {

namespace {

// usable holds any finite reading beyond a million in either direction at this bound, so later
// sums, squares and pixel arithmetic stay finite.
constexpr double LARGEST = 1e6;
constexpr double SPREAD = 2.15; // deviations an ellipse reaches: about 90 % of a session's shots
// These floors are the deviations series_ellipse uses at least, so a series of one shot, or of
// identical shots, still draws a visible ellipse rather than a point.
constexpr double MIN_CARRY_SPREAD = 1.4;
constexpr double MIN_OFFLINE_SPREAD = 1.1;
// This is the upper limit on gapping cards, whatever the column's height.
constexpr size_t CARDS = 7;
// A label further than this from its ellipse would be read as another club's: it is left out
// instead (its card and colour still name the series).
constexpr double NEAREST = 24;

// A missing reading, NaN or infinity becomes nullopt, and the rest is clamped to plus or minus
// LARGEST. For example, 3e7 becomes 1e6 and -inf becomes nullopt.
std::optional<double> usable(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return std::clamp(*value, -LARGEST, LARGEST);
}

// The usable value is returned only when it is strictly above zero; zero, negatives and missing
// readings all give the fallback.
double positive_or(std::optional<double> value, double fallback) {
    const auto v = usable(value);
    return v && *v > 0 ? *v : fallback;
}

} // namespace

// A missing carry or offline becomes 0, and a missing total falls back to the carry, so landing()
// always has a length to draw.
ShotPoint point_of(const Json& view, size_t index) {
    ShotPoint p;
    p.index = index;
    p.carry = usable(us_value(view, "carry_distance_yards")).value_or(0.0);
    p.total = usable(us_value(view, "total_distance_yards")).value_or(p.carry);
    p.offline = usable(us_value(view, "offline_distance_yards")).value_or(0.0);
    // The apex is tried in order: the first feet reading, then the second, each divided by 3 for
    // yards; then a yards reading; and finally 0.19 of the carry, never under 12. A 150-yard carry
    // with no apex gives max(12, 28.5) = 28.5 yards, and a 40-yard carry gives 12.
    const double feet = positive_or(us_value(view, "apex_height_feet"), 0.0);
    const double top_feet = positive_or(shot_value(view, "apex_height_feet"), 0.0);
    if (feet > 0)
        p.apex = feet / 3;
    else if (top_feet > 0)
        p.apex = top_feet / 3;
    else
        p.apex = positive_or(us_value(view, "apex_height_yards"), std::max(12.0, 0.19 * p.carry));
    return p;
}

// With the split off, shots of one club share a series whatever ball they used. With it on, a club
// with no ball becomes "<club> · no ball".
std::string series_name(const Json& stored, const std::string& current_club, bool split_by_ball) {
    std::string club = plain_member_text(stored, "club");
    if (club.empty()) club = current_club;
    if (!split_by_ball) return club;
    std::string ball = plain_member_text(stored, "ball");
    return club + " \u00b7 " + (ball.empty() ? std::string("no ball") : ball);
}

// Stored records and shot views are walked side by side only as far as the shorter of the two, so
// any record or view beyond that length is ignored.
Model build_model(DisplayShots& shots, const Json& stored, const std::string& current_club,
                  bool split_by_ball, const std::vector<std::string>& balls) {
    Model model;
    model.split = split_by_ball;
    // A stored value that is not an array gives an empty model, with only split set.
    if (!stored.is_array()) return model;
    const size_t count = std::min(shots.size(), stored.size());
    // Every session index starts at -1, and only shots that take part get a place, so the page can
    // test point_at before highlighting a selected shot.
    model.point_at.assign(count, -1);
    std::unordered_map<std::string, size_t> series_of;
    for (size_t i = 0; i < count; ++i) {
        const Json& record = stored[i];
        // The club, ball and exclusion are never corrected: they are read from the stored record,
        // and only the shots that take part are read through their corrected views.
        if (!record.is_object() || is_excluded(record)) continue;
        const ShotPoint point = point_of(shots.at(i), i);
        // Only shots with a positive carry take part; the others keep -1 in point_at.
        if (!(point.carry > 0)) continue;
        std::string name = series_name(record, current_club, split_by_ball);
        // try_emplace stores the next series index only for a new name. A repeated name finds its
        // existing series, so series stay in order of first appearance.
        auto [found, added] = series_of.try_emplace(name, model.series.size());
        if (added) model.series.push_back(Series{.name = std::move(name)});
        // The point's place is points.size() before the push, and it is written to point_at and to
        // the series' list before the point itself is appended.
        model.point_at[i] = static_cast<int>(model.points.size());
        model.series[found->second].points.push_back(model.points.size());
        model.points.push_back(point);
    }
    // Returning here protects the statistics below, which read points.front() and divide by series
    // sizes.
    if (model.points.empty()) return model;

    // The carry extremes start from the first point rather than zero, so the lowest carry is a
    // real shot's carry.
    model.lowest_carry = model.highest_carry = model.points.front().carry;
    for (const ShotPoint& p : model.points) {
        model.largest_landing = std::max(model.largest_landing, p.landing());
        model.largest_apex = std::max(model.largest_apex, p.apex);
        model.lowest_carry = std::min(model.lowest_carry, p.carry);
        model.highest_carry = std::max(model.highest_carry, p.carry);
    }
    // Each series has at least one point by construction, so front() and the division by n are
    // defined. Deviations divide by n (population). For example, carries of 150 and 160 give a
    // mean of 155, a variance of (25+25)/2 = 25 and an sd of 5.
    for (Series& s : model.series) {
        const double n = static_cast<double>(s.points.size());
        s.min_carry = s.max_carry = model.points[s.points.front()].carry;
        for (size_t i : s.points) {
            s.mean_carry += model.points[i].carry / n;
            s.mean_offline += model.points[i].offline / n;
            s.min_carry = std::min(s.min_carry, model.points[i].carry);
            s.max_carry = std::max(s.max_carry, model.points[i].carry);
        }
        for (size_t i : s.points) {
            s.sd_carry += (model.points[i].carry - s.mean_carry) * (model.points[i].carry - s.mean_carry) / n;
            s.sd_offline +=
                (model.points[i].offline - s.mean_offline) * (model.points[i].offline - s.mean_offline) / n;
        }
        s.sd_carry = std::sqrt(s.sd_carry);
        s.sd_offline = std::sqrt(s.sd_offline);
    }
    // by_carry ranks series indices by mean carry, highest first; stable_sort keeps
    // first-appearance order between equal means.
    model.by_carry.resize(model.series.size());
    for (size_t i = 0; i < model.by_carry.size(); ++i)
        model.by_carry[i] = i;
    std::stable_sort(model.by_carry.begin(), model.by_carry.end(), [&](size_t a, size_t b) {
        return model.series[a].mean_carry > model.series[b].mean_carry;
    });
    // With the split on, each series gets a colour from its name and the ball list. Without it,
    // only by_carry's first series, the longest, takes the accent, and all others the muted text
    // colour.
    for (size_t k = 0; k < model.by_carry.size(); ++k) {
        Series& s = model.series[model.by_carry[k]];
        s.colour = split_by_ball ? get_club_color(s.name, balls)
                   : k == 0      ? color::ACCENT_LINE
                                 : color::TEXT_3;
    }
    return model;
}

// The gapping column takes 30% of the width, never under 300, and ends 18 from the right edge. The
// plots span from 18 in on the left to 12 before the column, with the divider halfway across that
// gap. For example, with avail_w 1200 at offset 0, the column runs 822 to 1182, main runs 18 to
// 810, and the divider sits at 816.
Regions page_regions(double offset_x, double avail_w, double h, DispersionView view) {
    Regions r;
    const double top = CONTENT_TOP, bottom = h - 14;
    const double right_w = std::max(300, static_cast<int>(0.3 * avail_w));
    const double right_x1 = offset_x + avail_w - 18;
    const double right_x0 = right_x1 - right_w;
    r.gapping = {right_x0, top, right_x1, bottom};
    r.main = {offset_x + 18, top, right_x0 - 12, bottom};
    r.divider_x = right_x0 - 6;
    // Only the boxes a view uses are set; the other stays nullopt, and the page checks that before
    // drawing the panel.
    switch (view) {
    case DispersionView::topdown:
        r.landing = r.main;
        break;
    case DispersionView::side:
        r.trajectory = r.main;
        break;
    // The trajectory gets the upper 45% of the height and landing the rest, with a 12-pixel gap
    // centred on split_y.
    case DispersionView::split: {
        const double split = top + 0.45 * (bottom - top);
        r.split_y = split;
        r.trajectory = Box{r.main.x0, top, r.main.x1, split - 6};
        r.landing = Box{r.main.x0, split + 6, r.main.x1, bottom};
        break;
    }
    }
    return r;
}

// The tabs run from 18 in at fixed widths with 8-pixel gaps, all 30 tall: offset+18 to +134, +142
// to +280, and +288 to +426.
std::array<Tab, 3> tab_rects(double offset_x) {
    std::array<Tab, 3> tabs = {{{DispersionView::split, "Split", {}},
                                {DispersionView::topdown, "Dispersion", {}},
                                {DispersionView::side, "Trajectory", {}}}};
    const double widths[] = {116, 138, 138};
    double x = offset_x + 18;
    for (size_t i = 0; i < tabs.size(); ++i) {
        tabs[i].rect = {x, 61, x + widths[i], 91};
        x += widths[i] + 8;
    }
    return tabs;
}

// The toggle is right-aligned 18 in from the edge and is 24 wider than the measured label; a width
// of zero or less falls back to 120.
Rect split_toggle_rect(double offset_x, double avail_w, double label_w) {
    const double x1 = offset_x + avail_w - 18;
    const double w = (label_w > 0 ? label_w : 120) + 24;
    return {x1 - w, 61, x1, 91};
}

std::string split_toggle_label(bool on) {
    return std::string(on ? "\u2611" : "\u2610") + " Split by ball";
}

// Pixel y is measured from the plot's bottom upward, because screen y grows downward.
Point TrajectoryScale::at(double yards, double up) const {
    return {plot.x0 + yards / distance * plot.width(), plot.y1 - up / height * plot.height()};
}

// distance runs 14% past the longest landing and height 20% above the highest apex, each at least
// 1 so at() never divides by zero. A 200-yard landing gives a 228-yard axis.
TrajectoryScale trajectory_scale(const Box& panel, const Model& model) {
    TrajectoryScale s;
    s.plot = {panel.x0 + 50, panel.y0 + 58, panel.x1 - 22, panel.y1 - 34};
    s.distance = std::max(1.0, 1.14 * model.largest_landing);
    s.height = std::max(1.0, 1.2 * model.largest_apex);
    return s;
}

// Each flight is a parabola: at fraction t of the landing, its height is 4·apex·t(1−t). That is
// zero at both ends and exactly the apex at t = 0.5, and with 41 points t steps by 0.025.
std::array<Point, FLIGHT_POINTS> flight_points(const TrajectoryScale& scale, const ShotPoint& shot) {
    std::array<Point, FLIGHT_POINTS> points;
    for (int i = 0; i < FLIGHT_POINTS; ++i) {
        const double t = static_cast<double>(i) / (FLIGHT_POINTS - 1);
        points[static_cast<size_t>(i)] = scale.at(shot.landing() * t, 4 * shot.apex * t * (1 - t));
    }
    return points;
}

// An offline of zero sits on the centre line, and plus or minus lateral reaches the plot's edges.
double LandingScale::x(double offline) const {
    const double centre = (plot.x0 + plot.x1) / 2;
    return centre + offline / lateral * plot.width() / 2;
}

// carry_low maps to the bottom edge and carry_high to the top.
double LandingScale::y(double carry) const {
    return plot.y1 - (carry - carry_low) / (carry_high - carry_low) * plot.height();
}

// The carry axis is padded by 30% of the carry span on each side, with the span at least 8 yards,
// which also keeps y() from dividing by zero. Carries of 140 to 160 give an axis of 134 to 166.
LandingScale landing_scale(const Box& panel, const Model& model) {
    LandingScale s;
    s.plot = {panel.x0 + 52, panel.y0 + 60, panel.x1 - 26, panel.y1 - 38};
    const double span = std::max(8.0, model.highest_carry - model.lowest_carry);
    s.carry_low = model.lowest_carry - 0.3 * span;
    s.carry_high = model.highest_carry + 0.3 * span;
    // The half-width is the largest of three values: 4; 1.55 times the widest shot; and each
    // series' absolute mean plus its ellipse reach, with that reach at least 2.5. It then gains an
    // 8% margin, so a widest shot of 10 yards gives 15.5 × 1.08 = 16.74.
    double widest = 0;
    for (const ShotPoint& p : model.points)
        widest = std::max(widest, std::abs(p.offline));
    double m = std::max(4.0, 1.55 * widest);
    for (const Series& series : model.series)
        m = std::max(m, std::abs(series.mean_offline) + std::max(2.5, SPREAD * series.sd_offline));
    s.lateral = 1.08 * m;
    return s;
}

// The half-sizes are found in pixels by mapping the mean plus SPREAD deviations and measuring from
// the centre; abs is needed because y runs downward. With an sd_carry of 0.5, the 1.4 floor gives
// a carry reach of 3.01 yards.
Rect series_ellipse(const LandingScale& scale, const Series& series) {
    const double sc = std::max(MIN_CARRY_SPREAD, series.sd_carry);
    const double so = std::max(MIN_OFFLINE_SPREAD, series.sd_offline);
    const double cx = scale.x(series.mean_offline), cy = scale.y(series.mean_carry);
    const double half_w = std::abs(scale.x(series.mean_offline + SPREAD * so) - cx);
    const double half_h = std::abs(scale.y(series.mean_carry + SPREAD * sc) - cy);
    return {cx - half_w, cy - half_h, cx + half_w, cy + half_h};
}

namespace {

// Labels keep a pixel of clear space between them.
bool meets(const Rect& a, const Rect& b) {
    // Two rectangles meet when they overlap, or are less than one pixel apart, on both axes at
    // once.
    return a.x1 < b.x2 + 1 && b.x1 < a.x2 + 1 && a.y1 < b.y2 + 1 && b.y1 < a.y2 + 1;
}

} // namespace

// Labels are placed in by_carry order, so longer series claim their spots first and later labels
// move around them. Every series yields a label, shown or not.
std::vector<Label> place_labels(const LandingScale& scale, const Model& model, const Measure& measure) {
    std::vector<Label> labels;
    const Box& plot = scale.plot;
    const double lh = measure.line_height;
    // A long club or ball name is cut so one label never takes more than half the plot.
    const double widest = std::min(plot.width() - 4, std::max(120.0, 0.5 * plot.width()));
    std::vector<Rect> placed;
    for (size_t k = 0; k < model.by_carry.size(); ++k) {
        const Series& series = model.series[model.by_carry[k]];
        const std::string carry = "  " + fixed(series.mean_carry, 0) + "y";
        const double carry_w = measure.width(carry);
        Label label;
        label.series = model.by_carry[k];
        // Only the name is cut, into the room the cap leaves after the carry suffix, so the
        // yardage is always whole.
        label.text = measure.fit(series.name, std::max(0.0, widest - carry_w)) + carry;
        const double w = measure.width(label.text);
        const Rect ellipse = series_ellipse(scale, series);
        // Its place beside the ellipse, held inside the plot.
        const double min_x = plot.x0 + 2, max_x = plot.x1 - 2 - w;
        const double min_y = plot.y0 + 2 + lh, max_y = plot.y1 - 2;
        // If the plot is too small for this label, it is returned unshown with no box and adds
        // nothing to placed.
        if (max_x < min_x || max_y < min_y) {
            labels.push_back(std::move(label));
            continue;
        }
        // The anchor is the label's bottom-left corner. It sits 10 right of the ellipse and 4
        // above its top, no nearer than 10 to the plot's right or top edge, then is clamped into
        // the label's allowed range.
        const double ax = std::clamp(std::min(plot.x1 - 10, ellipse.x2 + 10), min_x, max_x);
        const double ay = std::clamp(std::max(plot.y0 + 10, ellipse.y1 - 4), min_y, max_y);
        auto box_at = [&](double x, double y) { return Rect{x, y - lh, x + w, y}; };
        auto free = [&](const Rect& box) {
            return std::none_of(placed.begin(), placed.end(),
                                [&](const Rect& other) { return meets(box, other); });
        };
        std::optional<Point> best;
        if (free(box_at(ax, ay))) {
            best = Point{ax, ay};
        } else {
            // Every place two pixels apart that keeps the label beside its own ellipse, the one
            // nearest to where it would have stood wins.
            constexpr double STEP = 2;
            double best_distance = 0;
            // The search window reaches NEAREST pixels beyond the ellipse on each side, widened by
            // the label's width on the left and its height below, then trimmed to the allowed
            // range.
            const double x_from = std::max(min_x, ellipse.x1 - NEAREST - w);
            const double x_to = std::min(max_x, ellipse.x2 + NEAREST);
            const double y_from = std::max(min_y, ellipse.y1 - NEAREST);
            const double y_to = std::min(max_y, ellipse.y2 + NEAREST + lh);
            // Both loops start on the two-pixel grid through the anchor. A candidate no nearer
            // than the best so far is skipped before the costlier overlap test. If nothing is
            // free, best stays empty and the label is not shown.
            for (double y = ay - std::floor((ay - y_from) / STEP) * STEP; y <= y_to; y += STEP) {
                for (double x = ax - std::floor((ax - x_from) / STEP) * STEP; x <= x_to; x += STEP) {
                    const double distance = std::hypot(x - ax, y - ay);
                    if (best && distance >= best_distance) continue;
                    if (!free(box_at(x, y))) continue;
                    best = Point{x, y};
                    best_distance = distance;
                }
            }
        }
        if (best) {
            label.box = box_at(best->x, best->y);
            label.shown = true;
            placed.push_back(label.box);
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

// A mean within 0.15 yards of zero reads as "0.0 avg". Beyond that, the side is given by R or L
// after the absolute value, so -3.2 reads "3.2L avg".
std::string card_detail(const Series& s) {
    std::string lateral;
    if (s.mean_offline > 0.15)
        lateral = fixed(std::abs(s.mean_offline), 1) + "R avg";
    else if (s.mean_offline < -0.15)
        lateral = fixed(std::abs(s.mean_offline), 1) + "L avg";
    else
        lateral = "0.0 avg";
    return fixed(s.min_carry, 0) + "\u2013" + fixed(s.max_carry, 0) + " carry  \u00b7  \u00b1" +
           fixed(s.sd_carry, 1) + " yds  \u00b7  " + lateral;
}

// Cards stack from 66 below the column's top, each CARD_H tall with 14 between them. Every card
// after the first gets 12 more above it for its gap line, so the second card's top is y0 + 174.
// The gap is the previous mean carry less this one's, and it is never negative because by_carry is
// sorted.
std::vector<Card> gapping_cards(const Box& column, const Model& model) {
    std::vector<Card> cards;
    double y = column.y0 + 66;
    for (size_t k = 0; k < std::min(CARDS, model.by_carry.size()); ++k) {
        Card card;
        card.series = model.by_carry[k];
        if (k > 0) {
            const double gap =
                model.series[model.by_carry[k - 1]].mean_carry - model.series[card.series].mean_carry;
            card.gap = "\u2193 " + fixed(gap, 1) + " yd gap";
            y += 12;
        }
        // A card that would run past the column's bottom is left out, with every card after it.
        if (y + CARD_H > column.y1) break;
        card.y = y;
        card.detail = card_detail(model.series[card.series]);
        cards.push_back(std::move(card));
        y += CARD_H + 14;
    }
    return cards;
}

} // namespace twk::ui::dispersion
