/*
 * Builds and draws the fitting page, which compares up to three of the session's clubs side by
 * side: cards, a stat matrix, a recommendation, and trajectory and overhead charts. build_model
 * reads the shots and club statistics into a Model, and bar_layout and page_regions place the page
 * for one size and view. plan_charts and plan_panels then work out every line, dot and fitted
 * text, and paint_layer renders the charts once into an image. FittingMemo keeps the model and the
 * plan in the shell's state and rebuilds each only when its inputs change. Clicks go through the
 * hit items that draw_bar registers and the dot list the memo shares.
 */
#include "ui/fitting_page.h"

#include "core/text.h"
#include "records/shot_record.h"
#include "shots/club_statistics.h"
#include "shots/equipment.h"
#include "ui/canvas_widget.h"
#include "ui/custom_club_dialog.h"
#include "ui/display_shots.h"
#include "ui/fonts.h"
#include "ui/number_text.h"
#include "ui/palette.h"
#include "ui/qt_canvas.h"
#include "ui/range_model.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace twk::ui {

namespace fitting {

namespace {

using theme::Role;

std::string role(Role r) {
    return theme::color(r);
}

Font font(double size, bool bold = false) {
    return Font{ui_font(), size, bold};
}

// An absent value, NaN or an infinity all read as missing, so later value_or calls give their
// default.
std::optional<double> finite(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

double width_of(const Rect& r) {
    return r.x2 - r.x1;
}
double height_of(const Rect& r) {
    return r.y2 - r.y1;
}

// Boxes keep a pixel of clear space between them.
bool meets(const Rect& a, const Rect& b) {
    // An overlap test with a one-pixel margin: boxes that touch, or stand within a pixel of each
    // other, count as meeting. With a.x2 = 10 and b.x1 = 10.5, 10.5 < 11 holds, so they meet.
    return a.x1 < b.x2 + 1 && b.x1 < a.x2 + 1 && a.y1 < b.y2 + 1 && b.y1 < a.y2 + 1;
}

bool inside(const Rect& inner, const Rect& outer) {
    // Shared edges count as inside.
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

// Whether the segment from a to b passes through the box.
bool segment_crosses(Point a, Point b, const Rect& box) {
    // Parametric clipping: the segment is a + t(b − a) for t in [0, 1], and each of the left,
    // right, top and bottom edges narrows that interval. p holds the direction against each edge
    // and q the start's distance inside it. An empty interval means the segment misses.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x1, box.x2 - a.x, a.y - box.y1, box.y2 - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to an edge misses when it starts outside that edge; otherwise that
        // edge puts no limit on it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // Where the segment enters across this edge (p < 0), the interval's start moves up; where
        // it leaves, its end moves down.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool line_crosses(const std::vector<Point>& line, const Rect& box) {
    for (size_t i = 1; i < line.size(); ++i) {
        if (segment_crosses(line[i - 1], line[i], box)) return true;
    }
    // A one-point line crosses only when its point lies in the box. An empty line crosses nothing.
    return line.size() == 1 && box.contains(line[0].x, line[0].y);
}

// Records the text with its anchor point and works out its box from the measured width and line
// height. Later placement tests then compare boxes without measuring again.
PlacedText placed(const Measure& measure, std::string text, double x, double y, Anchor anchor, const Font& f,
                  std::string colour) {
    PlacedText t;
    t.text = std::move(text);
    t.x = x;
    t.y = y;
    t.anchor = anchor;
    t.font = f;
    t.colour = std::move(colour);
    const double w = measure.width(t.text, f), h = measure.line_height(f);
    const Point p = anchored_top_left(x, y, w, h, anchor);
    t.box = {p.x, p.y, p.x + w, p.y + h};
    return t;
}

// A coordinate held between two edges, however absurd the value it came from; a range too
// narrow to hold anything gives its first edge.
double held(double v, double low, double high) {
    // held(NaN, 0, 10) is 0, held(15, 0, 10) is 10, and held(5, 10, 0) is 10.
    if (!std::isfinite(v) || high < low) return low;
    return std::clamp(v, low, high);
}

// A text cut to its room; nothing when not even "…" fits.
std::optional<PlacedText> fitted(const Measure& measure, std::string_view text, double room, double x,
                                 double y, Anchor anchor, const Font& f, std::string colour) {
    // An empty result from fit means nothing fits, and the text is then left out.
    std::string shown = measure.fit(text, f, room);
    if (shown.empty()) return std::nullopt;
    return placed(measure, std::move(shown), x, y, anchor, f, std::move(colour));
}

// What a chart label must keep clear of: other texts and the lines that cannot be broken.
struct Obstacles {
    std::vector<Rect> boxes;
    const std::vector<std::vector<Point>>* lines = nullptr;
    // A box is free when it lies within the bounds, keeps a pixel clear of every box so far, and
    // no fixed line comes within a pixel of it.
    bool free(const Rect& box, const Rect& bounds) const {
        if (!inside(box, bounds)) return false;
        for (const Rect& other : boxes) {
            if (meets(box, other)) return false;
        }
        if (lines == nullptr) return true;
        // Lines are tested against the box widened by a pixel each way, so a line grazing its edge
        // still blocks it.
        const Rect air{box.x1 - 1, box.y1 - 1, box.x2 + 1, box.y2 + 1};
        return std::none_of(lines->begin(), lines->end(),
                            [&](const std::vector<Point>& line) { return line_crosses(line, air); });
    }
};

// Where a label of that size can stand nearest to its place: moving up or down is cheaper than
// sideways, so labels of clubs with similar numbers stack. Nothing when no free place lies
// within reach.
std::optional<Point> free_place(double w, double h, Point preferred, const Rect& bounds,
                                const Obstacles& obstacles) {
    // Scans a grid of 2-pixel steps, 70 up and down and 120 to either side, at a cost of |dy| +
    // 3|dx|. A move of 10 sideways costs as much as 30 up or down.
    constexpr double STEP = 2, REACH_X = 120, REACH_Y = 70, SIDEWAYS = 3;
    auto box_at = [&](double x, double y) { return Rect{x, y, x + w, y + h}; };
    // Held inside the bounds first: a label at the chart's edge slides in rather than going.
    const Point start{held(preferred.x, bounds.x1, bounds.x2 - w),
                      held(preferred.y, bounds.y1, bounds.y2 - h)};
    if (obstacles.free(box_at(start.x, start.y), bounds)) return start;
    std::optional<Point> best;
    double best_cost = 0;
    for (double dy = -REACH_Y; dy <= REACH_Y; dy += STEP) {
        for (double dx = -REACH_X; dx <= REACH_X; dx += STEP) {
            const double cost = std::abs(dy) + SIDEWAYS * std::abs(dx);
            // A candidate no cheaper than the best so far is skipped before the costly free test.
            // Among equal costs the first in scan order wins, which is the highest, then the
            // leftmost.
            if (best && cost >= best_cost) continue;
            const Point p{start.x + dx, start.y + dy};
            if (!obstacles.free(box_at(p.x, p.y), bounds)) continue;
            best = p;
            best_cost = cost;
        }
    }
    return best;
}

// A line broken where a text stands, with two pixels of air around the text.
void add_broken(std::vector<std::vector<Point>>& out, std::vector<Point> line,
                const std::vector<PlacedText>& texts) {
    // Only the texts along the line: the cutter goes round a limited number of holes.
    Rect span{line.front().x, line.front().y, line.front().x, line.front().y};
    // The line's bounding box grown point by point. It starts from front(), so the line needs at
    // least one point.
    for (const Point& p : line)
        span = {std::min(span.x1, p.x), std::min(span.y1, p.y), std::max(span.x2, p.x),
                std::max(span.y2, p.y)};
    std::vector<Rect> holes;
    for (const PlacedText& t : texts) {
        const Rect hole{t.box.x1 - 2, t.box.y1 - 2, t.box.x2 + 2, t.box.y2 + 2};
        if (meets(hole, span)) holes.push_back(hole);
    }
    range::Polylines pieces;
    // clip_outside leaves in pieces the parts of the line that lie outside every hole.
    range::clip_outside(line, holes, pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto piece = pieces[i];
        // Pieces of fewer than two points would draw nothing and are dropped.
        if (piece.size() >= 2) out.emplace_back(piece.begin(), piece.end());
    }
}

} // namespace

// The stored baseline stands only while it is still one of the clubs; otherwise the first club is
// used, and with no clubs the current club. With clubs {7i, 8i} and "PW" stored, the result is
// "7i".
std::string resolve_baseline(const std::vector<std::string>& clubs, const std::optional<std::string>& stored,
                             const std::string& current_club) {
    if (stored && std::find(clubs.begin(), clubs.end(), *stored) != clubs.end()) return *stored;
    return clubs.empty() ? current_club : clubs.front();
}

// Above 280 yards the axis is fixed at 350; below that it leaves 30 % headroom and is at least 60.
// A longest carry of 200 gives 260, 40 gives 60, and 300 gives 350.
double carry_axis_for(double largest_max_carry) {
    if (largest_max_carry > 280) return 350;
    return std::max(60.0, 1.3 * largest_max_carry);
}

// The apex in feet becomes yards, gets 45 % headroom and is at least 10. An average apex of 90 ft
// is 30 yards and gives 43.5.
double height_axis_for(double largest_avg_apex_ft) {
    return std::max(10.0, 1.45 * largest_avg_apex_ft / 3);
}

// Returns the smallest listed step that makes six guides or fewer. An axis of 260 takes 50 (260 /
// 25 = 10.4, 260 / 50 = 5.2). Past 600 yards, 100 is returned anyway.
double carry_guide_step(double carry_axis) {
    for (double step : {5.0, 10.0, 20.0, 25.0, 50.0, 100.0}) {
        if (carry_axis / step <= 6) return step;
    }
    return 100;
}

// Guides every 20 yards above 45, every 10 above 22, otherwise every 5. An axis of 43.5 takes 10.
double height_guide_step(double height_axis) {
    if (height_axis > 45) return 20;
    if (height_axis > 22) return 10;
    return 5;
}

// Reads the session into a Model. It makes one Club per fitting club with its colour and
// statistics, takes the first three clubs with statistics as the compared set, and collects those
// clubs' landing dots. When the baseline is compared it is moved to the front, so compared[0] is
// what the matrix measures its deltas from.
Model build_model(const Json& session_shots, DisplayShots& views, ClubStatistics& statistics,
                  const std::string& current_club, const std::optional<std::string>& baseline) {
    Model model;
    const ShotRefs shots = shot_refs(session_shots);
    // The session's clubs and the current club: the fitting list without the bag's fill.
    const std::vector<std::string> names = get_fitting_clubs(shots, current_club, Json::array());
    model.baseline = resolve_baseline(names, baseline, current_club);
    std::unordered_map<std::string, size_t> index_of;
    model.clubs.reserve(names.size());
    for (const std::string& name : names) {
        Club club;
        club.name = name;
        club.colour = get_club_color(name, {});
        club.stats = statistics.calculate_club_fitting_stats(name);
        club.count = club.stats ? club.stats->count : 0;
        index_of.emplace(name, model.clubs.size());
        model.clubs.push_back(std::move(club));
    }

    // Clubs without statistics are passed over, and no more than three are compared, in the
    // fitting list's order.
    for (size_t i = 0; i < model.clubs.size() && model.compared.size() < 3; ++i) {
        if (model.clubs[i].stats) model.compared.push_back(i);
    }
    const auto base = std::find_if(model.compared.begin(), model.compared.end(),
                                   [&](size_t i) { return model.clubs[i].name == model.baseline; });
    // Rotating over the range that ends one past the baseline moves the baseline to the front and
    // keeps the others in order: {a, b, base} becomes {base, a, b}.
    if (base != model.compared.end()) std::rotate(model.compared.begin(), base, base + 1);

    // Landing dots of the compared clubs, from the corrected views; the club and the exclusion
    // are the stored record's.
    std::vector<bool> compared_club(model.clubs.size(), false);
    for (size_t i : model.compared)
        compared_club[i] = true;
    // Positions past the end of either the views or the stored array are not read.
    const size_t count = std::min(views.size(), shots.size());
    for (size_t i = 0; i < count; ++i) {
        const Json& record = *shots[i];
        // Records that are not objects, excluded shots, and shots with no string club or a club
        // outside the compared set give no dot.
        if (!record.is_object() || is_excluded(record)) continue;
        const Json* club = find_member(record, "club");
        if (club == nullptr || !club->is_string()) continue;
        const auto found = index_of.find(club->get_ref<const std::string&>());
        if (found == index_of.end() || !compared_club[found->second]) continue;
        const Json& view = views.at(i);
        const auto carry = finite(us_value(view, "carry_distance_yards"));
        // A dot needs a finite carry above zero. A missing or non-finite offline value counts as
        // on the centre line.
        if (!carry || !(*carry > 0)) continue;
        const double offline = finite(us_value(view, "offline_distance_yards")).value_or(0.0);
        // Each dot keeps its session position i, so the chart can find the selected shot's dot and
        // a click can select it.
        model.clubs[found->second].dots.push_back({i, *carry, offline});
    }

    // The axes come from the compared clubs alone: the longest max carry and the highest average
    // apex, with non-finite values skipped. With nothing compared both start from 0 and take their
    // floors of 60 and 10.
    double max_carry = 0, max_apex = 0;
    for (size_t i : model.compared) {
        const FittingStats& s = *model.clubs[i].stats;
        if (std::isfinite(s.max_carry)) max_carry = std::max(max_carry, s.max_carry);
        if (std::isfinite(s.avg_apex_ft)) max_apex = std::max(max_apex, s.avg_apex_ft);
        model.total_shots += s.count;
    }
    model.carry_axis = carry_axis_for(max_carry);
    model.height_axis = height_axis_for(max_apex);
    model.ranked = model.compared;
    // Longest average carry first. The sort is stable, so clubs that tie keep the compared order,
    // the baseline ahead.
    std::stable_sort(model.ranked.begin(), model.ranked.end(), [&](size_t a, size_t b) {
        return model.clubs[a].stats->avg_carry > model.clubs[b].stats->avg_carry;
    });
    return model;
}

// One decimal below 1000 and none from 1000 up; a non-finite value gives a dash. -0.04 formats as
// "-0.0", which holds only a sign, zeros and a point, so its sign becomes "+" and it reads "+0.0".
std::string signed_delta(double d) {
    if (!std::isfinite(d)) return "\u2014";
    std::string text = format_number(std::abs(d) >= 1000 ? "%+.0f" : "%+.1f", d);
    // A difference that rounds to nothing has no direction.
    if (text.find_first_not_of("+-0.") == std::string::npos) text[0] = '+';
    return text;
}

std::vector<MatrixRow> matrix_rows(const Model& model) {
    struct Row {
        const char* label;
        // Points at the FittingStats member the row shows. It is read for each compared club with
        // .*.
        double FittingStats::*stat;
        const char* prefix;
        int decimals;
        const char* suffix;
        bool higher_better;
    };
    static constexpr Row ROWS[] = {
        {"Avg carry", &FittingStats::avg_carry, "", 1, "", true},
        {"Avg total", &FittingStats::avg_total, "", 1, "", true},
        {"Ball speed", &FittingStats::avg_ball_speed, "", 1, "", true},
        {"Launch", &FittingStats::avg_launch, "", 1, "\u00b0", true},
        {"Spin", &FittingStats::avg_spin, "", 0, "", false},
        {"Dispersion", &FittingStats::std_carry, "\u00b1", 1, "", false},
    };
    std::vector<MatrixRow> rows;
    const bool two = model.compared.size() >= 2;
    for (const Row& row : ROWS) {
        MatrixRow out{.label = row.label, .muted = false, .values = {}, .delta = "--", .better = false};
        for (size_t k = 0; k < model.compared.size(); ++k) {
            // club(k) is the k-th compared club, so values follow the cards' order.
            const double v = (*model.club(k).stats).*row.stat;
            out.values.push_back(row.prefix + fixed(v, row.decimals) + row.suffix);
        }
        // With two or more clubs the delta is the second compared club minus the first. better
        // follows the row's direction: on the spin row a negative delta counts as better.
        if (two) {
            const double d = (*model.club(1).stats).*row.stat - (*model.club(0).stats).*row.stat;
            out.delta = signed_delta(d);
            out.better = row.higher_better ? d > 0 : d < 0;
        }
        rows.push_back(std::move(out));
    }
    // The launch monitor's impact model saturates club speed: the row stays, with nothing in it.
    rows.push_back({.label = "Club speed",
                    .muted = true,
                    .values = std::vector<std::string>(model.compared.size(), "--"),
                    .delta = "--",
                    .better = false});
    return rows;
}

std::optional<Recommendation> recommendation(const Model& model) {
    if (model.ranked.empty()) return std::nullopt;
    Recommendation r;
    const Club& winner = model.clubs[model.ranked[0]];
    r.winner = winner.name;
    if (model.ranked.size() >= 2) {
        const FittingStats& w = *winner.stats;
        const FittingStats& s = *model.clubs[model.ranked[1]].stats;
        const double d_carry = w.avg_carry - s.avg_carry;
        const double d_disp = w.std_carry - s.std_carry;
        r.lines.push_back("+" + fixed(d_carry, 1) + " yds carry, " +
                          (d_disp <= 0 ? "tighter to target" : "wider dispersion"));
        r.lines.push_back(std::string(d_disp > 0 ? "at the cost of" : "and") + " " +
                          fixed(std::abs(d_disp), 1) + " yds dispersion");
    } else {
        r.lines.push_back("Only one club has shots this session");
    }
    // total_shots sums the shot counts of the compared clubs only.
    r.footer = "Based on " + std::to_string(model.total_shots) + " shots \u2014 smash factor excluded";
    return r;
}

std::string chip_text(const Club& club) {
    return club.name + " (" + std::to_string(club.count) + ")";
}

// Tab widths are estimated at 6 pixels per character plus 18 rather than measured, so the bar is
// laid out without a canvas. "Split View" has 10 characters and is 78 wide.
Bar bar_layout(double offset_x, double avail_w, const Model& model) {
    Bar bar;
    bar.bar = {offset_x + 10, 58, offset_x + avail_w - 10, 100};
    bar.tabs = {{{FittingView::split, "Split View", {}},
                 {FittingView::topdown, "Overhead Dispersion", {}},
                 {FittingView::side, "Trajectory Side-View", {}}}};
    double x = offset_x + 18;
    for (Tab& tab : bar.tabs) {
        const double w = 6.0 * static_cast<double>(character_count(tab.label)) + 18;
        tab.rect = {x, 65, x + w, 93};
        x += w + 6;
    }
    bar.separator_x = bar.tabs.back().rect.x2 + 8;
    const double right = offset_x + avail_w - 24;
    bar.new_club = {right - 92, 65, right, 93};
    // Chips that would run under "+ New Club" are left out; F1 to F5 reach every club.
    x = bar.separator_x + 14;
    // At most five chips. Each is 7 pixels per character of "name (count)" plus 28, with 46 more
    // for the baseline's BASE badge. The first chip that would come within 8 pixels of "+ New
    // Club" ends the row.
    for (size_t i = 0; i < std::min<size_t>(5, model.clubs.size()); ++i) {
        const bool base = model.clubs[i].name == model.baseline;
        const double w =
            7.0 * static_cast<double>(character_count(chip_text(model.clubs[i]))) + 28 + (base ? 46 : 0);
        if (x + w > bar.new_club.x1 - 8) break;
        Chip chip{.club = i, .rect = {x, 65, x + w, 93}, .badge = std::nullopt};
        // The badge sits at the chip's right end, 38 wide and 16 high, inside the chip's box.
        if (base) chip.badge = Rect{x + w - 44, 71, x + w - 6, 87};
        bar.chips.push_back(chip);
        x += w + 8;
    }
    return bar;
}

// Cards share the width equally with 10-pixel gaps: three cards across 610 pixels are (610 − 20) /
// 3 ≈ 196.7 wide. Below the matrix the charts take 63 % of the width and the recommendation the
// rest. The charts' bottom stays at least 60 pixels under 472 whatever the page height.
Regions page_regions(double offset_x, double avail_w, double h, FittingView view, size_t compared) {
    Regions r;
    const double left = offset_x + 10, right = offset_x + avail_w - 10;
    const double inner = right - left;
    if (compared > 0) {
        const double n = static_cast<double>(compared);
        const double w = (inner - 10 * (n - 1)) / n;
        for (size_t i = 0; i < compared; ++i) {
            const double x = left + static_cast<double>(i) * (w + 10);
            r.cards.push_back({x, 110, x + w, 188});
        }
    }
    r.matrix = {left, 198, right, 462};
    const double top = 472, bottom = std::max(top + 60, h - 14);
    r.charts = {left, top, left + 0.63 * inner, bottom};
    r.recommendation = {r.charts.x2 + 10, top, right, bottom};
    switch (view) {
    case FittingView::side:
        r.trajectory = r.charts;
        break;
    case FittingView::topdown:
        r.dispersion = r.charts;
        break;
    case FittingView::split: {
        // The split view gives the trajectory the upper 44 % of the charts and the overhead chart
        // the rest, less a 10-pixel gap.
        const double split = top + 0.44 * (bottom - top);
        r.trajectory = Rect{r.charts.x1, top, r.charts.x2, split};
        r.dispersion = Rect{r.charts.x1, split + 10, r.charts.x2, bottom};
        break;
    }
    }
    return r;
}

// Keeps 45 pixels on the left for height labels and 22 under the ground for distance labels. Width
// and height have floors of 100 and 30, so a tiny box still gives a positive scale.
TrajectoryScale trajectory_scale(const Rect& box, const Model& model) {
    TrajectoryScale s;
    s.box = box;
    s.x0 = box.x1 + 45;
    s.width = std::max(100.0, width_of(box) - 50);
    s.ground = box.y2 - 22;
    s.height = std::max(30.0, height_of(box) - 54);
    s.carry_axis = model.carry_axis;
    s.height_axis = model.height_axis;
    return s;
}

// The tee sits at the bottom centre. carry_px spreads the carry axis over the box height less 42,
// with at least 10 pixels. lateral_px makes 45 yards span 45 % of the width, so each half of the
// width shows 50 yards.
DispersionScale dispersion_scale(const Rect& box, const Model& model) {
    DispersionScale s;
    s.box = box;
    s.tee_x = (box.x1 + box.x2) / 2;
    s.tee_y = box.y2 - 16;
    s.carry_axis = model.carry_axis;
    s.carry_px = std::max(10.0, height_of(box) - 42) / model.carry_axis;
    s.lateral_px = 0.45 * width_of(box) / 45;
    return s;
}

// Keeps the point at least margin inside the box. A non-finite coordinate goes to the low margin.
Point DispersionScale::clamped(double offline, double carry, double margin) const {
    return {held(x(offline), box.x1 + margin, box.x2 - margin),
            held(y(carry), box.y1 + margin, box.y2 - margin)};
}

namespace {

// Plans the trajectory chart into charts without drawing anything. It lays out a sine-shaped curve
// for each compared club from the tee to its average carry, the axis labels that fit, and an apex
// label per club placed clear of the others. Last come the guides, broken around every text.
void plan_trajectory(Charts& charts, const TrajectoryScale& s, const Model& model, const Measure& measure) {
    const Rect& box = s.box;
    const std::string text_3 = role(Role::TEXT_3);
    const Font axis = font(7), label_font = font(7, true), title_font = font(8, true);
    std::vector<PlacedText> texts;
    if (auto title = fitted(measure, "TRAJECTORY PROFILES & APEX HEIGHT COMPARISON", width_of(box) - 28,
                            box.x1 + 14, box.y1 + 14, Anchor::w, title_font, role(Role::ACCENT_TEXT)))
        texts.push_back(std::move(*title));
    if (model.compared.empty()) {
        if (auto empty =
                fitted(measure, "No trajectory data recorded yet", width_of(box) - 28, (box.x1 + box.x2) / 2,
                       (box.y1 + box.y2) / 2, Anchor::center, font(9), text_3))
            texts.push_back(std::move(*empty));
        charts.texts.insert(charts.texts.end(), texts.begin(), texts.end());
        return;
    }
    const double plot_x1 = s.x0 + s.width, plot_top = s.ground - s.height;
    const Rect inner{box.x1 + 2, box.y1 + 2, box.x2 - 2, box.y2 - 2};

    // Curves stop where the plot ends, so a club longer than the axis never leaves the chart.
    std::vector<std::vector<Point>> fixed_lines;
    fixed_lines.push_back({{s.x0, s.ground}, {plot_x1, s.ground}});
    for (size_t k = 0; k < model.compared.size(); ++k) {
        const size_t c = model.compared[k];
        const FittingStats& st = *model.clubs[c].stats;
        // A club without a positive, finite average carry gets no flight.
        if (!(st.avg_carry > 0) || !std::isfinite(st.avg_carry)) continue;
        const double apex_yd = std::isfinite(st.avg_apex_ft) ? std::max(0.0, st.avg_apex_ft / 3) : 0.0;
        Flight flight;
        flight.club = c;
        // 26 points with f from 0 to 1, each at height sin(πf) times the apex in yards. A club
        // carrying 150 yards with a 30-yard apex peaks at 75 yards out, 30 up.
        for (int i = 0; i <= 25; ++i) {
            const double f = i / 25.0;
            const double x = s.x(f * st.avg_carry);
            const double y = held(s.y(std::sin(f * std::numbers::pi) * apex_yd), plot_top, s.ground);
            // At the first point past the plot's right edge, the curve is closed at that edge at
            // the last point's height, and then stops.
            if (x > plot_x1) {
                if (!flight.curve.empty()) flight.curve.push_back({plot_x1, flight.curve.back().y});
                break;
            }
            flight.curve.push_back({x, y});
        }
        flight.apex = {held(s.x(st.avg_carry / 2), s.x0, plot_x1), held(s.y(apex_yd), plot_top, s.ground)};
        // The landing dot is held to the plot's width even when the curve stopped short of it.
        flight.landing = {held(s.x(st.avg_carry), s.x0, plot_x1), s.ground};
        charts.flights.push_back(std::move(flight));
    }
    for (const Flight& f : charts.flights)
        fixed_lines.push_back(f.curve);

    Obstacles obstacles;
    obstacles.lines = &fixed_lines;
    // An axis label is kept only when it lies inside the chart and meets no text kept so far and
    // no curve or ground line. Otherwise it is dropped.
    const auto keep_axis_label = [&](PlacedText t) {
        if (!inside(t.box, inner)) return;
        for (const PlacedText& other : texts) {
            if (meets(t.box, other.box)) return;
        }
        for (const auto& line : fixed_lines) {
            if (line_crosses(line, t.box)) return;
        }
        texts.push_back(std::move(t));
    };
    // Distance guides every 50 yards, only as far as the axis goes.
    std::vector<double> distance_guides;
    // The 1e-9 keeps a last guide that lands exactly at the axis end despite rounding.
    for (double v = 0; v <= s.carry_axis + 1e-9; v += 50) {
        distance_guides.push_back(v);
        const std::string label = fixed(v, 0);
        const double w = measure.width(label, axis);
        // The label slides inward so its half-width stays in the chart: "0" stands clear of the
        // left edge.
        const double x = held(s.x(v), inner.x1 + w / 2, inner.x2 - w / 2);
        keep_axis_label(placed(measure, label, x, s.ground + 11, Anchor::center, axis, text_3));
    }
    std::vector<double> height_guides;
    double step = height_guide_step(s.height_axis);
    // An absurd apex stretches the axis: the guides thin out rather than run into thousands.
    while (s.height_axis / step > 12)
        step *= 2;
    for (double up = step; up <= s.height_axis + 1e-9; up += step) {
        height_guides.push_back(up);
        keep_axis_label(placed(measure, fixed(up, 0) + "y", s.x0 - 5, s.y(up), Anchor::e, axis, text_3));
    }

    // Kept texts and 8-pixel squares round the apex and landing dots become obstacles before any
    // club label is placed. Each placed label then becomes one for the next.
    for (const PlacedText& t : texts)
        obstacles.boxes.push_back(t.box);
    for (const Flight& f : charts.flights) {
        for (const Point& p : {f.apex, f.landing})
            obstacles.boxes.push_back({p.x - 4, p.y - 4, p.x + 4, p.y + 4});
    }
    const double lh = measure.line_height(label_font);
    for (const Flight& f : charts.flights) {
        const Club& club = model.clubs[f.club];
        const std::string text = measure.fit(club.name + ": " + fixed(club.stats->avg_apex_ft, 0) + "ft",
                                             label_font, width_of(inner) - 4);
        if (text.empty()) continue;
        const double w = measure.width(text, label_font);
        // Preferred place: centred over the apex, 8 pixels above it.
        const auto spot = free_place(w, lh, {f.apex.x - w / 2, f.apex.y - 8 - lh}, inner, obstacles);
        if (!spot) continue; // no room near its apex: the curve's colour still names it
        PlacedText t = placed(measure, text, spot->x, spot->y, Anchor::nw, label_font, club.colour);
        obstacles.boxes.push_back(t.box);
        texts.push_back(std::move(t));
    }

    // The ground was pushed first into fixed_lines. The guides are broken around every text, club
    // labels included.
    charts.ground.push_back(fixed_lines.front());
    for (double v : distance_guides)
        add_broken(charts.guides, {{s.x(v), s.ground}, {s.x(v), plot_top}}, texts);
    for (double up : height_guides)
        add_broken(charts.guides, {{s.x0, s.y(up)}, {plot_x1, s.y(up)}}, texts);
    charts.texts.insert(charts.texts.end(), texts.begin(), texts.end());
}

// Plans the overhead chart into charts. For each compared club it sets a mean point, inner and
// outer ellipse boxes at one and two standard deviations, and a cross at the mean. It then places
// every dot, the lateral and carry guide labels and a carry label per club, and last the centre
// line and guides broken around the texts.
void plan_dispersion(Charts& charts, const DispersionScale& s, const Model& model, const Measure& measure) {
    const Rect& box = s.box;
    const std::string text_3 = role(Role::TEXT_3);
    const Font axis = font(7), label_font = font(7, true), title_font = font(8, true);
    std::vector<PlacedText> texts;
    if (auto title = fitted(measure, "OVERLAID DISPERSION & CONFIDENCE ELLIPSES", width_of(box) - 28,
                            box.x1 + 14, box.y1 + 14, Anchor::w, title_font, role(Role::ACCENT_TEXT)))
        texts.push_back(std::move(*title));
    if (model.compared.empty()) {
        if (auto empty =
                fitted(measure, "No shots recorded yet for fitting clubs", width_of(box) - 28,
                       (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2, Anchor::center, font(9), text_3))
            texts.push_back(std::move(*empty));
        charts.texts.insert(charts.texts.end(), texts.begin(), texts.end());
        return;
    }
    const Rect inner{box.x1 + 2, box.y1 + 2, box.x2 - 2, box.y2 - 2};
    // Lines run up to the carry axis's end, or 4 pixels below the box top when that is lower on
    // screen.
    const double top = std::max(box.y1 + 4, s.y(s.carry_axis));

    // A club that carried nothing has no landing to show; its dots would be none either.
    for (size_t c : model.compared) {
        const FittingStats& st = *model.clubs[c].stats;
        if (!(st.avg_carry > 0) || !std::isfinite(st.avg_carry)) continue;
        Spread spread;
        spread.club = c;
        // The mean is held 6 pixels inside the box, so a club past the axis sits at the edge.
        spread.mean = s.clamped(finite(st.avg_offline).value_or(0.0), st.avg_carry, 6);
        // Radii are capped at twice the box's size. A negative or non-finite spread becomes zero.
        const double rx = held(st.std_offline * s.lateral_px, 0, 2 * width_of(box));
        const double ry = held(st.std_carry * s.carry_px, 0, 2 * height_of(box));
        spread.inner = {spread.mean.x - rx, spread.mean.y - ry, spread.mean.x + rx, spread.mean.y + ry};
        spread.outer = {spread.mean.x - 2 * rx, spread.mean.y - 2 * ry, spread.mean.x + 2 * rx,
                        spread.mean.y + 2 * ry};
        charts.spreads.push_back(spread);
        charts.crosses.push_back({{spread.mean.x - 6, spread.mean.y}, {spread.mean.x + 6, spread.mean.y}});
        charts.crosses.push_back({{spread.mean.x, spread.mean.y - 6}, {spread.mean.x, spread.mean.y + 6}});
    }
    // Every dot inside the box: a shot past the axis or far offline sits on the edge.
    for (size_t c : model.compared) {
        for (const ShotDot& dot : model.clubs[c].dots) {
            const Point p = s.clamped(dot.offline, dot.carry, 4);
            // Dots and colours are pushed in step, so the same index names a dot and its club's
            // colour.
            charts.dots.push_back({p.x, p.y, dot.position});
            charts.dot_colours.push_back(model.clubs[c].colour);
        }
    }

    const auto keep_axis_label = [&](PlacedText t) {
        if (!inside(t.box, inner)) return;
        for (const PlacedText& other : texts) {
            if (meets(t.box, other.box)) return;
        }
        // Only the mean crosses block axis labels here; ellipses and dots may lie under them.
        for (const auto& line : charts.crosses) {
            if (line_crosses(line, t.box)) return;
        }
        texts.push_back(std::move(t));
    };
    std::vector<double> lateral_guides;
    for (double yards : {-30.0, -15.0, 15.0, 30.0}) {
        // A lateral guide is kept only when it falls strictly inside the chart, so a narrow chart
        // loses its 30- or 15-yard guides.
        if (s.x(yards) <= inner.x1 || s.x(yards) >= inner.x2) continue;
        lateral_guides.push_back(yards);
        const std::string label = fixed(std::abs(yards), 0) + "y" + (yards < 0 ? "L" : "R");
        keep_axis_label(placed(measure, label, s.x(yards), box.y2 - 8, Anchor::center, axis, text_3));
    }
    std::vector<double> carry_guides;
    const double step = carry_guide_step(s.carry_axis);
    for (double carry = step; carry <= s.carry_axis + 1e-9; carry += step) {
        carry_guides.push_back(carry);
        keep_axis_label(
            placed(measure, fixed(carry, 0) + "y", box.x1 + 8, s.y(carry), Anchor::w, axis, text_3));
    }

    Obstacles obstacles;
    obstacles.lines = &charts.crosses;
    for (const PlacedText& t : texts)
        obstacles.boxes.push_back(t.box);
    const double lh = measure.line_height(label_font);
    for (const Spread& spread : charts.spreads) {
        const Club& club = model.clubs[spread.club];
        const FittingStats& st = *club.stats;
        const std::string text = measure.fit(club.name + ": " + fixed(st.avg_carry, 1) + "y (\u00b1" +
                                                 fixed(st.std_carry, 1) + "y)",
                                             label_font, width_of(inner) - 4);
        if (text.empty()) continue;
        const double w = measure.width(text, label_font);
        // Preferred place: centred over the top of the inner ellipse, or over the cross when the
        // ellipse is shorter than its arm, 8 pixels above.
        const auto spot =
            free_place(w, lh, {spread.mean.x - w / 2, std::min(spread.inner.y1, spread.mean.y - 6) - 8 - lh},
                       inner, obstacles);
        if (!spot) continue; // no room near its spread: the colour still names it
        PlacedText t = placed(measure, text, spot->x, spot->y, Anchor::nw, label_font, club.colour);
        obstacles.boxes.push_back(t.box);
        texts.push_back(std::move(t));
    }

    // The dashed line runs straight up from the tee along zero offline.
    add_broken(charts.dashed, {{s.tee_x, s.tee_y}, {s.tee_x, top}}, texts);
    for (double yards : lateral_guides)
        add_broken(charts.guides, {{s.x(yards), s.tee_y}, {s.x(yards), top}}, texts);
    for (double carry : carry_guides)
        add_broken(charts.guides, {{box.x1 + 6, s.y(carry)}, {box.x2 - 6, s.y(carry)}}, texts);
    charts.texts.insert(charts.texts.end(), texts.begin(), texts.end());
}

} // namespace

// Plans each chart whose region the view gives. A view without the overhead chart leaves no dots.
Charts plan_charts(const Regions& regions, const Model& model, const Measure& measure) {
    Charts charts;
    if (regions.trajectory) {
        charts.trajectory = trajectory_scale(*regions.trajectory, model);
        plan_trajectory(charts, *charts.trajectory, model, measure);
    }
    if (regions.dispersion) {
        charts.dispersion = dispersion_scale(*regions.dispersion, model);
        plan_dispersion(charts, *charts.dispersion, model, measure);
    }
    // By session position, so a redraw finds the selected shot's dot without a search through
    // every dot.
    std::vector<size_t> order(charts.dots.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort is stable, and dots and colours are moved together, since they match by index.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return charts.dots[a].position < charts.dots[b].position; });
    std::vector<ShotDotHit> dots;
    std::vector<std::string> colours;
    dots.reserve(order.size());
    colours.reserve(order.size());
    for (size_t i : order) {
        dots.push_back(charts.dots[i]);
        colours.push_back(std::move(charts.dot_colours[i]));
    }
    charts.dots = std::move(dots);
    charts.dot_colours = std::move(colours);
    return charts;
}

// Paints the stored plan: chart boxes, guides, dashed centre line and ground, then the flights
// with their apex and landing dots, then the ellipses, shot dots and mean crosses. When clip is
// given it is called with the union of both boxes first, then with each chart's own box before
// that chart's marks.
void paint_chart_layer(Canvas& canvas, const Model& model, const Charts& charts,
                       const std::function<void(const Rect&)>& clip) {
    const std::string surface = role(Role::SURFACE), hairline = role(Role::HAIRLINE);
    const Stroke guide(hairline, 1.0);
    std::optional<Rect> both;
    for (const Rect* box : {charts.trajectory ? &charts.trajectory->box : nullptr,
                            charts.dispersion ? &charts.dispersion->box : nullptr}) {
        if (box == nullptr) continue;
        canvas.rectangle(box->x1, box->y1, box->x2, box->y2, Shape(surface, hairline));
        both = both ? Rect{std::min(both->x1, box->x1), std::min(both->y1, box->y1),
                           std::max(both->x2, box->x2), std::max(both->y2, box->y2)}
                    : *box;
    }
    // Guides and the ground are planned inside their chart; only the spreads and curves, which
    // follow the golfer's numbers, need holding to their own box.
    if (clip && both) clip(*both);
    for (const auto& line : charts.guides)
        canvas.line(line, guide);
    for (const auto& line : charts.dashed)
        canvas.line(line, Stroke(hairline, 2.0, {6, 4}));
    for (const auto& line : charts.ground)
        canvas.line(line, Stroke(role(Role::ACCENT_TEXT), 1.0));

    if (charts.trajectory) {
        if (clip) clip(charts.trajectory->box);
        for (const Flight& f : charts.flights) {
            const std::string& colour = model.clubs[f.club].colour;
            Stroke curve(colour, 2.0);
            curve.smooth = true;
            curve.round_cap = true;
            canvas.line(f.curve, curve);
            for (const Point& p : {f.apex, f.landing})
                canvas.oval(p.x - 4, p.y - 4, p.x + 4, p.y + 4, Shape(colour, "", 0));
        }
    }
    if (charts.dispersion) {
        if (clip) clip(charts.dispersion->box);
        for (const Spread& spread : charts.spreads) {
            const std::string& colour = model.clubs[spread.club].colour;
            const Rect& o = spread.outer;
            const Rect& i = spread.inner;
            canvas.oval(o.x1, o.y1, o.x2, o.y2, Shape("", colour, 1.0, {4, 4}));
            // The outer ellipse is a dashed outline; the inner one is filled with a 25 % stipple,
            // so dots stay visible through it.
            canvas.oval(i.x1, i.y1, i.x2, i.y2, Shape(colour, "", 0, {}, Stipple::gray25));
        }
        for (size_t k = 0; k < charts.dots.size(); ++k) {
            const ShotDotHit& d = charts.dots[k];
            canvas.oval(d.x - 3, d.y - 3, d.x + 3, d.y + 3, Shape(charts.dot_colours[k], "", 0));
        }
        const Stroke cross(role(Role::TEXT), 1.5);
        for (const auto& line : charts.crosses)
            canvas.line(line, cross);
    }
}

} // namespace fitting

namespace {

using namespace fitting;
using theme::Role;

// A submode outside the three views is reset to split by the page's draw.
bool known(FittingView view) {
    return view == FittingView::split || view == FittingView::topdown || view == FittingView::side;
}

// The texts of the bar, the cards, the matrix and the recommendation, fitted to their room,
// with the shapes whose size their texts decide.
struct Panels {
    // Every fitted text of the bar, cards, matrix and recommendation, drawn as they stand on each
    // redraw.
    std::vector<PlacedText> texts;
    std::vector<double> matrix_lines; // each row's top
    std::vector<Rect> card_tags;      // by card
};

// The session read into clubs, and the page laid out for one size and view with its charts'
// picture. Each is worked out again only when what it comes from changed, so a redraw reads
// no shot and measures no text.
struct FittingMemo {
    // The model part: valid while the recorded inputs below match the shell's.
    bool model_valid = false;
    unsigned long long revision = 0;
    size_t active = 0;
    double aim_offset = 0;
    bool left_handed = false;
    std::string current_club;
    Model model;
    // Raised on each model rebuild. The plan is valid only for the generation it was built from.
    unsigned long long generation = 0;

