/*
 * Turns shot data and page size into screen geometry for the range, with no drawing. A Frame maps
 * yards to pixels in perspective: distance bends toward the horizon along a power curve, and the
 * fairway narrows linearly from near to far. flight_of's cleaned carry, offline and apex go
 * through that one mapping in trace_points, landing_pattern and callout_box. The band texts are
 * formatted here too, and clip_outside cuts any polyline around a list of rectangles into a reused
 * Polylines buffer.
 */
#include "ui/range_model.h"

#include "records/shot_record.h"
#include "ui/number_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk::ui::range {

namespace {

constexpr double METRES_TO_YARDS = 1.09361;
// A damaged record can carry 1e308: anything beyond this is no golf shot and is held here, so
// means and spreads stay finite.
constexpr double LARGEST = 1e6;

// Missing and non-finite values become nothing, and finite ones are clamped to plus or minus
// LARGEST, so 1e308 reads 1e6.
std::optional<double> usable(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return std::clamp(*value, -LARGEST, LARGEST);
}

// Takes the first usable of the two readings, else 0, which is how a missing value reads 0 in a
// Flight.
double first_of(std::optional<double> a, std::optional<double> b) {
    if (const auto v = usable(a)) return *v;
    if (const auto v = usable(b)) return *v;
    return 0.0;
}

// Divides by the count, so an empty span gives NaN; landing_pattern calls it only with three or
// more flights.
double mean(std::span<const Flight> flights, double Flight::*member) {
    double sum = 0;
    for (const Flight& f : flights)
        sum += f.*member;
    return sum / static_cast<double>(flights.size());
}

// Population standard deviation: the root of the mean squared difference, divided by n rather than
// n - 1.
double deviation(std::span<const Flight> flights, double Flight::*member, double mean) {
    double sum = 0;
    for (const Flight& f : flights)
        sum += (f.*member - mean) * (f.*member - mean);
    return std::sqrt(sum / static_cast<double>(flights.size()));
}

} // namespace

double Frame::y(double yards) const {
    // Distance becomes a share of FAR_YARDS held to 0..1, and non-finite input sits on the ground
    // line. Example: 175 yards gives share 0.5, and 0.5^0.78 is about 0.582, so y lies 0.562 of
    // field_h above ground_y. Even 350 yards stops 3.5 % short of the horizon.
    const double share = std::isfinite(yards) ? std::clamp(yards / FAR_YARDS, 0.0, 1.0) : 0.0;
    return ground_y - std::pow(share, 0.78) * field_h * 0.965;
}

double Frame::half_width(double y) const {
    // Depth is 0 at the horizon and 1 at the ground line; the max keeps a zero or negative field
    // height from dividing by zero.
    const double depth = std::clamp((y - horizon_y) / std::max(1.0, field_h), 0.0, 1.0);
    return far_half + (near_half - far_half) * depth;
}

double Frame::x(double offline, double y) const {
    // Offline becomes a share of WIDE_YARDS held to -1..1, then scaled to 80 % of the half-width
    // at that height. Example: 21 yards right gives side 0.5, which sits 0.4 half-widths right of
    // centre.
    const double side = std::isfinite(offline) ? std::clamp(offline / WIDE_YARDS, -1.0, 1.0) : 0.0;
    return cx + side * half_width(y) * 0.8;
}

Frame frame_for(double offset_x, double avail_w, double h) {
    Frame f;
    f.x0 = offset_x;
    f.x1 = offset_x + avail_w;
    f.cx = (f.x0 + f.x1) / 2;
    f.avail_w = avail_w;
    // The horizon sits 28 % of the way down from the band top at 52, but never above 242. Example:
    // h = 852 gives 52 + 224 = 276, while h = 652 gives 220, which is raised to 242.
    f.horizon_y = std::max(242, 52 + static_cast<int>(0.28 * (h - 52)));
    f.ground_y = h - 18;
    f.field_h = f.ground_y - f.horizon_y;
    // Half-widths are shares of the page width: 17 % at the horizon and 54 % at the ground.
    f.far_half = 0.17 * avail_w;
    f.near_half = 0.54 * avail_w;
    return f;
}

