/*
 * Records each drawing request as a Call appended to calls_, so tests can ask what was drawn and
 * where instead of inspecting pixels. Rectangles, polygons, ovals and arcs go through shape_call,
 * which orders the two corners into a box and copies the shape's style. Lines, texts and images
 * build their Call directly, because their style or box comes from elsewhere. The query methods
 * scan calls_ either in drawing order or in reverse, so a later call counts as lying above an
 * earlier one. Text width is estimated from a character count rather than measured.
 */
#include "ui/recording_canvas.h"

#include <algorithm>

namespace twk::ui {

// Orders the corners so that x1 <= x2 and y1 <= y2 whatever order the caller used: (50, 10, 20,
// 40) records the box 20,10 to 50,40. It returns the stored element so callers can add
// kind-specific fields, and that reference lasts only until the next push_back into calls_.
RecordingCanvas::Call& RecordingCanvas::shape_call(const char* kind, double x1, double y1, double x2,
                                                   double y2, const Shape& shape) {
    Call call;
    call.kind = kind;
    call.x1 = std::min(x1, x2);
    call.y1 = std::min(y1, y2);
    call.x2 = std::max(x1, x2);
    call.y2 = std::max(y1, y2);
    call.fill = shape.fill;
    call.outline = shape.outline;
    call.width = shape.width;
    call.dash = shape.dash;
    call.stipple = shape.stipple;
    call.smooth = shape.smooth;
    calls_.push_back(std::move(call));
    return calls_.back();
}

void RecordingCanvas::draw_rectangle(double x1, double y1, double x2, double y2, const Shape& shape) {
    shape_call("rectangle", x1, y1, x2, y2, shape);
}

void RecordingCanvas::draw_line(std::span<const Point> points, const Stroke& stroke) {
    Call call;
    call.kind = "line";
    call.points.assign(points.begin(), points.end());
    // The bounding box is seeded from the first point, so it is not pulled toward the origin. An
    // empty span keeps the box at 0,0,0,0 with no points.
    if (!points.empty()) {
        call.x1 = call.x2 = points[0].x;
        call.y1 = call.y2 = points[0].y;
        for (const Point& p : points) {
            call.x1 = std::min(call.x1, p.x);
            call.x2 = std::max(call.x2, p.x);
            call.y1 = std::min(call.y1, p.y);
            call.y2 = std::max(call.y2, p.y);
        }
    }
    call.fill = stroke.color;
    call.width = stroke.width;
    call.dash = stroke.dash;
    call.arrow = stroke.arrow;
    call.arrow_shape = stroke.arrow_shape;
    call.smooth = stroke.smooth;
    calls_.push_back(std::move(call));
}

void RecordingCanvas::draw_polygon(std::span<const Point> points, const Shape& shape) {
    // Same bounding box as draw_line, computed first so that shape_call receives corners that are
    // already ordered. With no points the box stays at zero.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!points.empty()) {
        x1 = x2 = points[0].x;
        y1 = y2 = points[0].y;
        for (const Point& p : points) {
            x1 = std::min(x1, p.x);
            x2 = std::max(x2, p.x);
            y1 = std::min(y1, p.y);
            y2 = std::max(y2, p.y);
        }
    }
    // The points are attached through the returned reference, after the shared fields are filled
    // in.
    shape_call("polygon", x1, y1, x2, y2, shape).points.assign(points.begin(), points.end());
}

void RecordingCanvas::draw_oval(double x1, double y1, double x2, double y2, const Shape& shape) {
    shape_call("oval", x1, y1, x2, y2, shape);
}

void RecordingCanvas::draw_arc(double x1, double y1, double x2, double y2, double start_deg,
                               double extent_deg, ArcStyle style, const Shape& shape) {
    // The box is that of the whole oval. Start and extent are stored in degrees exactly as given,
    // without normalising.
    Call& call = shape_call("arc", x1, y1, x2, y2, shape);
    call.start = start_deg;
    call.extent = extent_deg;
    call.arc_style = style;
}

void RecordingCanvas::draw_text(double x, double y, std::string_view text, const Font& font,
                                const std::string& color, Anchor anchor) {
    Call call;
    call.kind = "text";
    // A text records a zero-size box at its anchor point, so contains matches only that exact
    // point.
    call.x1 = x;
    call.y1 = y;
    call.x2 = x;
    call.y2 = y;
    call.fill = color;
    call.text = std::string(text);
    call.font = font;
    call.anchor = anchor;
    calls_.push_back(std::move(call));
}

void RecordingCanvas::draw_image(double x, double y, const Bitmap& image, Anchor anchor) {
    Call call;
    call.kind = "image";
    call.anchor = anchor;
    call.image_width = image.width;
    call.image_height = image.height;
    // The recorded box is where the pixels land once the anchor has been turned into a top-left
    // corner. Only the image's size is kept, not its pixels.
    const Point top_left = anchored_top_left(x, y, image.width, image.height, anchor);
    call.x1 = top_left.x;
    call.y1 = top_left.y;
    call.x2 = top_left.x + image.width;
    call.y2 = top_left.y + image.height;
    calls_.push_back(std::move(call));
}

double RecordingCanvas::measure_text(std::string_view text, const Font& font) {
    // Counts characters with character_count, not bytes, at 0.62 of the point size each. For
    // example, 10 characters at size 12 give 0.62 * 12 * 10 = 74.4.
    return 0.62 * font.size * static_cast<double>(character_count(text));
}

const RecordingCanvas::Call* RecordingCanvas::find_text(std::string_view text) const {
    for (const Call& call : calls_) {
        // Exact match. When the same text is drawn twice, the earlier call wins.
        if (call.kind == "text" && call.text == text) return &call;
    }
    return nullptr;
}

std::vector<const RecordingCanvas::Call*> RecordingCanvas::texts() const {
    std::vector<const Call*> result;
    for (const Call& call : calls_) {
        // The pointers point into calls_, so they stay usable only until the next drawing call or
        // clear.
        if (call.kind == "text") result.push_back(&call);
    }
    return result;
}

const RecordingCanvas::Call* RecordingCanvas::top_rectangle_at(double x, double y) const {
    // Walks backwards so the most recent rectangle, which covers earlier ones, is found first.
    // Rectangles with an empty fill are skipped because they do not hide what lies below them.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->kind == "rectangle" && !it->fill.empty() && it->contains(x, y)) return &*it;
    }
    return nullptr;
}

} // namespace twk::ui
