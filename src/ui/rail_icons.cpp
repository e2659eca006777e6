/*
 * Draws the navigation rail's small single-colour icons and a chevron from Canvas primitives only,
 * so any Canvas can render them. Each icon is laid out by hand in about a 20-pixel box around (cx,
 * cy), with outlines and no fills except small solid dots. The pen helper gives round-capped
 * strokes, 1.6 pixels wide unless a caller asks otherwise, and gear builds a toothed outline with
 * a hub.
 */
#include "ui/rail_icons.h"

#include "ui/fonts.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace twk::ui {

namespace {

// Round caps keep the ends of these short strokes from looking clipped at icon size.
Stroke pen(const std::string& color, double width = 1.6) {
    Stroke stroke;
    stroke.color = color;
    stroke.width = width;
    stroke.round_cap = true;
    return stroke;
}

void gear(Canvas& canvas, double cx, double cy, double radius, int teeth, const std::string& color) {
    std::vector<Point> outline;
    // Each tooth takes four vertices: two on the outer radius, then two at 0.74 of it, giving
    // flat-topped teeth. Six teeth give 24 vertices, 15 degrees apart.
    for (int i = 0; i < teeth * 4; ++i) {
        const double angle = 2 * std::numbers::pi * i / (teeth * 4.0);
        const double r = (i % 4 == 0 || i % 4 == 1) ? radius : radius * 0.74;
        outline.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    // Both the outline and the hub are outlines only, with an empty fill.
    canvas.polygon(outline, Shape{"", color, 1.4});
    canvas.oval(cx - radius * 0.3, cy - radius * 0.3, cx + radius * 0.3, cy + radius * 0.3,
                Shape{"", color, 1.4});
}

} // namespace

void draw_chevron(Canvas& canvas, double cx, double cy, bool pointing_left, const std::string& color) {
    // For a left-pointing chevron dx is +3, so the two ends sit right of centre and the apex at cx
    // - 3.
    const double dx = pointing_left ? 3.0 : -3.0;
    const Point strokes[] = {{cx + dx, cy - 6}, {cx - dx, cy}, {cx + dx, cy + 6}};
    Stroke stroke = pen(color, 2.0);
    // The three points make the two strokes of the chevron as one polyline.
    canvas.line(strokes, stroke);
}

void draw_rail_icon(Canvas& canvas, View view, double cx, double cy, const std::string& color) {
    const Stroke line = pen(color);
    // A view with no case of its own falls through to default and gets a small circle.
    switch (view) {
    case View::overview: { // three stacked bars
        canvas.line(cx - 9, cy - 6, cx + 9, cy - 6, Stroke{color, 2.4, {}, Arrow::none, false, true});
        canvas.line(cx - 9, cy, cx + 4, cy, Stroke{color, 2.4, {}, Arrow::none, false, true});
        canvas.line(cx - 9, cy + 6, cx + 7, cy + 6, Stroke{color, 2.4, {}, Arrow::none, false, true});
        break;
    }
    case View::club_studio: { // front view of an iron face with its grooves
        const Point face[] = {{cx - 10, cy - 7}, {cx + 5, cy - 3}, {cx + 7, cy + 1},
                              {cx + 7, cy + 7},  {cx - 8, cy + 7}, {cx - 11, cy + 3}};
        canvas.polygon(face, Shape{"", color, 1.5, {}, Stipple::none, true});
        canvas.line(cx + 6, cy - 2, cx + 10, cy - 10, line);
        // Three short grooves, 3 pixels apart, across the club face.
        for (double gy : {cy - 1.0, cy + 2.0, cy + 5.0})
            canvas.line(cx - 7, gy, cx + 3, gy, pen(color, 1.0));
        break;
    }
    case View::shot_table: { // grid
        canvas.rectangle(cx - 9, cy - 8, cx + 9, cy + 8, Shape{"", color, 1.5});
        canvas.line(cx - 9, cy - 3, cx + 9, cy - 3, pen(color, 1.2));
        canvas.line(cx - 9, cy + 2.5, cx + 9, cy + 2.5, pen(color, 1.2));
        canvas.line(cx - 3, cy - 8, cx - 3, cy + 8, pen(color, 1.2));
        canvas.line(cx + 3, cy - 8, cx + 3, cy + 8, pen(color, 1.2));
        break;
    }
    case View::big_numbers: // the numbers page
        canvas.text(cx, cy, "123", Font{ui_font(), 10, true}, color);
        break;
    case View::range: { // a hill line over a ground line
        const Point hill[] = {
            {cx - 10, cy + 4}, {cx - 4, cy - 6}, {cx + 2, cy + 1}, {cx + 6, cy - 3}, {cx + 10, cy + 4}};
        // Copies the standard pen and turns on smoothing, so the hill is drawn as a curve and not
        // as straight segments.
        Stroke curve = line;
        curve.smooth = true;
        canvas.line(hill, curve);
        canvas.line(cx - 11, cy + 7, cx + 11, cy + 7, line);
        break;
    }
    case View::dispersion: { // scattered dots about a vertical guide
        // A dashed vertical guide, 2 pixels on and 2 off.
        canvas.line(cx, cy - 10, cx, cy + 10, Stroke{color, 1.0, {2, 2}, Arrow::none, false, false});
        // Offsets from the centre; each becomes a filled circle 3.6 pixels across with no outline.
        const Point dots[] = {{-6, -5}, {4, -7}, {-3, 1}, {6, 2}, {-7, 6}, {2, 7}, {1, -2}};
        for (const Point& d : dots) {
            canvas.oval(cx + d.x - 1.8, cy + d.y - 1.8, cx + d.x + 1.8, cy + d.y + 1.8, Shape{color, "", 0});
        }
        break;
    }
    case View::my_bag: { // a bag with two club shafts
        canvas.line(cx - 3, cy - 3, cx - 6, cy - 11, line);
        canvas.line(cx + 2, cy - 3, cx + 5, cy - 11, line);
        canvas.line(cx - 8, cy - 11, cx - 5, cy - 11, pen(color, 2.2));
        canvas.line(cx + 4, cy - 11, cx + 7, cy - 11, pen(color, 2.2));
        const Point bag[] = {{cx - 6, cy - 3}, {cx + 6, cy - 3}, {cx + 5, cy + 10}, {cx - 5, cy + 10}};
        canvas.polygon(bag, Shape{"", color, 1.5});
        canvas.line(cx - 5, cy + 2, cx + 5, cy + 2, pen(color, 1.0));
        break;
    }
    case View::fitting: { // three sliders
        // The knob's horizontal offset on each slider; the sliders sit at cy - 6, cy and cy + 6.
        const double knobs[] = {3, -4, 1};
        for (int i = 0; i < 3; ++i) {
            const double y = cy - 6 + 6 * i;
            canvas.line(cx - 10, y, cx + 10, y, pen(color, 1.3));
            canvas.oval(cx + knobs[i] - 2.6, y - 2.6, cx + knobs[i] + 2.6, y + 2.6, Shape{color, "", 0});
        }
        break;
    }
    case View::swing_lab: { // a pressure trace
        const Point trace[] = {{cx - 11, cy + 2}, {cx - 7, cy + 2}, {cx - 4, cy - 7}, {cx - 1, cy + 8},
                               {cx + 3, cy - 3},  {cx + 6, cy + 2}, {cx + 11, cy + 2}};
        canvas.line(trace, line);
        break;
    }
    case View::index: { // a scorecard
        canvas.rectangle(cx - 8, cy - 10, cx + 8, cy + 10, Shape{"", color, 1.5});
        canvas.line(cx - 5, cy - 5, cx + 5, cy - 5, pen(color, 1.2));
        canvas.line(cx - 5, cy - 1, cx + 5, cy - 1, pen(color, 1.2));
        canvas.line(cx - 5, cy + 3, cx + 1, cy + 3, pen(color, 1.2));
        canvas.oval(cx + 2, cy + 4, cx + 6, cy + 8, Shape{color, "", 0});
        break;
    }
    case View::setup: // two gears
        // A larger six-tooth gear up and left, and a smaller five-tooth one down and right.
        gear(canvas, cx - 3, cy - 2, 7.5, 6, color);
        gear(canvas, cx + 6, cy + 6, 4.5, 5, color);
        break;
    default:
        canvas.oval(cx - 4, cy - 4, cx + 4, cy + 4, Shape{"", color, 1.5});
        break;
    }
}

} // namespace twk::ui
