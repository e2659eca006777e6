#pragma once

#include "analytics/club_stats.h"
#include "ui/canvas.h"
#include "ui/hit_rects.h"
#include "ui/pages.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk {
class ClubStatistics;
}

namespace twk::ui {

class DisplayShots;

// The club-fitting comparison: up to three clubs of the active session side by side.
Page fitting_page();
void draw_fitting_viewport(PageContext& page);

namespace fitting {

enum class FittingView { split, topdown, side };

} // namespace fitting

// The page's view and which club the others are measured against. Neither is saved.
struct FittingState {
    fitting::FittingView fitting_submode = fitting::FittingView::split;
    // Absent until the page first draws; a club that has left the session is replaced then.
    std::optional<std::string> fitting_baseline_club;
};

// A shot dot where the last redraw put it, with the shot's position in the active session.
struct ShotDotHit {
    double x = 0, y = 0;
    size_t position = 0;
};

// What the page registered on its last redraw.
struct FittingHits {
    std::vector<HitItem<fitting::FittingView>> view_tabs;
    std::vector<HitItem<std::string>> club_chips;      // payload: the club
    std::vector<HitItem<std::string>> baseline_badges; // the "BASE" badge on the baseline's chip
    // Shared with the page's cached plan, so registering thousands of dots copies nothing.
    std::shared_ptr<const std::vector<ShotDotHit>> shot_dots;
    std::optional<Rect> new_club;
};

// "+ New Club", a tab, a chip (badge included), or the shot dot nearest the click when it lies
// within 10 pixels; true when the click was one of them.
bool handle_fitting_click(Shell& shell, double x, double y);

// What the page shows, worked out from the session before anything is drawn: the session's
// clubs with their statistics and landing dots, which of them are compared, the chart scales,
// where every part of the page goes, and where the charts' labels can stand without meeting
// each other or a line. Pure functions, so tests read them without drawing.
namespace fitting {

// One landing of a club's shot, in yards, aim-corrected.
struct ShotDot {
    size_t position = 0; // in the active session
    double carry = 0;
    double offline = 0;
};

struct Club {
    std::string name;
    std::string colour;
    size_t count = 0; // shots the golfer has not excluded
    std::optional<FittingStats> stats;
    std::vector<ShotDot> dots; // of a compared club: those shots that carried, in session order
};

struct Model {
    std::vector<Club> clubs; // the session's clubs in first-seen order, then the current club
    std::string baseline;
    std::vector<size_t> compared; // up to three clubs with statistics, the baseline first
    std::vector<size_t> ranked;   // the compared clubs, longest average carry first
    double carry_axis = 60;       // yards
    double height_axis = 10;      // yards
    size_t total_shots = 0;       // of the compared clubs
    const Club& club(size_t compared_index) const { return clubs[compared[compared_index]]; }
};

// The baseline the page keeps: the stored one while it is among the clubs, else the first club,
// else the current club.
std::string resolve_baseline(const std::vector<std::string>& clubs, const std::optional<std::string>& stored,
                             const std::string& current_club);

// Reads the active session (stored records, their aim-corrected views and the club statistics).
Model build_model(const Json& session_shots, DisplayShots& views, ClubStatistics& statistics,
                  const std::string& current_club, const std::optional<std::string>& baseline);

// 350 yards past 280 of maximum carry, else 1.3 times it (at least 60).
double carry_axis_for(double largest_max_carry);
// 1.45 times the highest average apex (feet, shown in yards), at least 10 yards.
double height_axis_for(double largest_avg_apex_ft);
// The first of 5, 10, 20, 25, 50 and 100 yards that cuts the axis into at most six parts.
double carry_guide_step(double carry_axis);
// 20 yards above 45 of height, 10 above 22, else 5.
double height_guide_step(double height_axis);

// The head-to-head rows.
struct MatrixRow {
    const char* label;
    bool muted = false;
    std::vector<std::string> values; // one per compared club
    std::string delta;               // "--", or the test club minus the baseline
    bool better = false;             // the delta points the row's better way
};
std::vector<MatrixRow> matrix_rows(const Model& model);
// "+8.5", "-120", "+1200": signed, one decimal below 1000.
std::string signed_delta(double d);

// The winner and the two lines under it (one line with a single club).
struct Recommendation {
    std::string winner;
    std::vector<std::string> lines;
    std::string footer;
};
std::optional<Recommendation> recommendation(const Model& model);

// How texts are measured: widths, fitting with "…", and line heights by font.
struct Measure {
    std::function<double(std::string_view, const Font&)> width;
    std::function<std::string(std::string_view, const Font&, double)> fit;
    std::function<double(const Font&)> line_height;
};

// A text in its place: its box is the one the painter gives it by its anchor.
struct PlacedText {
    std::string text;
    double x = 0, y = 0;
    Anchor anchor = Anchor::w;
    Font font;
    std::string colour;
    Rect box;
};

struct Tab {
    FittingView view;
    const char* label;
    Rect rect;
};

struct Chip {
    size_t club = 0; // in Model::clubs
    Rect rect;
    std::optional<Rect> badge;
};

// The bar: tabs, separator, the chips that fit before "+ New Club", and the button.
struct Bar {
    Rect bar;
    std::array<Tab, 3> tabs;
    double separator_x = 0;
    std::vector<Chip> chips;
    Rect new_club;
};
Bar bar_layout(double offset_x, double avail_w, const Model& model);
std::string chip_text(const Club& club);

// Where the page's parts go below the bar.
struct Regions {
    std::vector<Rect> cards; // one per compared club
    Rect matrix;
    Rect charts; // the left 63 % under the matrix
    std::optional<Rect> trajectory;
    std::optional<Rect> dispersion;
    Rect recommendation;
};
Regions page_regions(double offset_x, double avail_w, double h, FittingView view, size_t compared);

// The trajectory chart's plot: yards along, yards up.
struct TrajectoryScale {
    Rect box;
    double x0 = 0, width = 100, ground = 0, height = 30;
    double carry_axis = 60, height_axis = 10;
    double x(double yards) const { return x0 + yards / carry_axis * width; }
    double y(double up) const { return ground - up / height_axis * height; }
};
TrajectoryScale trajectory_scale(const Rect& box, const Model& model);

// The dispersion chart: the tee at the bottom centre, carry up, offline across.
struct DispersionScale {
    Rect box;
    double tee_x = 0, tee_y = 0, carry_px = 1, lateral_px = 1, carry_axis = 60;
    double x(double offline) const { return tee_x + offline * lateral_px; }
    double y(double carry) const { return tee_y - carry * carry_px; }
    // A point held inside the box by `margin` pixels.
    Point clamped(double offline, double carry, double margin) const;
};
DispersionScale dispersion_scale(const Rect& box, const Model& model);

// A club's curve, apex and landing in the trajectory chart.
struct Flight {
    size_t club = 0; // in Model::clubs
    std::vector<Point> curve;
    Point apex, landing;
};
// A club's mean, spread and cross in the dispersion chart.
struct Spread {
    size_t club = 0;
    Point mean;
    Rect inner, outer;
};

// Everything of the two charts for one size, view and session.
struct Charts {
    std::optional<TrajectoryScale> trajectory;
    std::optional<DispersionScale> dispersion;
    std::vector<Flight> flights;
    std::vector<Spread> spreads;
    std::vector<std::vector<Point>> guides;  // already broken around the texts
    std::vector<std::vector<Point>> dashed;  // the dispersion centre line, likewise
    std::vector<std::vector<Point>> ground;  // the trajectory's ground line
    std::vector<std::vector<Point>> crosses; // the means' crosses
    std::vector<PlacedText> texts;           // titles, axis labels, club labels, empty notes
    std::vector<ShotDotHit> dots;            // every dot where it is drawn, by session position
    std::vector<std::string> dot_colours;    // by dot
};
// Labels keep clear of each other, of the curves and crosses, and of the axis labels; a guide
// is broken where a text stands. A label with no free place near its club is left out.
Charts plan_charts(const Regions& regions, const Model& model, const Measure& measure);

// Paints what depends only on the session and the size: boxes, guides, curves, ellipses,
// crosses and dots. The page keeps it as one picture and draws the texts over it. `clip`, when
// given, is called with each chart's box before what belongs inside it is painted.
void paint_chart_layer(Canvas& canvas, const Model& model, const Charts& charts,
                       const std::function<void(const Rect&)>& clip = {});

} // namespace fitting

// The model and charts of the page's last redraw (nothing before the first): tests and
// benchmarks read them.
const fitting::Model* fitting_model(Shell& shell);
const fitting::Charts* fitting_charts(Shell& shell);
// How many times the charts' picture was painted since the start.
unsigned long long fitting_layers_painted(Shell& shell);

} // namespace twk::ui
