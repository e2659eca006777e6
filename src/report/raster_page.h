#pragma once

#include <QImage>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace twk::report {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The report's colours.
namespace colour {
inline constexpr Rgb BACKGROUND{9, 27, 36};
inline constexpr Rgb TEXT{243, 246, 250};
inline constexpr Rgb TEXT_2{179, 190, 194};
inline constexpr Rgb TEXT_3{112, 134, 140};
inline constexpr Rgb GOLD{212, 162, 79};
inline constexpr Rgb TEAL{120, 196, 193};
inline constexpr Rgb HAIRLINE{42, 76, 85};
} // namespace colour

inline constexpr int MARGIN = 70;

// Which point of a text's box sits at the given position: its top-left (the ascent line at y),
// its top-right, or the middle of its right edge.
enum class TextAnchor { left_ascender, right_ascender, right_middle };

// The sans-serif faces the pages are lettered in: the first font file of a list that loads,
// regular and bold, or the built-in font (an empty family) when none does.
struct FontFaces {
    QString regular;
    QString bold;
};

// A place a face may be found: the pattern's "%s" is filled with the regular or bold part.
struct FontFile {
    std::string pattern;
    std::string regular;
    std::string bold;
};
const std::vector<FontFile>& report_font_files();
// Loads the first file of the list that loads, for each weight. Call on the interface thread.
FontFaces load_font_faces(const std::vector<FontFile>& files = report_font_files());

// A string drawn on a page, with its box: what tests and reviews read back.
struct DrawnString {
    std::string text;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Rgb colour{};
    int size = 0;
    bool bold = false;
};

// One page raster: filled with the background on creation; texts are drawn and remembered in
// order with their boxes. Safe to use on any thread once the faces are loaded.
class RasterPage {
public:
    explicit RasterPage(FontFaces faces);

    // Draws the text and returns its box height.
    double text(double x, double y, std::string_view text, int size = 22, Rgb colour = colour::TEXT_2,
                bool bold = false, TextAnchor anchor = TextAnchor::left_ascender);
    double text_width(std::string_view text, int size, bool bold = false) const;
    // A 2-pixel line across the page between the margins.
    void hairline(double y);
    void line(double x1, double y1, double x2, double y2, Rgb colour, double width);
    void rectangle_outline(double x1, double y1, double x2, double y2, Rgb colour, double width);
    void disc(double cx, double cy, double radius, Rgb colour);
    // Remembers a string without drawing it.
    void note(std::string text) { strings_.push_back(DrawnString{.text = std::move(text)}); }

    const std::vector<DrawnString>& strings() const { return strings_; }
    const QImage& image() const { return image_; }
    // The page as a baseline JPEG of three components, quality 88.
    std::string jpeg() const;

private:
    FontFaces faces_;
    QImage image_;
    std::vector<DrawnString> strings_;
};

} // namespace twk::report
