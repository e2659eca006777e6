#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twk::ui {

struct Font {
    std::string family;
    double size = 10.0; // points
    bool bold = false;
    bool operator==(const Font&) const = default;
};

// Which point of the text's (or image's) box sits at the given position.
enum class Anchor { center, n, ne, e, se, s, sw, w, nw };

struct Point {
    double x = 0.0;
    double y = 0.0;
};

enum class Arrow { none, first, last, both };

// An arrowhead's outline in pixels: from its tip back to the neck where the line meets it, from
// the tip back to its barbs, and how far the barbs reach beyond the edge of the line.
struct ArrowShape {
    double neck = 8.0;
    double barbs = 10.0;
    double spread = 3.0;
    bool operator==(const ArrowShape&) const = default;
};

// Partial fills, as a fraction of the pixels painted.
enum class Stipple { none, gray75, gray50, gray25, gray12 };

enum class ArcStyle { pieslice, chord, arc };

// How a line is drawn. Dash lengths are in pixels (on, off, on, ...); smooth draws a curve
// through the midpoints of the polyline's segments, touching its first and last points.
struct Stroke {
    std::string color;
    double width = 1.0;
    std::vector<double> dash;
    Arrow arrow = Arrow::none;
    bool smooth = false;
    bool round_cap = false;
    ArrowShape arrow_shape;

    Stroke(std::string color_ = "", double width_ = 1.0, std::vector<double> dash_ = {},
           Arrow arrow_ = Arrow::none, bool smooth_ = false, bool round_cap_ = false)
        : color(std::move(color_)), width(width_), dash(std::move(dash_)), arrow(arrow_), smooth(smooth_),
          round_cap(round_cap_) {}
};

// How a closed shape is drawn: an empty fill or outline draws nothing of that part.
struct Shape {
    std::string fill;
    std::string outline;
    double width = 1.0;
    std::vector<double> dash;
    Stipple stipple = Stipple::none;
    bool smooth = false;

    Shape(std::string fill_ = "", std::string outline_ = "", double width_ = 1.0,
          std::vector<double> dash_ = {}, Stipple stipple_ = Stipple::none, bool smooth_ = false)
        : fill(std::move(fill_)), outline(std::move(outline_)), width(width_), dash(std::move(dash_)),
          stipple(stipple_), smooth(smooth_) {}
};

// Pixels as 0xAARRGGBB words, row by row. Straight alpha while images are built and scaled;
// a drawable image is premultiplied once, so painting it is a plain blend.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool premultiplied = false;
    bool opaque = false; // every pixel's alpha is 255: painting it is a plain copy

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    std::uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool empty() const { return width <= 0 || height <= 0; }
};
using Image = std::shared_ptr<const Bitmap>;

// A colour text: "#RRGGBB", "#RRGGBBAA" (alpha last) or "white"/"black"; nothing when the text
// is none of these. The result is 0xAARRGGBB.
std::optional<std::uint32_t> parse_color(std::string_view color);

// How every console line about a part of the screen that failed to draw begins. Drawing goes
// on past such a failure, so this line is the one trace of it.
inline constexpr std::string_view DRAWING_ERROR = "[!] Could not draw";

// Everything the interface draws goes through this: one implementation paints with Qt, one
// records the calls for tests, and the page palette sits in front of either. Coordinates are
// canvas pixels; a colour that is empty (or unreadable) draws nothing.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;

    void rectangle(double x1, double y1, double x2, double y2, const std::string& fill,
                   const std::string& outline = "", double line_width = 1.0) {
        draw_rectangle(x1, y1, x2, y2, Shape(fill, outline, line_width));
    }
    void rectangle(double x1, double y1, double x2, double y2, const Shape& shape) {
        draw_rectangle(x1, y1, x2, y2, shape);
    }
    void line(std::span<const Point> points, const Stroke& stroke) { draw_line(points, stroke); }
    void line(double x1, double y1, double x2, double y2, const std::string& color, double width = 1.0) {
        const Point points[] = {{x1, y1}, {x2, y2}};
        draw_line(points, Stroke(color, width));
    }
    void line(double x1, double y1, double x2, double y2, const Stroke& stroke) {
        const Point points[] = {{x1, y1}, {x2, y2}};
        draw_line(points, stroke);
    }
    void polygon(std::span<const Point> points, const Shape& shape) { draw_polygon(points, shape); }
    void oval(double x1, double y1, double x2, double y2, const Shape& shape) {
        draw_oval(x1, y1, x2, y2, shape);
    }
    // Angles in degrees, counter-clockwise from three o'clock.
    void arc(double x1, double y1, double x2, double y2, double start_deg, double extent_deg, ArcStyle style,
             const Shape& shape) {
        draw_arc(x1, y1, x2, y2, start_deg, extent_deg, style, shape);
    }
    void text(double x, double y, std::string_view text, const Font& font, const std::string& color,
              Anchor anchor = Anchor::center) {
        draw_text(x, y, text, font, color, anchor);
    }
    void image(double x, double y, const Image& image, Anchor anchor = Anchor::center) {
        if (image && !image->empty()) draw_image(x, y, *image, anchor);
    }
    // The rendered width in pixels; callers that measure often go through TextMeasure.
    double text_width(std::string_view text, const Font& font) { return measure_text(text, font); }
    // The height of one line of text in that font (the box an anchored text is placed by).
    double line_height(const Font& font) { return measure_line_height(font); }

protected:
    friend class PaletteCanvas;
    virtual void draw_rectangle(double x1, double y1, double x2, double y2, const Shape& shape) = 0;
    virtual void draw_line(std::span<const Point> points, const Stroke& stroke) = 0;
    virtual void draw_polygon(std::span<const Point> points, const Shape& shape) = 0;
    virtual void draw_oval(double x1, double y1, double x2, double y2, const Shape& shape) = 0;
    virtual void draw_arc(double x1, double y1, double x2, double y2, double start_deg, double extent_deg,
                          ArcStyle style, const Shape& shape) = 0;
    virtual void draw_text(double x, double y, std::string_view text, const Font& font,
                           const std::string& color, Anchor anchor) = 0;
    virtual void draw_image(double x, double y, const Bitmap& image, Anchor anchor) = 0;
    virtual double measure_text(std::string_view text, const Font& font) = 0;
    // Without font metrics: the usual ascent plus descent of a sans-serif face.
    virtual double measure_line_height(const Font& font) { return 1.21 * font.size * 96.0 / 72.0; }
};

// Number of characters (code points) of a UTF-8 text.
size_t character_count(std::string_view text);

// The top-left corner of a box of the given size placed at (x, y) by its anchor.
Point anchored_top_left(double x, double y, double width, double height, Anchor anchor);

} // namespace twk::ui
