#pragma once

#include "ui/canvas.h"
#include "ui/canvas_widget.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace twk::testing {

// Paints through the real painter and keeps the box of every text as the real fonts measure
// it, every line, the box of every oval, the artwork that has see-through parts and the
// opaque boxes painted over what came before, so tests can ask whether anything runs through
// a text, a text stays inside its badge, or a text sits on a picture. Everything keeps its
// place in the drawing order.
struct Recording {
    struct Box {
        std::string text;
        double x1, y1, x2, y2;
        size_t order = 0;
    };
    struct Line {
        std::vector<ui::Point> points;
        double width;
        size_t order = 0;
    };
    // A picture with see-through parts where it was painted: its opaque pixels are what a
    // text may not sit on.
    struct Picture {
        std::shared_ptr<const ui::Bitmap> bitmap;
        double x, y; // top-left
        size_t order = 0;
    };
    std::vector<Box> boxes;
    std::vector<Line> lines;
    std::vector<Box> ovals;
    std::vector<Picture> pictures;
    // Filled rectangles and wholly opaque images: whatever lay under them before is hidden.
    std::vector<Box> covers;
};

class TextBoxes : public ui::Canvas, public Recording {
public:
    explicit TextBoxes(ui::Canvas& target) : target_(target) {}
    int width() const override { return target_.width(); }
    int height() const override { return target_.height(); }

protected:
    void draw_rectangle(double x1, double y1, double x2, double y2, const ui::Shape& shape) override {
        const auto fill = ui::parse_color(shape.fill);
        if (fill && (*fill >> 24) == 0xFF && shape.stipple == ui::Stipple::none)
            covers.push_back({"", std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), ++order_});
        target_.rectangle(x1, y1, x2, y2, shape);
    }
    void draw_line(std::span<const ui::Point> points, const ui::Stroke& stroke) override {
        lines.push_back({std::vector<ui::Point>(points.begin(), points.end()), stroke.width, ++order_});
        target_.line(points, stroke);
    }
    void draw_polygon(std::span<const ui::Point> points, const ui::Shape& shape) override {
        target_.polygon(points, shape);
    }
    void draw_oval(double x1, double y1, double x2, double y2, const ui::Shape& shape) override {
        ovals.push_back({"", std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), ++order_});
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
        boxes.push_back({std::string(text), p.x, p.y, p.x + w, p.y + h, ++order_});
        target_.text(x, y, text, font, color, anchor);
    }
    void draw_image(double x, double y, const ui::Bitmap& image, ui::Anchor anchor) override {
        auto shared = std::make_shared<const ui::Bitmap>(image);
        const ui::Point p = ui::anchored_top_left(x, y, image.width, image.height, anchor);
        if (image.opaque)
            covers.push_back({"", p.x, p.y, p.x + image.width, p.y + image.height, ++order_});
        else
            pictures.push_back({shared, p.x, p.y, ++order_});
        target_.image(x, y, shared, anchor);
    }
    double measure_text(std::string_view text, const ui::Font& font) override {
        return target_.text_width(text, font);
    }
    double measure_line_height(const ui::Font& font) override { return target_.line_height(font); }

private:
    ui::Canvas& target_;
    size_t order_ = 0;
};

