#pragma once

#include "ui/canvas.h"

#include <string>
#include <vector>

namespace twk::ui {

// Keeps every drawing call so tests can ask what was drawn where.
class RecordingCanvas : public Canvas {
public:
    struct Call {
        std::string kind; // "rectangle" or "text"
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::string fill;
        std::string outline;
        std::string text;
        Font font;
        Anchor anchor = Anchor::center;
    };

    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void rectangle(double x1, double y1, double x2, double y2, const std::string& fill, const std::string& outline,
                   double line_width) override;
    void text(double x, double y, std::string_view text, const Font& font, const std::string& color,
              Anchor anchor) override;
    // An estimate close to a proportional font: tests check layout, not glyphs.
    double text_width(std::string_view text, const Font& font) override;

    const std::vector<Call>& calls() const { return calls_; }
    // The first text call with exactly this text, or nullptr.
    const Call* find_text(std::string_view text) const;

private:
    int width_;
    int height_;
    std::vector<Call> calls_;
};

} // namespace twk::ui