Flight flight_of(const Json& view) {
    Flight f;
    // Each reading takes the first source that is present and finite, so a shot with only the
    // second source still draws.
    f.carry = first_of(us_value(view, "carry_distance_yards"), shot_value(view, "carry_distance_yards"));
    f.offline =
        first_of(us_value(view, "offline_distance_yards"), shot_value(view, "offline_distance_yards"));
    // The apex tries two yard fields in order, then the metric ones converted. Example: 30 m reads
    // about 32.8 yards. With none present, it reads 0.
    if (const auto apex = usable(us_value(view, "apex_height_yards"))) {
        f.apex = *apex;
    } else if (const auto height = usable(us_value(view, "max_height_yards"))) {
        f.apex = *height;
    } else {
        const double metres =
            first_of(coach_value(view, "apex_height_meters"), coach_value(view, "max_height_meters"));
        f.apex = metres * METRES_TO_YARDS;
    }
    return f;
}

double rise_pixels(double apex, double current_apex) {
    // A negative apex is as unknown as a missing one.
    const double yards = apex > 0 ? apex : current_apex > 0 ? current_apex : 30.0;
    // Three pixels per yard, held to 34..150. Example: apex 20 gives 60, apex 8 gives 24 and is
    // raised to 34, and apex 60 gives 180 and is cut to 150.
    return std::clamp(3 * yards, 34.0, 150.0);
}

std::array<Point, TRACE_POINTS> trace_points(const Frame& frame, const Flight& flight, double current_apex) {
    const double land_y = frame.y(flight.carry);
    const double land_x = frame.x(flight.offline, land_y);
    const double rise = rise_pixels(flight.apex, current_apex);
    std::array<Point, TRACE_POINTS> points;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        // t runs from 0 to 1 in steps of 1/34, so the first point is the golfer at the ground
        // centre and the last is the landing.
        const double t = static_cast<double>(i) / (TRACE_POINTS - 1);
        // x eases toward the landing with t^1.45, so the line leaves the golfer straight and
        // swings late. y follows the perspective height of carry * t, lifted by rise * sin(pi
        // t)^1.22, which is highest at t = 0.5.
        points[static_cast<size_t>(i)] = {frame.cx + (land_x - frame.cx) * std::pow(t, 1.45),
                                          frame.y(flight.carry * t) -
                                              rise * std::pow(std::sin(std::numbers::pi * t), 1.22)};
    }
    // sin(pi) is not quite 0: the last point is the landing spot itself.
    points.back() = {land_x, land_y};
    return points;
}

std::optional<Pattern> landing_pattern(const Frame& frame, std::span<const Flight> flights) {
    // Fewer than three flights give no pattern, which also keeps mean and deviation from dividing
    // by zero.
    if (flights.size() < 3) return std::nullopt;
    const double mc = mean(flights, &Flight::carry), mo = mean(flights, &Flight::offline);
    const double sc = deviation(flights, &Flight::carry, mc), so = deviation(flights, &Flight::offline, mo);
    // Two standard deviations each way, at least 2 yards, so identical shots still get a visible
    // box. Example: a carry deviation of 5 gives 10 yards of depth.
    const double lateral = std::max(2.0, 2 * so), depth = std::max(2.0, 2 * sc);
    const double y_mean = frame.y(mc);
    Pattern p;
    // Left and right come from the mean offline at the mean carry's height. The top edge is the
    // longer carry, because longer distances sit higher on the screen.
    p.inner = {frame.x(mo - lateral, y_mean), frame.y(mc + depth), frame.x(mo + lateral, y_mean),
               frame.y(mc - depth)};
    const double cx = frame.x(mo, y_mean);
    // The outer box is centred on the mean landing rather than on the inner box, which perspective
    // makes vertically uneven around that point. Its sides are 1.32 times the inner ones, so an
    // inner box 100 wide gives an outer one 132 wide.
    const double half_w = 0.66 * (p.inner.x2 - p.inner.x1), half_h = 0.66 * (p.inner.y2 - p.inner.y1);
    p.outer = {cx - half_w, y_mean - half_h, cx + half_w, y_mean + half_h};
    return p;
}

Rect callout_box(const Frame& frame, Point landing) {
    // A landing more than 28 % of the page width right of centre puts the label's right edge at
    // the landing x; otherwise its left edge sits there.
    const bool flip = landing.x > frame.cx + 0.28 * frame.avail_w;
    const double centre = landing.x + (flip ? -CALLOUT_W / 2 : CALLOUT_W / 2);
    // The box is CALLOUT_H tall, from 36 to 17 pixels above the landing point.
    return {centre - CALLOUT_W / 2, landing.y - 36, centre + CALLOUT_W / 2, landing.y - 17};
}

