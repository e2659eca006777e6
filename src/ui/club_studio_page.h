#pragma once

#include "ui/pages.h"
#include "ui/shot_values.h"
#include "ui/theme.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twk::ui {

// The club studio: six numbers over four panels explaining how the club met the ball.
Page club_studio_page();

// The ribbon of six numbers, drawn with or without a shot.
void draw_top_metric_toolbar(PageContext& page);
// The four panels for the current shot: path and face from above, launch and loft from the
// side, the spin axis on a ball and the strike on the club face.
void draw_4_quadrant_studio(PageContext& page);

// (x, y) turned about (cx, cy) by angle_deg; on the canvas, where y grows downwards, a
// positive angle turns clockwise.
Point rotate_point(double x, double y, double cx, double cy, double angle_deg);

// What the studio shows, worked out without drawing.
namespace studio {

// The studio's own colours: while it draws, the theme's roles take these values.
struct ClubRole {
    theme::Role role;
    const char* value;
};
inline constexpr std::array<ClubRole, 14> CLUB_PALETTE = {{
    {theme::Role::BG, "#091B24"},
    {theme::Role::SURFACE, "#0E2631"},
    {theme::Role::SURFACE_2, "#17343F"},
    {theme::Role::HAIRLINE, "#35515B"},
    {theme::Role::TEXT, "#F0F2EF"},
    {theme::Role::TEXT_2, "#B5C1C5"},
    {theme::Role::TEXT_3, "#7B929A"},
    {theme::Role::ACCENT_DEEP, "#3A2B19"},
    {theme::Role::ACCENT, "#D4A24F"},
    {theme::Role::ACCENT_LINE, "#58B7B4"},
    {theme::Role::ACCENT_TEXT, "#E3BC70"},
    {theme::Role::WARN, "#D4A24F"},
    {theme::Role::GUIDE, "#496F78"},
    {theme::Role::MUTED, "#7B929A"},
}};
// The teal of the studio's reading lines: the delivery takeaway and the shot name.
inline constexpr const char* READING_TEAL = "#78C4C1";

// Gives the theme's roles the studio's colours until the scope ends, also when drawing fails.
class ClubPaletteScope {
public:
    ClubPaletteScope();
    ~ClubPaletteScope();
    ClubPaletteScope(const ClubPaletteScope&) = delete;
    ClubPaletteScope& operator=(const ClubPaletteScope&) = delete;

private:
    std::array<std::pair<theme::Role, std::optional<std::string>>, CLUB_PALETTE.size()> saved_;
};

// The toolbar's band and six columns for a page width.
struct Toolbar {
    double t = 0.9;  // its scale
    int bottom = 0;  // the band spans y 52 to here
    int label_y = 0; // centres of the label and value lines
    int value_y = 0;
    int label_pt = 7; // bold UI font sizes
    int value_pt = 10;
    double offset_x = 0;
    double avail_w = 0;
    // Where column i's texts start.
    double column_x(int i) const;
};
Toolbar toolbar_geometry(double offset_x, double avail_w);

struct ToolbarCell {
    std::string label;
    std::string value;
    theme::Role colour;
};
std::array<ToolbarCell, 6> toolbar_cells(const ShotValues& values, bool smash_clamped);

// "6.3 L YDS", "0.0 STRAIGHT" within 0.1 yards of the target line.
std::string offline_text(double offline);
// Plain up to 4 yards off line, a warning up to 12, danger beyond.
theme::Role offline_role(double offline);

// The studio's frame and the scale its drawings and texts take.
struct Geometry {
    double offset_x = 0, avail_w = 0, h = 0;
    int top_bar_h = 0;
    int avail_h = 0, quad_w = 0, quad_h = 0;
    double mid_x = 0, mid_y = 0;
    double s = 0.85; // drawing scale
    double f = 0.85; // text scale
    int caption_pt = 7, value_pt = 9;
    double gl = 0, gr = 0, gl3 = 0, gr3 = 0; // gutters of the left and right halves
    Point q1, q2, q3;                        // centres of the path, launch and spin panels
    double ground_y = 0;                     // the launch panel's ground line
};
Geometry geometry(double offset_x, double avail_w, double h, int top_bar_h);

// In-to-out is a path to the right of the target line for a right-handed golfer, to the left
// for a left-handed one.
bool in_to_out(double path, bool left_handed);
// The delivery in words: "In-to-out delivery · face open to path" and the like.
std::string takeaway(const ShotValues& values, bool left_handed);
// Annotation values: "2.0° in-to-out", "1.4° open", "3.0° right", "not measured".
std::string path_reading(double path, bool known, bool left_handed);
std::string face_reading(double angle, bool known);
std::string spin_axis_reading(double axis);
// One decimal and a degree sign: "16.5°".
std::string degrees_text(double value);
// A whole number: rounded, or truncated toward zero; "—" when not finite.
std::string whole(double value, bool truncate = false);
// "6500 / 6300 rpm": both truncated toward zero.
std::string total_and_backspin(double total, double back);

// The launch panel's top-right reading: the dynamic loft and the attack angle, those the device
// measured (further than 0.05° from 0). Without either the panel shows the back spin there.
struct Reading {
    std::string caption;
    std::string value;
};
std::vector<Reading> launch_readings(const ShotValues& values);

// The flight arc's height over the ground line: the apex at 16 pixels a yard on the drawing's
// scale, capped at 70 of them.
int arc_height(double apex_yards, double s);

// An angle to turn a drawing by: within a turn, 0 when not finite.
double drawable_angle(double degrees);

} // namespace studio

} // namespace twk::ui
