#pragma once

#include "ui/canvas.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twk::ui {

// Measured text widths, kept per (text, font) for the life of the program: every redraw
// measures the same labels again.
class TextMeasure {
public:
    // The width in pixels of the text in that font, measured on the canvas the first time;
    // when measuring fails, 0.62 x size x number of characters.
    double width(Canvas& canvas, std::string_view text, const Font& font);

    // The text cut from the end, with "…" appended, until it fits max_width; "…" when no
    // prefix fits and "" for a width of 0 or less.
    std::string fit(Canvas& canvas, std::string_view text, const Font& font, double max_width);

    // The text broken into lines no wider than max_width, at blanks where it can be and inside
    // a word only when the word alone is too wide. Always at least one line.
    std::vector<std::string> wrap(Canvas& canvas, std::string_view text, const Font& font, double max_width);

    size_t size() const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct FontKey {
        std::string family;
        double size;
        bool bold;
        bool operator==(const FontKey&) const = default;
    };
    struct FontHash {
        size_t operator()(const FontKey& key) const {
            return std::hash<std::string>{}(key.family) ^ (std::hash<double>{}(key.size) << 1) ^ key.bold;
        }
    };
    using Widths = std::unordered_map<std::string, double, Hash, std::equal_to<>>;
    std::unordered_map<FontKey, Widths, FontHash> widths_;
};

} // namespace twk::ui
