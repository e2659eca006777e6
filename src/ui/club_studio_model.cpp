/*
 * Computes the layout numbers and reading texts the club studio page draws from: a rotation
 * helper, toolbar and four-quadrant geometry scaled from the available size, display strings and
 * colour roles for shot values, and clamps that keep damaged numbers drawable. ClubPaletteScope
 * swaps the club palette's colours into the theme for as long as it lives, then restores or erases
 * each role, so it has to outlive every theme lookup of a draw.
 */
#include "core/text.h"
#include "ui/club_studio_page.h"
#include "ui/number_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk::ui {

// Turns (x, y) about (cx, cy) by angle_deg; with y growing downward a positive angle turns
// clockwise on screen: (0, -10) about the origin by 90 gives (10, 0).
Point rotate_point(double x, double y, double cx, double cy, double angle_deg) {
    const double a = angle_deg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return Point{c * (x - cx) - s * (y - cy) + cx, s * (x - cx) + c * (y - cy) + cy};
}

namespace studio {

ClubPaletteScope::ClubPaletteScope() {
    for (size_t i = 0; i < CLUB_PALETTE.size(); ++i) {
        const theme::Role role = CLUB_PALETTE[i].role;
        // Records whether the role had a colour at all, so the destructor can erase a role the
        // palette added instead of leaving the palette's colour behind.
        saved_[i] = {role, theme::has(role) ? std::optional(theme::color(role)) : std::nullopt};
        theme::set(role, CLUB_PALETTE[i].value);
    }
}

ClubPaletteScope::~ClubPaletteScope() {
    for (const auto& [role, value] : saved_) {
        if (value)
            theme::set(role, *value);
        else
            theme::erase(role);
    }
}

double Toolbar::column_x(int i) const {
    // Columns are sixths of avail_w, each term cut to whole pixels: offset 0, width 1200, t 1 puts
    // column 2 at 400 + 18 = 418. Column 6 is asked for only as the right end of column 5's room.
    return static_cast<int>(offset_x + i * avail_w / 6) + static_cast<int>(18 * t);
}

Toolbar toolbar_geometry(double offset_x, double avail_w) {
    Toolbar bar;
    // t grows with width, 1 at 1200 px and held between 0.9 and 2: 600 px still gives 0.9, 3000 px
    // gives 2.
    bar.t = std::min(2.0, std::max(0.9, avail_w / 1200));
    // Rows are measured from y 52; at t 1 labels sit at 66, values at 91 and the bar ends at 108.
    bar.bottom = 52 + static_cast<int>(56 * bar.t);
    bar.label_y = 52 + static_cast<int>(14 * bar.t);
    bar.value_y = 52 + static_cast<int>(39 * bar.t);
    bar.label_pt = std::max(7, static_cast<int>(8 * bar.t));
    bar.value_pt = std::max(10, static_cast<int>(13 * bar.t));
    bar.offset_x = offset_x;
    bar.avail_w = avail_w;
    return bar;
}

std::string offline_text(double offline) {
    // A non-finite offline shows a dash instead of a number.
    if (!std::isfinite(offline)) return "\u2014 YDS";
    // Within a tenth of a yard reads as straight; otherwise the size and a side, negative meaning
    // left: -3.5 gives "3.5 L YDS".
    if (std::abs(offline) <= 0.1) return "0.0 STRAIGHT";
    return fixed(std::abs(offline), 1) + (offline < 0 ? " L" : " R") + " YDS";
}

theme::Role offline_role(double offline) {
    const double size = std::abs(offline);
    // Up to 4 yards either side stays plain text, up to 12 warns, beyond that is danger; NaN and
    // infinities stay plain.
    if (!std::isfinite(offline) || size <= 4) return theme::Role::TEXT;
    return size <= 12 ? theme::Role::WARN : theme::Role::DANGER;
}

std::array<ToolbarCell, 6> toolbar_cells(const ShotValues& v, bool smash_clamped) {
    // A club speed the device derived from a clamped impact model says nothing about the strike.
    const theme::Role speed = smash_clamped ? theme::Role::MUTED : theme::Role::TEXT_2;
    // Cell order is column order in the toolbar, left to right.
    return {{
        {"BALL SPEED", fixed(v.ball_speed, 1) + " MPH", theme::Role::TEXT},
        {"CLUB SPEED", smash_clamped ? "-- MPH" : fixed(v.club_speed, 1) + " MPH", speed},
        {"SMASH", smash_clamped ? "--" : fixed(v.smash, 2), speed},
        {"CARRY", fixed(v.carry, 1) + " YDS", theme::Role::ACCENT_TEXT},
        {"TOTAL", fixed(v.total, 1) + " YDS", theme::Role::TEXT},
        {"OFFLINE", offline_text(v.offline), offline_role(v.offline)},
    }};
}

Geometry geometry(double offset_x, double avail_w, double h, int top_bar_h) {
    Geometry g;
    g.offset_x = offset_x;
    g.avail_w = avail_w;
    g.h = h;
    g.top_bar_h = top_bar_h;
    // The quadrants share the height below the top bar less a 10 px bottom margin: h 800, bar 108
    // gives avail_h 682 and quad_h 341.
    g.avail_h = static_cast<int>(h) - top_bar_h - 10;
    g.quad_w = static_cast<int>(avail_w) / 2;
    g.quad_h = g.avail_h / 2;
    g.mid_x = offset_x + g.quad_w;
    g.mid_y = top_bar_h + g.quad_h;
    // s scales drawings by whichever quadrant side is tighter against a 380 by 230 reference, held
    // to 0.85 to 2.5; f, for text, is s capped at 1.85. A 600 by 341 quadrant gives min(1.58,
    // 1.48) = 1.48.
    g.s = std::min(2.5, std::max(0.85, std::min(g.quad_w / 380.0, g.quad_h / 230.0)));
    g.f = std::min(1.85, std::max(0.85, g.s));
    g.caption_pt = std::max(7, static_cast<int>(8 * g.f));
    g.value_pt = std::max(9, static_cast<int>(12 * g.f));
    const int gutter = static_cast<int>(18 * g.f);
    // gl to gr bounds the left column's contents and gl3 to gr3 the right column's, each inset by
    // the gutter from the quadrant edges.
    g.gl = offset_x + gutter;
    g.gr = g.mid_x - gutter;
    g.gl3 = g.mid_x + gutter;
    g.gr3 = offset_x + avail_w - gutter;
    // q1, q2 and q3 are the centres of the top-left, bottom-left and top-right quadrants.
    g.q1 = {offset_x + g.quad_w / 2, static_cast<double>(top_bar_h + g.quad_h / 2)};
    g.q2 = {offset_x + g.quad_w / 2, g.mid_y + g.quad_h / 2};
    g.q3 = {offset_x + 3 * g.quad_w / 2, static_cast<double>(top_bar_h + g.quad_h / 2)};
    g.ground_y = g.q2.y + 36 * g.s;
    return g;
}

bool in_to_out(double path, bool left_handed) {
    // A positive path is in-to-out for a right-handed golfer and a negative one for a left-handed
    // golfer; zero is out-to-in either way.
    return left_handed ? path < 0 : path > 0;
}

std::string takeaway(const ShotValues& v, bool left_handed) {
    // With only one of the two unknown, its half of the sentence says it was not reported.
    if (!v.club_path_known && !v.face_to_path_known) return "Club delivery not reported by this source";
    std::string path;
    // A path within 0.7 degrees either way reads neutral, a face within 0.6 of the path square.
    if (!v.club_path_known)
        path = "Path not reported";
    else if (std::abs(v.club_path) <= 0.7)
        path = "Neutral path";
    else
        path = in_to_out(v.club_path, left_handed) ? "In-to-out delivery" : "Out-to-in delivery";
    std::string face;
    if (!v.face_to_path_known)
        face = "face not reported";
    else if (std::abs(v.face_to_path) <= 0.6)
        face = "face nearly square to path";
    else
        face = v.face_to_path > 0 ? "face open to path" : "face closed to path";
    // E.g. right-handed, path 2.1 and face -1.0 give "In-to-out delivery · face closed to path".
    return path + " \u00b7 " + face;
}

std::string path_reading(double path, bool known, bool left_handed) {
    if (!known) return "not measured";
    return fixed(std::abs(path), 1) + "\u00b0 " + (in_to_out(path, left_handed) ? "in-to-out" : "out-to-in");
}

std::string face_reading(double angle, bool known) {
    if (!known) return "not measured";
    // Positive is open; zero, not being positive, reads closed.
    return fixed(std::abs(angle), 1) + "\u00b0 " + (angle > 0 ? "open" : "closed");
}

std::string spin_axis_reading(double axis) {
    return fixed(std::abs(axis), 1) + "\u00b0 " + (axis > 0 ? "right" : "left");
}

std::string degrees_text(double value) {
    return fixed(value, 1) + "\u00b0";
}

std::string whole(double value, bool truncate) {
    if (!std::isfinite(value)) return "\u2014";
    // Truncation goes toward zero: -2.7 gives -2, not -3.
    const double number = truncate ? std::trunc(value) : value;
    // "-0" would read as a direction the number does not have.
    return format_number("%.0f", number == 0 ? 0.0 : number);
}

std::string total_and_backspin(double total, double back) {
    // Both numbers are truncated: 3124.9 and 2987.6 give "3124 / 2987 rpm".
    return whole(total, true) + " / " + whole(back, true) + " rpm";
}

std::vector<Reading> launch_readings(const ShotValues& v) {
    std::vector<Reading> readings;
    // A loft or attack within 0.05 degrees of zero counts as not given and is left out; an empty
    // list makes the launch panel show back spin in its place.
    if (std::abs(v.dynamic_loft) > 0.05) readings.push_back({"DYNAMIC LOFT", degrees_text(v.dynamic_loft)});
    if (std::abs(v.attack_angle) > 0.05) readings.push_back({"ATTACK ANGLE", degrees_text(v.attack_angle)});
    return readings;
}

int arc_height(double apex_yards, double s) {
    // The arc rises 16 px per yard times s, but never above 70 times s: apex 30 at s 1.5 wants
    // 720, so it is held to 105.
    const int cap = static_cast<int>(70 * s);
    // A damaged apex (text, NaN, 1e308, below the ground) must not overflow the arithmetic.
    const double apex = std::isfinite(apex_yards) ? std::clamp(apex_yards, 0.0, 1000.0) : 0.0;
    return std::min(cap, static_cast<int>(apex * 16 * s));
}

double drawable_angle(double degrees) {
    // fmod keeps the sign, so -370 gives -10; a non-finite angle becomes 0 so rotated points stay
    // finite.
    return std::isfinite(degrees) ? std::fmod(degrees, 360.0) : 0.0;
}

} // namespace studio

} // namespace twk::ui
