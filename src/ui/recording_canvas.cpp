#include "ui/recording_canvas.h"

namespace twk::ui {

void RecordingCanvas::rectangle(double x1, double y1, double x2, double y2, const std::string& fill,
                                const std::string& outline, double) {
    Call call;
    call.kind = "rectangle";
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.fill = fill;
    call.outline = outline;
    calls_.push_back(std::move(call));
}

void RecordingCanvas::text(double x, double y, std::string_view text, const Font& font, const std::string& color,
                           Anchor anchor) {
    Call call;
    call.kind = "text";
    call.x1 = x;
    call.y1 = y;
    call.fill = color;
    call.text = std::string(text);
    call.font = font;
    call.anchor = anchor;
    calls_.push_back(std::move(call));
}

double RecordingCanvas::text_width(std::string_view text, const Font& font) {
    return 0.62 * font.size * static_cast<double>(character_count(text));
}

const RecordingCanvas::Call* RecordingCanvas::find_text(std::string_view text) const {
    for (const Call& call : calls_) {
        if (call.kind == "text" && call.text == text) return &call;
    }
    return nullptr;
}

} // namespace twk::ui
