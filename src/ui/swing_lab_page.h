#pragma once

#include "core/json.h"
#include "ui/canvas.h"
#include "ui/hit_rects.h"
#include "ui/pages.h"
#include "ui/text_measure.h"
#include "ui/theme.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twk::ui {

// What the balance boards measure: live numbers, the centre-of-pressure trail, both feet, and
// the swing's weight transfer and force, from the live stream or a shot's stored trace.
Page swing_lab_page();

// Rectangles of the page's three controls, recorded at each draw.
struct SwingLabHits {
    std::optional<Rect> demo;
    std::optional<Rect> hardware;
    std::optional<Rect> tare;
};

} // namespace twk::ui

// The swing lab worked out from one frame and the trail before anything is drawn: the texts of
// the metric strip, where every panel sits, the trail's points, both feet with their spots and
// the two timelines. A pure function of its inputs, so tests read it without drawing.
namespace twk::ui::swing_lab {

inline constexpr const char* NO_SWING = "No swing captured yet";
inline constexpr const char* NO_BOARD = "No board connected";
inline constexpr const char* DEMO_OFF_LABEL = "\u25b6 Demo Swing";
inline constexpr const char* DEMO_ON_LABEL = "\u25a0 Stop Demo";
inline constexpr const char* HARDWARE_LABEL = "\u2699 Hardware";
inline constexpr const char* TARE_LABEL = "\u2696 Tare Zero";
inline constexpr const char* DEMO_ON_NOTICE = "\u2713 Demo Swing: ON";
inline constexpr const char* DEMO_OFF_NOTICE = "\u2713 Demo Swing: OFF";
inline constexpr const char* TARED_NOTICE = "\u2713 Baseline Zeroed (Tared)";
// How many of the newest trail frames the trail and the timelines draw.
inline constexpr size_t DRAWN_FRAMES = 120;

// What the page is drawn from. Frames are read defensively: anything that is not an object,
// a value that is missing, not a number or absurd, reads as missing.
struct Inputs {
    const Json* frame = nullptr;             // the frame of the strip and the feet; null: not live
    std::span<const Json* const> trail = {}; // the display trail, oldest first
    bool left_handed = false;
    bool demo_on = false;
};

// Where the page draws: its left edge, its width and the window's height.
struct Geometry {
    double offset_x = 0;
    double avail_w = 0;
    double h = 0;
    bool operator==(const Geometry&) const = default;
};

struct Cell {
    std::string label;
    std::string value;
    std::string unit;
    double x = 0;
    double room = 0; // width the value and its unit may take
    double value_size = 20;
};

struct Control {
    Rect rect;
    std::string label;
    bool on = false; // drawn lit, its label bold
};

// Consecutive trail segments of one colour, drawn as one line.
struct TrailRun {
    std::vector<Point> points;
    theme::Role role = theme::Role::ACCENT_TEXT;
};

struct CopPanel {
    Rect panel;
    Rect area; // below the title
    Point centre;
    double radius = 0;
    double scale = 0; // pixels per millimetre
    std::vector<TrailRun> trail;
    Point current;
    std::string current_label;
};

struct Spot {
    Point at;
    double load_kg = 0;
    double radius = 0;
    theme::Role role = theme::Role::ACCENT_DEEP;
    std::string label;
};

struct Foot {
    Rect box;
    std::string caption;
    std::array<Point, 10> outline{};
    std::array<Spot, 4> spots{};
    std::string total;
};

struct FeetPanel {
    Rect panel;
    std::array<Foot, 2> feet{}; // left foot first
    std::string lead_value;     // "62%" or "--"
    std::string trail_value;
    double shares_y = 0; // the line under the pictures
    Rect split_bar;
    std::optional<double> lead_fraction; // how much of the bar is filled; none: empty
    std::string split_lead;              // "62% lead"
    std::string split_trail;             // "38% trail"
};

struct Band {
    double x1 = 0, x2 = 0;
    std::string name;
    bool shaded = false;
};

struct GridLine {
    double y = 0;
    std::string label;
};

struct Series {
    std::string legend;
    theme::Role role = theme::Role::ACCENT_LINE;
    std::vector<Point> points;
};

struct Timeline {
    Rect panel;
    std::string title;
    std::string tag;
    Rect graph;
    bool empty = true; // fewer than two frames: only NO_SWING
    std::vector<Band> bands;
    std::vector<GridLine> grid;
    std::vector<Series> series;
    std::optional<double> impact_x;
    double scale_top = 1.0; // what the top of the graph stands for
};

struct Model {
    bool live = false;
    std::array<Cell, 6> strip{};
    double strip_top = 0;
    double strip_line_y = 0;
    std::optional<double> lead_share;
    std::optional<double> trail_share;
    std::array<Control, 3> controls{}; // demo, hardware, tare
    CopPanel cop;
    FeetPanel feet;
    Timeline weight;
    Timeline force;
};

Model build_model(const Inputs& inputs, const Geometry& geometry);

// What of the two top panels stays put while the window keeps its size and colours (their
// fills, the rings and axes of the trail, the foot boxes and outlines), painted once into
// pictures: drawn afresh on every 33 ms frame they cost more than all the rest of the page.
struct Backdrop {
    std::optional<Geometry> geometry;
    std::vector<std::string> colours;
    Image cop;
    Image feet;
    unsigned long long painted = 0;
};

// Paints the model; texts that do not fit their room are fitted or left out.
void draw(Canvas& canvas, TextMeasure& measure, Backdrop& backdrop, const Model& model,
          const Geometry& geometry);

// A phase as the page writes it: every word capitalised, the rest lower case
// ("follow-through" reads "Follow-Through").
std::string title_case(std::string_view text);

} // namespace twk::ui::swing_lab