// Whether the segment from a to b passes through the box shrunk by `inset` on every side.
inline bool segment_crosses(ui::Point a, ui::Point b, const Recording::Box& box, double inset) {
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

// Whether something opaque painted after the line and before the text covers the whole text:
// the line is then painted over where the text stands (a badge over its bracket).
inline bool covered_between(const std::vector<Recording::Box>& covers, const Recording::Line& line,
                            const Recording::Box& text) {
    return std::any_of(covers.begin(), covers.end(), [&](const Recording::Box& cover) {
        return cover.order > line.order && cover.order < text.order && cover.x1 <= text.x1 &&
               cover.y1 <= text.y1 && cover.x2 >= text.x2 && cover.y2 >= text.y2;
    });
}

// The first line that runs through the box, or nullptr. A stroke is as wide as the line says,
// so the box is shrunk by one pixel less than half of it. Lines painted over before the text
// was drawn do not count.
inline const Recording::Line* line_through(const std::vector<Recording::Line>& lines,
                                           const Recording::Box& box,
                                           const std::vector<Recording::Box>& covers = {}) {
    for (const Recording::Line& line : lines) {
        if (covered_between(covers, line, box)) continue;
        const double inset = 1 - line.width / 2;
        for (size_t i = 1; i < line.points.size(); ++i) {
            if (segment_crosses(line.points[i - 1], line.points[i], box, inset)) return &line;
        }
    }
    return nullptr;
}

// Whether a text lies wholly under something opaque painted after it.
inline bool hidden(const Recording& frame, const Recording::Box& text) {
    return std::any_of(frame.covers.begin(), frame.covers.end(), [&](const Recording::Box& cover) {
        return cover.order > text.order && cover.x1 <= text.x1 && cover.y1 <= text.y1 && cover.x2 >= text.x2 &&
               cover.y2 >= text.y2;
    });
}

// Whether a picture has a visible pixel (alpha at least a half) inside the box shrunk by two
// pixels on every side.
inline bool picture_under(const Recording::Picture& picture, const Recording::Box& box) {
    const ui::Bitmap& bitmap = *picture.bitmap;
    const int x1 = std::max(0, static_cast<int>(box.x1 + 2 - picture.x));
    const int y1 = std::max(0, static_cast<int>(box.y1 + 2 - picture.y));
    const int x2 = std::min(bitmap.width, static_cast<int>(box.x2 - 2 - picture.x));
    const int y2 = std::min(bitmap.height, static_cast<int>(box.y2 - 2 - picture.y));
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            if ((bitmap.at(x, y) >> 24) >= 0x80) return true;
        }
    }
    return false;
}

// The window sizes golfers use, with the drawer open or collapsed: the smallest window, the
// window of a 1366 x 768 screen, the usual laptop and desktop screens and a large one.
struct WindowSize {
    int w, h;
    bool collapsed;
    std::string name() const {
        return std::to_string(w) + "x" + std::to_string(h) + (collapsed ? " collapsed" : "");
    }
};
inline const std::vector<WindowSize>& usual_window_sizes() {
    static const std::vector<WindowSize> sizes = {
        {1100, 720, false},  {1100, 720, true},  {1326, 720, false},  {1366, 768, false}, {1280, 800, false},
        {1600, 900, false},  {1920, 1080, false}, {1920, 1080, true}, {2560, 1440, false}};
    return sizes;
}

// Draws one frame with the real painter and fonts and returns what it drew; the picture too
// when asked for.
inline Recording record_frame(int w, int h, const std::function<void(ui::Canvas&)>& draw,
                              QImage* keep = nullptr) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    Recording recording;
    {
        QPainter painter(&image);
        ui::paint_frame(painter, w, h, [&](ui::Canvas& canvas) {
            TextBoxes recorder(canvas);
            draw(recorder);
            recording = std::move(static_cast<Recording&>(recorder));
        });
    }
    if (keep) *keep = image;
    return recording;
}

// Checks the texts of a frame whose top-left corner lies inside the region: none leaves the
// window, meets another text, has a line running through it or sits on a picture. A text
// wholly under a later opaque box (a label over a marker) is not on the screen and does not
// count. Returns how many texts were checked, so a caller can tell its page was drawn.
inline size_t expect_clean_layout(const Recording& frame, double left, double top, int w, int h,
                                  const std::string& where) {
    std::vector<const Recording::Box*> texts;
    for (const auto& box : frame.boxes) {
        if (box.x1 >= left && box.y1 >= top && !box.text.empty() && !hidden(frame, box)) texts.push_back(&box);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto& a = *texts[i];
        EXPECT_LE(a.x2, w - 4) << "'" << a.text << "' leaves the window at " << where;
        EXPECT_LE(a.y2, h) << "'" << a.text << "' leaves the window at " << where;
        if (const Recording::Line* line = line_through(frame.lines, a, frame.covers)) {
            ADD_FAILURE() << "a line from (" << line->points.front().x << ", " << line->points.front().y
                          << ") to (" << line->points.back().x << ", " << line->points.back().y
                          << ") runs through '" << a.text << "' at " << where;
        }
        for (const auto& picture : frame.pictures) {
            if (picture_under(picture, a)) ADD_FAILURE() << "'" << a.text << "' sits on a picture at " << where;
        }
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const auto& b = *texts[j];
            // Boxes include the fonts' line spacing: two pixels of it may touch.
            const double dx = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
            const double dy = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
            EXPECT_FALSE(dx > 2 && dy > 2) << "'" << a.text << "' meets '" << b.text << "' at " << where;
        }
    }
    return texts.size();
}

} // namespace twk::testing
