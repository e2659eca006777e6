#pragma once

#include "ui/canvas.h"

#include <QFont>
#include <QPainter>

namespace twk::ui {

// Font points become pixels at 96 dots per inch, so drawings look the same on every screen.
QFont to_qfont(const Font& font);

class QtCanvas : public Canvas {
public:
    QtCanvas(QPainter& painter, int width, int height) : painter_(painter), width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void rectangle(double x1, double y1, double x2, double y2, const std::string& fill, const std::string& outline,
                   double line_width) override;
    void text(double x, double y, std::string_view text, const Font& font, const std::string& color,
              Anchor anchor) override;
    double text_width(std::string_view text, const Font& font) override;

private:
    QPainter& painter_;
    int width_;
    int height_;
};

} // namespace twk::ui
