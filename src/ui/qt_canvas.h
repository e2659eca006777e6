#pragma once

#include "ui/canvas.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace twk::ui {

// Font points become pixels at 96 dots per inch, so drawings look the same on every screen.
QFont to_qfont(const Font& font);

// A view of a bitmap as a Qt image, sharing its pixels (the bitmap must outlive it).
QImage as_qimage(const Bitmap& bitmap);
// A copy of a Qt image as a straight-alpha bitmap.
Bitmap from_qimage(const QImage& image);

class QtCanvas : public Canvas {
public:
    QtCanvas(QPainter& painter, int width, int height) : painter_(painter), width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }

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
    double measure_text(std::string_view text, const Font& font) override;
    double measure_line_height(const Font& font) override;

private:
    QPainter& painter_;
    int width_;
    int height_;

    bool set_shape_pens(const Shape& shape);
};

} // namespace twk::ui
