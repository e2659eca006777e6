#include "ui/text_measure.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace twk::ui {

double TextMeasure::width(Canvas& canvas, std::string_view text, const Font& font) {
    const double size = font.size > 0 ? font.size : 10.0;
    Widths& widths = widths_[FontKey{font.family, size, font.bold}];
    if (const auto found = widths.find(text); found != widths.end()) return found->second;
    double measured = 0.0;
    try {
        measured = canvas.text_width(text, Font{font.family, size, font.bold});
        if (!std::isfinite(measured) || measured < 0) throw std::runtime_error("unmeasurable text");
    } catch (const std::exception&) {
        measured = 0.62 * size * static_cast<double>(character_count(text));
    }
    widths.emplace(std::string(text), measured);
    return measured;
}

size_t TextMeasure::size() const {
    size_t total = 0;
    for (const auto& [font, widths] : widths_) total += widths.size();
    return total;
}

std::string TextMeasure::fit(Canvas& canvas, std::string_view text, const Font& font, double max_width) {
    if (max_width <= 0) return "";
    if (width(canvas, text, font) <= max_width) return std::string(text);
    // Prefix widths grow with length, so the longest prefix that fits is found by halving.
    // Candidates are measured directly: a long name would otherwise leave its prefixes in
    // the cache.
    std::vector<size_t> boundaries; // byte length of each prefix of 1, 2, ... characters
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) boundaries.push_back(i);
    }
    auto candidate = [&](size_t count) {
        std::string prefix(text.substr(0, boundaries[count - 1]));
        while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
        return prefix + "\u2026";
    };
    size_t low = 0;                      // characters known to fit
    size_t high = boundaries.size() - 1; // the whole text does not fit
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (canvas.text_width(candidate(middle), font) <= max_width) low = middle;
        else high = middle - 1;
    }
    if (low == 0) return "\u2026";
    return candidate(low);
}

} // namespace twk::ui
