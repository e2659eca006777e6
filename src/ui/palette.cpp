/*
 * Redraws pages written against the legacy colours in the page palette, using two mechanisms.
 * PagePaletteScope overwrites theme roles with page values and restores them when it is destroyed.
 * PaletteCanvas wraps another canvas and rewrites every literal "#rrggbb" colour through
 * translate_page_color before passing the call on. draw_production_page combines both around a
 * single renderer call.
 */
#include "ui/palette.h"

#include "ui/theme.h"

#include <array>
#include <cctype>

namespace twk::ui {

namespace {

struct PageRole {
    theme::Role role;
    const char* value;
};

// The palette scope's constructor sets the theme roles from this table in order.
constexpr std::array<PageRole, theme::ROLE_COUNT> PAGE_ROLES = {{
    {theme::Role::BG, "#0A2029"},
    {theme::Role::RAIL, "#0B1B24"},
    {theme::Role::SURFACE, "#0D2731"},
    {theme::Role::SURFACE_2, "#15333D"},
    {theme::Role::HAIRLINE, "#2A4C55"},
    {theme::Role::TEXT, "#F3F6FA"},
    {theme::Role::TEXT_2, "#B3BEC2"},
    {theme::Role::TEXT_3, "#70868C"},
    {theme::Role::ACCENT_DEEP, "#173B42"},
    {theme::Role::ACCENT, "#D4A24F"},
    {theme::Role::ACCENT_LINE, "#58B7B4"},
    {theme::Role::ACCENT_TEXT, "#78C4C1"},
    {theme::Role::GOOD, "#39A879"},
    {theme::Role::WARN, "#D4A24F"},
    {theme::Role::DANGER, "#E34A4A"},
    {theme::Role::GOLD, "#D4A24F"},
    {theme::Role::GUIDE, "#456D76"},
    {theme::Role::MUTED, "#70868C"},
}};

// from must be lower case, because the comparison lowers only the other side.
struct Literal {
    const char* from; // lower case
    std::string to;
};

// The table is a function-local static built on first use, so the references translate_page_color
// returns into it stay valid for the rest of the program.
const std::array<Literal, 24>& literal_map() {
    static const std::array<Literal, 24> map = {{
        {"#0b0f16", "#0A2029"}, {"#0e1420", "#0B1B24"}, {"#111923", "#0D2731"}, {"#182334", "#15333D"},
        {"#253247", "#2A4C55"}, {"#f3f6fa", "#F3F6FA"}, {"#a6b0be", "#B3BEC2"}, {"#657286", "#70868C"},
        {"#112a4e", "#173B42"}, {"#1e6cff", "#D4A24F"}, {"#40a3ff", "#58B7B4"}, {"#78baff", "#78C4C1"},
        {"#f47a32", "#D4A24F"}, {"#c89a4a", "#D4A24F"}, {"#34445b", "#456D76"}, {"#00bfff", "#58B7B4"},
        {"#0096ff", "#58B7B4"}, {"#00a3ff", "#58B7B4"}, {"#1e90ff", "#58B7B4"}, {"#4a90e2", "#58B7B4"},
        {"#ff7a00", "#D4A24F"}, {"#ff8c00", "#D4A24F"}, {"#e76f25", "#D4A24F"}, {"#04060a", "#05161D"},
    }};
    return map;
}

bool same_ignoring_case(const std::string& a, const char* lower) {
    size_t i = 0;
    for (; i < a.size() && lower[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
    }
    // Both strings must end together: "#F3F6FA" matches "#f3f6fa", but a longer or shorter string
    // never matches.
    return i == a.size() && lower[i] == '\0';
}

Shape translated(const Shape& shape) {
    Shape copy = shape;
    copy.fill = translate_page_color(shape.fill);
    copy.outline = translate_page_color(shape.outline);
    return copy;
}

} // namespace

const std::string& translate_page_color(const std::string& color) {
    // Only seven-character "#rrggbb" strings are looked up. Anything else, and any miss, returns a
    // reference to the argument, which must then outlive its use.
    if (color.size() != 7 || color[0] != '#') return color;
    for (const Literal& literal : literal_map()) {
        // The first entry whose key matches wins.
        if (same_ignoring_case(color, literal.from)) return literal.to;
    }
    return color;
}

void PaletteCanvas::draw_rectangle(double x1, double y1, double x2, double y2, const Shape& shape) {
    target_.draw_rectangle(x1, y1, x2, y2, translated(shape));
}

void PaletteCanvas::draw_line(std::span<const Point> points, const Stroke& stroke) {
    // The stroke is copied, so the caller's stroke keeps its colour.
    Stroke copy = stroke;
    copy.color = translate_page_color(stroke.color);
    target_.draw_line(points, copy);
}

void PaletteCanvas::draw_polygon(std::span<const Point> points, const Shape& shape) {
    target_.draw_polygon(points, translated(shape));
}

void PaletteCanvas::draw_oval(double x1, double y1, double x2, double y2, const Shape& shape) {
    target_.draw_oval(x1, y1, x2, y2, translated(shape));
}

void PaletteCanvas::draw_arc(double x1, double y1, double x2, double y2, double start_deg, double extent_deg,
                             ArcStyle style, const Shape& shape) {
    target_.draw_arc(x1, y1, x2, y2, start_deg, extent_deg, style, translated(shape));
}

void PaletteCanvas::draw_text(double x, double y, std::string_view text, const Font& font,
                              const std::string& color, Anchor anchor) {
    target_.draw_text(x, y, text, font, translate_page_color(color), anchor);
}

void PaletteCanvas::draw_image(double x, double y, const Bitmap& image, Anchor anchor) {
    target_.draw_image(x, y, image, anchor);
}

// Measurements go straight to the target, unchanged.
double PaletteCanvas::measure_text(std::string_view text, const Font& font) {
    return target_.measure_text(text, font);
}

double PaletteCanvas::measure_line_height(const Font& font) {
    return target_.measure_line_height(font);
}

PagePaletteScope::PagePaletteScope() {
    // saved_ records each role's earlier value, or nullopt when the theme did not have that role.
    saved_.reserve(PAGE_ROLES.size());
    for (const PageRole& page : PAGE_ROLES) {
        saved_.emplace_back(page.role,
                            theme::has(page.role) ? std::optional(theme::color(page.role)) : std::nullopt);
        theme::set(page.role, page.value);
    }
}

// Each role gets its earlier value back, and roles that were absent before the scope are erased.
PagePaletteScope::~PagePaletteScope() {
    for (const auto& [role, value] : saved_) {
        if (value)
            theme::set(role, *value);
        else
            theme::erase(role);
    }
}

void draw_production_page(Canvas& canvas, const std::function<void(Canvas&)>& draw_fn) {
    // Because the scope is declared before the canvas, the canvas is destroyed first and the roles
    // are restored last. An exception from draw_fn still passes through both destructors.
    PagePaletteScope roles;
    PaletteCanvas translated(canvas);
    draw_fn(translated);
}

} // namespace twk::ui