    bool plan_valid = false;
    unsigned long long plan_generation = 0;
    double offset_x = 0, avail_w = 0, h = 0;
    FittingView view = FittingView::split;
    // The bag as last planned with. The cards show its brand, model and loft, so any change to it
    // replans.
    Json bag;
    Bar bar;
    Regions regions;
    Charts charts;
    Panels panels;
    // Shared with the click hits, so clicks read the last plan's dots without a copy on each
    // redraw.
    std::shared_ptr<const std::vector<ShotDotHit>> dots;
    // The charts region painted once per plan and blitted on each redraw.
    Image layer;
    unsigned long long layers_painted = 0;
};

// The model stands while the sessions' revision, the active session, the aim offset, the
// handedness and the current club are unchanged, and the page's baseline still equals the one the
// model resolved. A baseline chosen elsewhere forces a rebuild.
bool model_current(const FittingMemo& memo, Shell& shell) {
    const ShellModel& app = shell.model();
    const FittingState& state = shell.state<FittingState>();
    return memo.model_valid && memo.revision == app.store.sessions().revision() &&
           memo.active == app.store.active_session_index() && memo.aim_offset == app.aim.aim_offset_deg() &&
           memo.left_handed == app.equipment.is_left_handed &&
           memo.current_club == app.equipment.current_club &&
           state.fitting_baseline_club == memo.model.baseline;
}

// The picture is painted with the real painter whatever canvas the page draws on, so the
// window, the snapshots and the tests all see the same charts.
Image paint_layer(const Model& model, const Charts& charts, const Rect& area) {
    // At least 1 × 1, rounded up so fractional region edges are covered.
    const int w = std::max(1, static_cast<int>(std::ceil(area.x2 - area.x1)));
    const int h = std::max(1, static_cast<int>(std::ceil(area.y2 - area.y1)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QString::fromStdString(theme::color(Role::BG))));
    {
        QPainter painter(&image);
        // The translation lands the plan's page coordinates in the image, whose top-left is the
        // region's corner.
        painter.translate(-area.x1, -area.y1);
        paint_frame(painter, w, h, [&](Canvas& canvas) {
            PaletteCanvas palette(canvas);
            paint_chart_layer(palette, model, charts, [&](const Rect& box) {
                // The extra pixel keeps strokes on the box's right and bottom edges.
                painter.setClipRect(QRectF(box.x1, box.y1, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1));
            });
        });
    }
    Bitmap bitmap = from_qimage(image);
    bitmap.premultiplied = true; // every pixel is opaque: the picture starts with the page's fill
    bitmap.opaque = true;
    return std::make_shared<const Bitmap>(std::move(bitmap));
}

// Takes the result of fitted and drops the texts that did not fit.
void add_text(std::vector<PlacedText>& texts, std::optional<PlacedText> text) {
    if (text) texts.push_back(std::move(*text));
}

// Fits every panel text to its room once per plan. It also sets the panel shapes that depend on
// measured text: the card tags and the matrix row lines.
Panels plan_panels(const FittingMemo& memo, const EquipmentState& equipment, FittingView active,
                   const Measure& measure) {
    Panels panels;
    std::vector<PlacedText>& texts = panels.texts;
    const Model& model = memo.model;
    const std::string text = theme::color(Role::TEXT), text_2 = theme::color(Role::TEXT_2),
                      text_3 = theme::color(Role::TEXT_3), accent_text = theme::color(Role::ACCENT_TEXT);

    for (const Tab& tab : memo.bar.tabs) {
        const bool on = tab.view == active;
        add_text(texts, fitted(measure, tab.label, width_of(tab.rect) - 6, (tab.rect.x1 + tab.rect.x2) / 2,
                               (tab.rect.y1 + tab.rect.y2) / 2, Anchor::center, font(8, on),
                               on ? accent_text : text_2));
    }
    for (const Chip& chip : memo.bar.chips) {
        const Club& club = model.clubs[chip.club];
        const bool current = club.name == equipment.current_club;
        // The chip's text starts after its colour dot and ends 5 pixels before the badge or the
        // chip's edge.
        const double right = chip.badge ? chip.badge->x1 - 5 : chip.rect.x2 - 5;
        add_text(texts, fitted(measure, chip_text(club), right - (chip.rect.x1 + 19), chip.rect.x1 + 19,
                               (chip.rect.y1 + chip.rect.y2) / 2, Anchor::w, font(8, current),
                               current ? text : text_2));
        if (chip.badge)
            add_text(texts,
                     fitted(measure, "BASE", width_of(*chip.badge) - 4, (chip.badge->x1 + chip.badge->x2) / 2,
                            (chip.badge->y1 + chip.badge->y2) / 2, Anchor::center, font(7, true),
                            accent_text));
    }
    const Rect& nc = memo.bar.new_club;
    add_text(texts, fitted(measure, "+ New Club", width_of(nc) - 8, (nc.x1 + nc.x2) / 2, (nc.y1 + nc.y2) / 2,
                           Anchor::center, font(8, true), accent_text));

    for (size_t k = 0; k < memo.regions.cards.size(); ++k) {
        const Rect& card = memo.regions.cards[k];
        const Club& club = model.club(k);
        const bool base = club.name == model.baseline;
        const char* tag = base ? "BASE" : "TEST";
        // The tag is its measured word plus 14 pixels. The club name's room ends 8 pixels before
        // the tag.
        const double tag_w = measure.width(tag, font(7, true)) + 14;
        panels.card_tags.push_back({card.x2 - 12 - tag_w, card.y1 + 10, card.x2 - 12, card.y1 + 26});
        add_text(texts, fitted(measure, tag, tag_w, card.x2 - 12 - tag_w / 2, card.y1 + 18, Anchor::center,
                               font(7, true), base ? accent_text : text_3));
        add_text(texts, fitted(measure, club.name, card.x2 - 12 - tag_w - 8 - (card.x1 + 18), card.x1 + 18,
                               card.y1 + 18, Anchor::nw, font(19), text));
        const std::string count = std::to_string(club.count) + " shots";
        // The full count's width sets the spec's room, even when the count itself was cut.
        const double count_w = measure.width(count, font(8));
        add_text(texts, fitted(measure, count, width_of(card) - 36, card.x2 - 18, card.y1 + 60, Anchor::e,
                               font(8), text_3));
        std::string spec;
        double loft = 0;
        if (const Json* record = equipment.get_bag_club(club.name)) {
            spec = trim(trim(plain_member_text(*record, "brand")) + " " +
                        trim(plain_member_text(*record, "model")));
            if (const Json* value = find_member(*record, "loft_deg"))
                loft = finite(as_number(*value)).value_or(0.0);
        }
        if (spec.empty()) spec = "\u2014";
        // A loft that is missing, zero or non-finite is left out of the spec.
        if (loft != 0) spec += " \u00b7 " + fixed(loft, 1) + "\u00b0";
        add_text(texts, fitted(measure, spec, width_of(card) - 36 - count_w - 10, card.x1 + 18, card.y1 + 60,
                               Anchor::w, font(8), text_3));
    }

    const Rect& m = memo.regions.matrix;
    add_text(texts, fitted(measure, "HEAD-TO-HEAD STAT MATRIX", width_of(m) - 36, m.x1 + 18, m.y1 + 18,
                           Anchor::w, font(8), text_3));
    if (model.compared.empty()) {
        add_text(texts, fitted(measure, "No clubs with shots in this session", width_of(m) - 36,
                               (m.x1 + m.x2) / 2, (m.y1 + m.y2) / 2, Anchor::center, font(10), text_3));
    } else {
        const double delta_x = m.x2 - 18;
        // Value columns run from 34 % of the matrix width to 90 pixels before the delta's right
        // edge, shared equally among the compared clubs.
        const double start = m.x1 + 0.34 * width_of(m), end = delta_x - 90;
        const double col_w = (end - start) / static_cast<double>(model.compared.size());
        for (size_t k = 0; k < model.compared.size(); ++k) {
            const double x = start + static_cast<double>(k) * col_w;
            add_text(texts, fitted(measure, model.club(k).name, col_w - 8, x, m.y1 + 38, Anchor::w, font(8),
                                   text_3));
        }
        const bool two = model.compared.size() >= 2;
        if (two)
            add_text(texts, fitted(measure, "DELTA", 86, delta_x, m.y1 + 38, Anchor::e, font(8), text_3));
        const double rows_top = m.y1 + 38 + 22, rows_bottom = m.y2 - 26;
        const std::vector<MatrixRow> rows = matrix_rows(model);
        // The seven rows, six stats and club speed, share the height between the header and 26
        // pixels above the matrix's bottom.
        const double row_h = (rows_bottom - rows_top) / static_cast<double>(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            const MatrixRow& row = rows[r];
            const double top = rows_top + static_cast<double>(r) * row_h, y = top + row_h / 2;
            panels.matrix_lines.push_back(top);
            add_text(texts, fitted(measure, row.label, start - 8 - (m.x1 + 18), m.x1 + 18, y, Anchor::w,
                                   font(9), row.muted ? text_3 : text_2));
            for (size_t k = 0; k < row.values.size(); ++k) {
                const double x = start + static_cast<double>(k) * col_w;
                add_text(texts, fitted(measure, row.values[k], col_w - 8, x, y, Anchor::w, font(10),
                                       row.muted ? text_3 : text));
            }
            const bool plain = row.muted || !two;
            // A muted row, or a single club, shows the delta plainly. Otherwise the accent marks a
            // better delta and the warning colour any other, a difference of zero included.
            const std::string colour = plain ? text_3 : row.better ? accent_text : theme::color(Role::WARN);
            add_text(texts, fitted(measure, row.delta, 86, delta_x, y, Anchor::e, font(10), colour));
        }
        add_text(texts, fitted(measure,
                               "Smash and club speed excluded \u2014 OpenGolfCoach saturates at these speeds",
                               width_of(m) - 36, m.x1 + 18, m.y2 - 13, Anchor::w, font(7), text_3));
    }

    const Rect& r = memo.regions.recommendation;
    const double room = width_of(r) - 36;
    add_text(texts,
             fitted(measure, "RECOMMENDATION", room, r.x1 + 18, r.y1 + 18, Anchor::w, font(8), text_3));
    if (const auto rec = recommendation(model)) {
        add_text(texts,
                 fitted(measure, rec->winner, room, r.x1 + 18, r.y1 + 40, Anchor::nw, font(26), accent_text));
        for (size_t i = 0; i < rec->lines.size(); ++i) {
            add_text(texts, fitted(measure, rec->lines[i], room, r.x1 + 18,
                                   r.y1 + 96 + 18 * static_cast<double>(i), Anchor::w, font(9), text_2));
        }
        add_text(texts, fitted(measure, rec->footer, room, r.x1 + 18, r.y2 - 14, Anchor::w, font(7), text_3));
    } else {
        add_text(texts, fitted(measure, "Hit shots with two clubs to compare", room, (r.x1 + r.x2) / 2,
                               (r.y1 + r.y2) / 2, Anchor::center, font(10), text_3));
    }
    return panels;
}

// Rebuilds the model when model_current finds it stale, then replans only when the model
// generation, page size, view or bag differs from the last plan. A replan measures on the page's
// canvas, copies the dots for the click hits and repaints the chart image.
void update_memo(FittingMemo& memo, PageContext& page, FittingView view) {
    Shell& shell = page.shell;
    Canvas& canvas = page.canvas;
    const ShellModel& app = shell.model();
    FittingState& state = shell.state<FittingState>();
    if (!model_current(memo, shell)) {
        memo.model = build_model(app.store.session_shots(), shell.shots(), app.statistics,
                                 app.equipment.current_club, state.fitting_baseline_club);
        // Writing the resolved baseline back makes model_current match on the next redraw. A
        // stored baseline that is no longer a club would otherwise rebuild the model every time.
        state.fitting_baseline_club = memo.model.baseline;
        memo.revision = app.store.sessions().revision();
        memo.active = app.store.active_session_index();
        memo.aim_offset = app.aim.aim_offset_deg();
        memo.left_handed = app.equipment.is_left_handed;
        memo.current_club = app.equipment.current_club;
        memo.model_valid = true;
        ++memo.generation;
    }
    if (memo.plan_valid && memo.plan_generation == memo.generation && memo.offset_x == page.offset_x &&
        memo.avail_w == page.avail_w && memo.h == page.h && memo.view == view &&
        memo.bag == app.equipment.bag)
        return;
    // The measure borrows the shell and canvas by reference, so it is used only within this call.
    const Measure measure{
        .width = [&](std::string_view text, const Font& f) { return shell.text_width(canvas, text, f); },
        .fit = [&](std::string_view text, const Font& f,
                   double room) { return shell.text().fit(canvas, text, f, room); },
        .line_height = [&](const Font& f) { return canvas.line_height(f); }};
    memo.bar = bar_layout(page.offset_x, page.avail_w, memo.model);
    memo.regions = page_regions(page.offset_x, page.avail_w, page.h, view, memo.model.compared.size());
    memo.charts = plan_charts(memo.regions, memo.model, measure);
    memo.panels = plan_panels(memo, app.equipment, view, measure);
    memo.dots = std::make_shared<const std::vector<ShotDotHit>>(memo.charts.dots);
    memo.layer = paint_layer(memo.model, memo.charts, memo.regions.charts);
    ++memo.layers_painted;
    memo.bag = app.equipment.bag;
    memo.offset_x = page.offset_x;
    memo.avail_w = page.avail_w;
    memo.h = page.h;
    memo.view = view;
    memo.plan_generation = memo.generation;
    memo.plan_valid = true;
}

// Draws the bar's shapes and registers its hit items; the bar's texts come from the plan. Tabs
// carry their view, while chips and badges carry their club's name.
void draw_bar(Canvas& canvas, const FittingMemo& memo, FittingHits& hits, FittingView active,
              const std::string& current_club) {
    const std::string surface = theme::color(Role::SURFACE), surface_2 = theme::color(Role::SURFACE_2),
                      hairline = theme::color(Role::HAIRLINE), accent_text = theme::color(Role::ACCENT_TEXT),
                      accent_deep = theme::color(Role::ACCENT_DEEP);
    const Bar& bar = memo.bar;
    canvas.rectangle(bar.bar.x1, bar.bar.y1, bar.bar.x2, bar.bar.y2, Shape(surface, hairline));
    for (const Tab& tab : bar.tabs) {
        const bool on = tab.view == active;
        canvas.rectangle(tab.rect.x1, tab.rect.y1, tab.rect.x2, tab.rect.y2,
                         Shape(on ? surface_2 : surface, on ? accent_text : hairline));
        hits.view_tabs.push_back({tab.rect, tab.view});
    }
    canvas.line(bar.separator_x, 65, bar.separator_x, 93, hairline);
    for (const Chip& chip : bar.chips) {
        const Club& club = memo.model.clubs[chip.club];
        const bool current = club.name == current_club;
        const Rect& r = chip.rect;
        canvas.rectangle(r.x1, r.y1, r.x2, r.y2,
                         current ? Shape(surface_2, club.colour, 2.0) : Shape(surface, hairline));
        const double cy = (r.y1 + r.y2) / 2;
        canvas.oval(r.x1 + 7, cy - 4, r.x1 + 15, cy + 4, Shape(club.colour, "", 0));
        hits.club_chips.push_back({r, club.name});
        if (chip.badge) {
            const Rect& b = *chip.badge;
            canvas.rectangle(b.x1, b.y1, b.x2, b.y2, Shape(accent_deep, accent_text));
            hits.baseline_badges.push_back({b, club.name});
        }
    }
    const Rect& nc = bar.new_club;
    canvas.rectangle(nc.x1, nc.y1, nc.x2, nc.y2, accent_deep);
    hits.new_club = nc;
}

void draw_panels(Canvas& canvas, const FittingMemo& memo) {
    const std::string surface = theme::color(Role::SURFACE), surface_2 = theme::color(Role::SURFACE_2),
                      hairline = theme::color(Role::HAIRLINE);
    for (size_t k = 0; k < memo.regions.cards.size(); ++k) {
        const Rect& c = memo.regions.cards[k];
        canvas.rectangle(c.x1, c.y1, c.x2, c.y2, surface);
        canvas.rectangle(c.x1, c.y1, c.x2, c.y1 + 3, memo.model.club(k).colour);
    }
    for (const Rect& tag : memo.panels.card_tags)
        canvas.rectangle(tag.x1, tag.y1, tag.x2, tag.y2, surface_2);
    const Rect& m = memo.regions.matrix;
    canvas.rectangle(m.x1, m.y1, m.x2, m.y2, surface);
    for (double y : memo.panels.matrix_lines)
        canvas.line(m.x1 + 18, y, m.x2 - 18, y, hairline);
    const Rect& r = memo.regions.recommendation;
    canvas.rectangle(r.x1, r.y1, r.x2, r.y2, surface);
}

} // namespace

// Redraw order: background, memo update, bar, panel boxes, the chart image, the selected shot's
// marker, then the chart and panel texts on top.
void draw_fitting_viewport(PageContext& page) {
    Canvas& canvas = page.canvas;
    Shell& shell = page.shell;
    FittingState& state = shell.state<FittingState>();
    if (!known(state.fitting_submode)) state.fitting_submode = FittingView::split;
    const FittingView view = state.fitting_submode;
    canvas.rectangle(page.offset_x, 52, page.offset_x + page.avail_w, page.h, theme::color(Role::BG));

    FittingMemo& memo = shell.state<FittingMemo>();
    update_memo(memo, page, view);
    FittingHits& hits = shell.hits<FittingHits>();
    draw_bar(canvas, memo, hits, view, shell.model().equipment.current_club);
    draw_panels(canvas, memo);
    // The chart image holds everything of the charts except the selected shot's marker and the
    // texts.
    canvas.image(memo.regions.charts.x1, memo.regions.charts.y1, memo.layer, Anchor::nw);
    if (memo.charts.dispersion) {
        hits.shot_dots = memo.dots;
        const int selected = shell.model().store.selected_shot_index();
        const auto& dots = memo.charts.dots;
        // plan_charts sorted the dots by position, which makes this search valid. A negative
        // selection yields the first dot, and the check below rejects it.
        const auto found =
            std::lower_bound(dots.begin(), dots.end(), selected, [](const ShotDotHit& d, int s) {
                return static_cast<long long>(d.position) < s;
            });
        if (selected >= 0 && found != dots.end() && found->position == static_cast<size_t>(selected))
            canvas.oval(found->x - 5, found->y - 5, found->x + 5, found->y + 5,
                        Shape(theme::color(Role::WARN), theme::color(Role::TEXT), 1.0));
    }
    for (const PlacedText& t : memo.charts.texts)
        canvas.text(t.x, t.y, t.text, t.font, t.colour, t.anchor);
    for (const PlacedText& t : memo.panels.texts)
        canvas.text(t.x, t.y, t.text, t.font, t.colour, t.anchor);
}

bool handle_fitting_click(Shell& shell, double x, double y) {
    FittingHits& hits = shell.hits<FittingHits>();
    ShellModel& app = shell.model();
    // New Club first, then the tabs, then badges and chips, then shot dots. The first hit ends the
    // search.
    if (is_hit(hits.new_club, x, y)) {
        open_custom_club_modal(shell);
        return true;
    }
    if (const auto* tab = item_at(hits.view_tabs, x, y)) {
        shell.state<FittingState>().fitting_submode = tab->payload;
        app.host.redraw();
        return true;
    }
    // Badges are tried before chips because each badge lies inside its chip. Both set the current
    // club.
    const HitItem<std::string>* chip = item_at(hits.baseline_badges, x, y);
    if (chip == nullptr) chip = item_at(hits.club_chips, x, y);
    if (chip != nullptr) {
        const std::string club = chip->payload;
        app.equipment.current_club = club;
        app.host.notify("Active Fitting Club: " + club, 2000);
        app.host.redraw();
        return true;
    }
    if (hits.shot_dots) {
        const ShotDotHit* nearest = nullptr;
        // Only dots within 10 pixels count. With <=, the last of equally near dots wins.
        double best = 10 * 10;
        for (const ShotDotHit& dot : *hits.shot_dots) {
            const double d = (dot.x - x) * (dot.x - x) + (dot.y - y) * (dot.y - y);
            if (d <= best) {
                best = d;
                nearest = &dot;
            }
        }
        if (nearest != nullptr) {
            const size_t position = nearest->position;
            shell.select_shot(position);
            return true;
        }
    }
    return false;
}

// Null until the page has built a model at least once.
const fitting::Model* fitting_model(Shell& shell) {
    const FittingMemo& memo = shell.state<FittingMemo>();
    return memo.model_valid ? &memo.model : nullptr;
}

const fitting::Charts* fitting_charts(Shell& shell) {
    const FittingMemo& memo = shell.state<FittingMemo>();
    return memo.plan_valid ? &memo.charts : nullptr;
}

// Counts chart repaints, which happen only on a replan.
unsigned long long fitting_layers_painted(Shell& shell) {
    return shell.state<FittingMemo>().layers_painted;
}

Page fitting_page() {
    return Page{.view = View::fitting,
                .name = "Fitting",
                .palette = Palette::page,
                .draw = draw_fitting_viewport,
                .click = handle_fitting_click};
}

} // namespace twk::ui
