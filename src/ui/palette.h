#pragma once

#include "ui/canvas.h"
#include "ui/theme.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twk::ui {

// The colour a literal becomes while a page draws in the page palette (keys compared without
// regard to case); colours outside the map come back unchanged.
const std::string& translate_page_color(const std::string& color);

// Passes every drawing call on to another canvas with its colours translated. Images pass
// untouched.
class PaletteCanvas : public Canvas {
public:
    explicit PaletteCanvas(Canvas& target) : target_(target) {}
    int width() const override { return target_.width(); }
    int height() const override { return target_.height(); }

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
    Canvas& target_;
};

// Gives the legacy theme roles their page values until the scope ends, also when drawing
// fails; roles the theme did not have before are removed again.
class PagePaletteScope {
public:
    PagePaletteScope();
    ~PagePaletteScope();
    PagePaletteScope(const PagePaletteScope&) = delete;
    PagePaletteScope& operator=(const PagePaletteScope&) = delete;

private:
    std::vector<std::pair<theme::Role, std::optional<std::string>>> saved_;
};

// Runs one page renderer inside the page palette: the roles swapped and every literal colour
// translated, both undone afterwards whatever the renderer did. Errors reach the caller.
void draw_production_page(Canvas& canvas, const std::function<void(Canvas&)>& draw_fn);

} // namespace twk::ui