std::string offline_text(double yards) {
    // Zero has no side.
    if (yards == 0.0) return "0.0 YDS";
    // Infinity and NaN have no side either, so they are printed as they are, without R or L.
    if (!std::isfinite(yards)) return fixed(yards, 1) + " YDS";
    // The sign becomes the side: -3.2 reads 3.2 L YDS.
    return fixed(std::abs(yards), 1) + (yards > 0 ? " R" : " L") + " YDS";
}

// Fixed order of the band's columns; spin has no decimals and the rest have one.
std::array<Reading, 8> band_readings(const BandValues& v) {
    return {{{"CARRY", fixed(v.carry, 1) + " YDS"},
             {"TOTAL", fixed(v.total, 1) + " YDS"},
             {"BALL SPEED", fixed(v.ball_speed, 1) + " MPH"},
             {"CLUB SPEED", fixed(v.club_speed, 1) + " MPH"},
             {"LAUNCH", fixed(v.launch, 1) + "\u00b0"},
             {"TOTAL SPIN", fixed(v.total_spin, 0) + " RPM"},
             {"APEX", fixed(v.apex, 1) + " YDS"},
             {"OFFLINE", offline_text(v.offline)}}};
}

// For each segment, finds the parameter span inside every hole, sorts the spans and emits the gaps
// between them. open records that the last piece ran to the end of the previous segment. When it
// is set, the next gap starting at t = 0 extends that polyline instead of starting a new one.
void clip_outside(std::span<const Point> line, std::span<const Rect> holes, Polylines& out) {
    struct Span {
        double from, to;
    };
    // At most one stretch inside each hole per segment; more holes than this are not drawn
    // around, which only a caller with a screenful of labels would need.
    constexpr size_t MOST_HOLES = 32;
    std::array<Span, MOST_HOLES> inside;
    bool open = false;
    for (size_t i = 1; i < line.size(); ++i) {
        const Point a = line[i - 1], b = line[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        size_t count = 0;
        // Only the first MOST_HOLES holes are tested, which also keeps inside from overflowing.
        for (const Rect& hole : holes.first(std::min(holes.size(), MOST_HOLES))) {
            double t0 = 0, t1 = 1;
            // Liang–Barsky clipping against the left, right, top and bottom sides: p is the
            // segment's direction toward each side, and q is the start point's distance inside it.
            const double p[4] = {-dx, dx, -dy, dy};
            const double q[4] = {a.x - hole.x1, hole.x2 - a.x, a.y - hole.y1, hole.y2 - a.y};
            bool misses = false;
            for (int k = 0; k < 4 && !misses; ++k) {
                // A segment parallel to a side misses when it lies outside that side or exactly on
                // it.
                if (p[k] == 0) {
                    misses = q[k] <= 0;
                    continue;
                }
                // Entering sides raise t0 and leaving sides lower t1; once they meet, the segment
                // only touches the hole or misses it, and either counts as a miss.
                const double t = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                misses = t0 >= t1;
            }
            if (!misses) inside[count++] = {t0, t1};
        }
        // Sorting by entry lets the gaps be walked in order; overlapping spans merge because from
        // only moves forward.
        std::sort(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(count),
                  [](const Span& l, const Span& r) { return l.from < r.from; });
        auto at = [&](double t) { return Point{a.x + dx * t, a.y + dy * t}; };
        double from = 0;
        // Draws from..to unless the stretch is empty. Example: one hole over 0.3..0.6 emits
        // 0..0.3, joined to the open polyline, then starts a new piece at 0.6 that runs to 1 and
        // stays open.
        auto emit = [&](double to) {
            if (to <= from) return;
            if (from == 0 && open) {
                out.add(at(to));
            } else {
                out.start(at(from));
                out.add(at(to));
            }
            open = to == 1;
        };
        for (size_t k = 0; k < count; ++k) {
            emit(inside[k].from);
            // A hole cuts the line here, so the next piece must start fresh.
            if (inside[k].from < 1) open = false;
            from = std::max(from, inside[k].to);
        }
        // When the holes reach the segment's end, nothing is left open.
        if (from < 1) {
            emit(1);
        } else {
            open = false;
        }
    }
    // Ends the last polyline; start closes the earlier ones itself.
    out.close();
}

} // namespace twk::ui::range
