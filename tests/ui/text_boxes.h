#pragma once

#include "ui/canvas.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace twk::testing {

// Paints through the real painter and keeps the box of every text as the real fonts measure
// it, every line and the box of every oval, so tests can ask whether anything runs through a
// text or a text stays inside its badge.
class TextBoxes : public ui::Canvas {
public:
    struct Box {
        std::string text;
        double x1, y1, x2, y2;
    };
    struct Line {
        std::vector<ui::Point> points;
        double width;
    };
    explicit TextBoxes(ui::Canvas& target) : target_(target) {}
    int width() const override { return target_.width(); }
    int height() const override { return target_.height(); }
    std::vector<Box> boxes;
    std::vector<Line> lines;
    std::vector<Box> ovals;

protected:
    void draw_rectangle(double x1, double y1, double x2, double y2, const ui::Shape& shape) override {
        target_.rectangle(x1, y1, x2, y2, shape);
    }
    void draw_line(std::span<const ui::Point> points, const ui::Stroke& stroke) override {
        lines.push_back({std::vector<ui::Point>(points.begin(), points.end()), stroke.width});
        target_.line(points, stroke);
    }
    void draw_polygon(std::span<const ui::Point> points, const ui::Shape& shape) override {
        target_.polygon(points, shape);
    }
    void draw_oval(double x1, double y1, double x2, double y2, const ui::Shape& shape) override {
        ovals.push_back({"", std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
        target_.oval(x1, y1, x2, y2, shape);
    }
    void draw_arc(double x1, double y1, double x2, double y2, double start, double extent, ui::ArcStyle style,
                  const ui::Shape& shape) override {
        target_.arc(x1, y1, x2, y2, start, extent, style, shape);
    }
    void draw_text(double x, double y, std::string_view text, const ui::Font& font, const std::string& color,
                   ui::Anchor anchor) override {
        const double w = target_.text_width(text, font), h = target_.line_height(font);
        const ui::Point p = ui::anchored_top_left(x, y, w, h, anchor);
        boxes.push_back({std::string(text), p.x, p.y, p.x + w, p.y + h});
        target_.text(x, y, text, font, color, anchor);
    }
    void draw_image(double x, double y, const ui::Bitmap& image, ui::Anchor anchor) override {
        auto shared = std::make_shared<const ui::Bitmap>(image);
        target_.image(x, y, shared, anchor);
    }
    double measure_text(std::string_view text, const ui::Font& font) override {
        return target_.text_width(text, font);
    }
    double measure_line_height(const ui::Font& font) override { return target_.line_height(font); }

private:
    ui::Canvas& target_;
};

// Whether the segment from a to b passes through the box shrunk by `inset` on every side.
inline bool segment_crosses(ui::Point a, ui::Point b, const TextBoxes::Box& box, double inset) {
    const double x1 = box.x1 + inset, y1 = box.y1 + inset, x2 = box.x2 - inset, y2 = box.y2 - inset;
    if (x1 >= x2 || y1 >= y2) return false;
    // Clip the segment's parameter range against each slab of the box.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x1, x2 - a.x, a.y - y1, y2 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] <= 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 >= t1) return false;
    }
    return true;
}

// The first line that runs through the box, or nullptr. A stroke is as wide as the line says,
// so the box is shrunk by one pixel less than half of it.
inline const TextBoxes::Line* line_through(const std::vector<TextBoxes::Line>& lines,
                                           const TextBoxes::Box& box) {
    for (const TextBoxes::Line& line : lines) {
        const double inset = 1 - line.width / 2;
        for (size_t i = 1; i < line.points.size(); ++i) {
            if (segment_crosses(line.points[i - 1], line.points[i], box, inset)) return &line;
        }
    }
    return nullptr;
}

} // namespace twk::testing
