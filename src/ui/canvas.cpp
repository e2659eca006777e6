/*
 * Text and colour helpers for the canvas: counting UTF-8 code points, parsing colour strings into
 * 0xAARRGGBB words, and finding the top-left corner of a box placed by its anchor.
 */
#include "ui/canvas.h"

namespace twk::ui {

size_t character_count(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes match 10xxxxxx and are not counted, so "°", which is two bytes,
        // counts as one.
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<std::uint32_t> parse_color(std::string_view color) {
    if (color == "white") return 0xFFFFFFFFu;
    if (color == "black") return 0xFF000000u;
    if (color.size() != 7 && color.size() != 9) return std::nullopt;
    if (color[0] != '#') return std::nullopt;
    std::uint32_t value = 0;
    for (size_t i = 1; i < color.size(); ++i) {
        const int digit = hex_digit(color[i]);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // Six digits get opaque alpha. Eight digits arrive as RRGGBBAA, and the last byte moves to the
    // top: "#11223380" becomes 0x80112233.
    if (color.size() == 7) return 0xFF000000u | value;
    return (value >> 8) | ((value & 0xFFu) << 24);
}

Point anchored_top_left(double x, double y, double width, double height, Anchor anchor) {
    // The centre is the default; each anchor overrides only the coordinates it pins, so n keeps
    // the horizontal centre and w keeps the vertical one.
    double left = x - width / 2;
    double top = y - height / 2;
    switch (anchor) {
    case Anchor::nw:
        left = x;
        top = y;
        break;
    case Anchor::n:
        top = y;
        break;
    case Anchor::ne:
        left = x - width;
        top = y;
        break;
    case Anchor::w:
        left = x;
        break;
    case Anchor::e:
        left = x - width;
        break;
    case Anchor::sw:
        left = x;
        top = y - height;
        break;
    case Anchor::s:
        top = y - height;
        break;
    case Anchor::se:
        left = x - width;
        top = y - height;
        break;
    case Anchor::center:
        break;
    }
    return {left, top};
}

} // namespace twk::ui
