#pragma once

#include "core/json.h"
#include "ui/canvas.h"
#include "ui/hit_rects.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The drawn range worked out before anything is painted: where a distance and an offline
// value land on the screen, the flights' curves, the landing pattern and the texts of the
// metric band. Pure functions, so the geometry is tested without drawing.
namespace twk::ui::range {

inline constexpr double BAND_TOP = 52;
inline constexpr double BAND_BOTTOM = 112;
inline constexpr double FAR_YARDS = 350;  // everything longer lands on the last marker
inline constexpr double WIDE_YARDS = 42;  // offline that reaches 80 % of the fairway's half-width
inline constexpr int TRACE_POINTS = 35;   // points of one flight
inline constexpr size_t SHOWN_SHOTS = 14; // the club's most recent shots shown as flights
inline constexpr double CALLOUT_W = 84;
inline constexpr double CALLOUT_H = 19;

// The page frame and the perspective of the field: near (ground) to far (horizon).
struct Frame {
    double x0 = 0, x1 = 0, cx = 0, avail_w = 0;
    double horizon_y = 0, ground_y = 0, field_h = 0;
    double far_half = 0, near_half = 0;

    // The screen height of a distance in yards; beyond 350 yards everything sits on the far line.
    double y(double yards) const;
    // The fairway's half-width at a screen height.
    double half_width(double y) const;
    // The screen x of an offline value (yards, positive right) at a screen height.
    double x(double offline, double y) const;
};
Frame frame_for(double offset_x, double avail_w, double h);

// What one flight is drawn from, in yards. A value the shot lacks reads 0.
struct Flight {
    double carry = 0;
    double offline = 0;
    double apex = 0;
};
// The range's reading of a shot view: carry and offline from the imperial section, else the
// top level; the apex from the imperial apex or maximum height, else the metric ones.
// Non-numbers, infinities and absurd sizes never reach the drawing.
Flight flight_of(const Json& view);

// How high a flight rises on the screen: three pixels per yard of its own apex, else of the
// current shot's, else of 30 yards, kept between 34 and 150 pixels.
double rise_pixels(double apex, double current_apex);

// The 35 points of a flight from the golfer to its landing spot.
std::array<Point, TRACE_POINTS> trace_points(const Frame& frame, const Flight& flight, double current_apex);

// The two spread ellipses of the shown shots, as bounding boxes; nothing for fewer than three.
struct Pattern {
    Rect inner;
    Rect outer;
};
std::optional<Pattern> landing_pattern(const Frame& frame, std::span<const Flight> flights);

// The current shot's carry label: right of the landing point, or left of it when the ball
// landed in the right part of the field.
Rect callout_box(const Frame& frame, Point landing);

// The eight readings of the metric band.
struct Reading {
    const char* label;
    std::string value;
};
struct BandValues {
    double carry = 0, total = 0, ball_speed = 0, club_speed = 0, launch = 0, total_spin = 0, apex = 0,
           offline = 0;
};
std::array<Reading, 8> band_readings(const BandValues& values);
// "3.2 R YDS", "3.2 L YDS", "0.0 YDS".
std::string offline_text(double yards);

// Polylines kept in one buffer, so cutting lines into pieces allocates nothing once the buffer
// has grown.
class Polylines {
public:
    void clear() {
        points_.clear();
        ends_.clear();
    }
    size_t size() const { return ends_.size(); }
    std::span<const Point> operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return {points_.data() + begin, ends_[i] - begin};
    }
    void start(Point p) {
        close();
        points_.push_back(p);
        open_ = true;
    }
    void add(Point p) { points_.push_back(p); }
    void close() {
        if (open_) ends_.push_back(points_.size());
        open_ = false;
    }

private:
    std::vector<Point> points_;
    std::vector<size_t> ends_;
    bool open_ = false;
};

// The parts of a polyline outside every hole, appended to `out`: a line that passes under an
// opaque box or a label is broken there, so nothing runs through a text the box holds.
void clip_outside(std::span<const Point> line, std::span<const Rect> holes, Polylines& out);

} // namespace twk::ui::range
