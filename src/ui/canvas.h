#pragma once

#include <string>
#include <string_view>

namespace twk::ui {

struct Font {
    std::string family;
    double size = 10.0; // points
    bool bold = false;
};

// Which point of the text's box sits at the given position.
enum class Anchor { center, n, ne, e, se, s, sw, w, nw };

// Everything the interface draws goes through this: one implementation paints with Qt, one
// records the calls for tests. Coordinates are canvas pixels; colours are "#RRGGBB" texts and
// an empty colour draws nothing.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;

    virtual void rectangle(double x1, double y1, double x2, double y2, const std::string& fill,
                           const std::string& outline = "", double line_width = 1.0) = 0;
    virtual void text(double x, double y, std::string_view text, const Font& font, const std::string& color,
                      Anchor anchor = Anchor::center) = 0;
    virtual double text_width(std::string_view text, const Font& font) = 0;
};

// Number of characters (code points) of a UTF-8 text.
size_t character_count(std::string_view text);

} // namespace twk::ui
