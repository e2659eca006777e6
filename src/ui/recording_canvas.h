#pragma once

#include "ui/canvas.h"

#include <string>
#include <vector>

namespace twk::ui {

// Keeps every drawing call so tests can ask what was drawn where.
class RecordingCanvas : public Canvas {
public:
    struct Call {
        std::string kind; // "rectangle", "line", "polygon", "oval", "arc", "text" or "image"
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // box; for texts x1, y1 is the anchor point
        std::vector<Point> points;             // lines and polygons
        std::string fill;                      // text colour for texts, stroke colour for lines
        std::string outline;
        double width = 1.0;
        std::vector<double> dash;
        Arrow arrow = Arrow::none;
        ArrowShape arrow_shape;
        bool smooth = false;
        Stipple stipple = Stipple::none;
        double start = 0, extent = 0;
        ArcStyle arc_style = ArcStyle::arc;
        std::string text;
        Font font;
        Anchor anchor = Anchor::center;
        int image_width = 0, image_height = 0;

        bool contains(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    };

    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // The first text call with exactly this text, or nullptr.
    const Call* find_text(std::string_view text) const;
    // Every text call, in drawing order.
    std::vector<const Call*> texts() const;
    // The last filled rectangle drawn that covers the point, or nullptr: what is visible there.
    const Call* top_rectangle_at(double x, double y) const;

protected:
    void draw_rectangle(double x1, double y1, double x2, double y2, const Shape& shape) override;
    void draw_line(std::span<const Point> points, const Stroke& stroke) override;
    void draw_polygon(std::span<const Point> points, const Shape& shape) override;
    void draw_oval(double x1, double y1, double x2, double y2, const Shape& shape) override;
    void draw_arc(double x1, double y1, double x2, double y2, double start_deg, double extent_deg,
                  ArcStyle style, const Shape& shape) override;
    void draw_text(double x, double y, std::string_view text, const Font& font, const std::string& color,
                   Anchor anchor) override;
    void draw_image(double x, double y, const Bitmap& image, Anchor anchor) override;
    // An estimate close to a proportional font: tests check layout, not glyphs.
    double measure_text(std::string_view text, const Font& font) override;

private:
    int width_;
    int height_;
    std::vector<Call> calls_;

    Call& shape_call(const char* kind, double x1, double y1, double x2, double y2, const Shape& shape);
};

} // namespace twk::ui
