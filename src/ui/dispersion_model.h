#pragma once

#include "core/json.h"
#include "ui/canvas.h"
#include "ui/hit_rects.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::ui {
class DisplayShots;
}

// What the dispersion and gapping page shows, worked out from the session before anything is
// drawn: every shot's landing and flight, the series they fall into (one per club, or per club
// and ball), the scales of the two plots, where the series labels go and which gapping cards
// fit. Pure functions, so tests read them without drawing.
namespace twk::ui::dispersion {

enum class DispersionView { split, topdown, side };

// Colours the page's own constants take (the page palette gives the roles theirs).
namespace color {
inline constexpr const char* ACCENT_LINE = "#58B7B4";
inline constexpr const char* ACCENT_TEXT = "#78C4C1";
inline constexpr const char* HIGHLIGHT = "#D4A24F";
inline constexpr const char* AXIS = "#456D76";
inline constexpr const char* MUTED = "#70868C";
inline constexpr const char* SOFT = "#2A4C55";
inline constexpr const char* TEXT = "#F3F6FA";
inline constexpr const char* TEXT_2 = "#B3BEC2";
inline constexpr const char* TEXT_3 = "#70868C";
} // namespace color

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool operator==(const Box&) const = default;
};

// One shot as the page reads it, in yards.
struct ShotPoint {
    size_t index = 0; // in the active session
    double carry = 0;
    double total = 0;
    double offline = 0;
    double apex = 0;
    // How far the side view draws it: its total when it has one, else its carry.
    double landing() const { return total > 0 ? total : carry; }
};
// The carry, total, offline and apex of a shot view; a missing apex is estimated from the
// carry. Non-numbers and infinities read as missing, absurd sizes are held to a million yards.
ShotPoint point_of(const Json& view, size_t index);

// The series a stored shot belongs to: its club (the club the next shot gets when it has
// none), and with the split on its ball or "no ball".
std::string series_name(const Json& stored, const std::string& current_club, bool split_by_ball);

struct Series {
    std::string name;
    std::string colour{}; // dots, ellipse and, when split, the label
    std::vector<size_t> points{};
    double mean_carry = 0, mean_offline = 0;
    double sd_carry = 0, sd_offline = 0; // population deviations
    double min_carry = 0, max_carry = 0;
};

struct Model {
    std::vector<ShotPoint> points; // the shots that take part, in session order
    std::vector<Series> series;    // in order of first appearance
    std::vector<size_t> by_carry;  // series, highest average carry first
    std::vector<int> point_at;     // session index to its place in points, or -1
    double largest_landing = 0, largest_apex = 0;
    double lowest_carry = 0, highest_carry = 0;
    bool split = false;
    bool empty() const { return points.empty(); }
};

// Reads the active session: shots that are not excluded and carried, grouped into series.
// With the split on, series are coloured by club and ball; otherwise the longest series is
// drawn in the accent and the rest muted.
Model build_model(DisplayShots& shots, const Json& stored, const std::string& current_club,
                  bool split_by_ball, const std::vector<std::string>& balls);

// Where the page's parts go.
struct Regions {
    std::optional<Box> trajectory;
    std::optional<Box> landing;
    Box main;    // the whole left area both plots share
    Box gapping; // the right column
    std::optional<double> split_y;
    double divider_x = 0;
};
inline constexpr double CONTENT_TOP = 105;
Regions page_regions(double offset_x, double avail_w, double h, DispersionView view);

// The tabs, left to right, and the split toggle's rectangle for a label width.
struct Tab {
    DispersionView view;
    const char* label;
    Rect rect;
};
std::array<Tab, 3> tab_rects(double offset_x);
Rect split_toggle_rect(double offset_x, double avail_w, double label_w);
std::string split_toggle_label(bool on);

struct TrajectoryScale {
    Box plot;
    double distance = 1; // yards across the plot
    double height = 1;   // yards up it
    Point at(double yards, double up) const;
};
TrajectoryScale trajectory_scale(const Box& panel, const Model& model);
inline constexpr int FLIGHT_POINTS = 41;
std::array<Point, FLIGHT_POINTS> flight_points(const TrajectoryScale& scale, const ShotPoint& shot);

struct LandingScale {
    Box plot;
    double carry_low = 0, carry_high = 1;
    double lateral = 4; // yards from the centre line to either side of the plot
    double x(double offline) const;
    double y(double carry) const;
};
LandingScale landing_scale(const Box& panel, const Model& model);
// The series' spread ellipse (2.15 deviations, never below 1.4 yards of carry and 1.1 of
// offline) as its bounding box.
Rect series_ellipse(const LandingScale& scale, const Series& series);

// A series label in the landing plot: bottom-left anchored at its place.
struct Label {
    size_t series = 0;
    std::string text;
    Rect box;
    bool shown = false;
};
struct Measure {
    std::function<double(std::string_view)> width;
    std::function<std::string(std::string_view, double)> fit; // cut with "…" to a width
    double line_height = 12;
};
// Each label starts beside its ellipse's top-right corner and stays inside the plot; one that
// would meet a label placed before it moves to the nearest free place, and one with no free
// place within 24 pixels of its ellipse is not shown.
std::vector<Label> place_labels(const LandingScale& scale, const Model& model, const Measure& measure);

// The gapping column's cards: the first seven series by carry that fit above the column's
// bottom, with the gap to the card above and the detail line.
struct Card {
    size_t series = 0;
    double y = 0; // the card's top
    std::string gap;
    std::string detail;
};
inline constexpr double CARD_H = 82;
std::vector<Card> gapping_cards(const Box& column, const Model& model);
std::string card_detail(const Series& series);

} // namespace twk::ui::dispersion
