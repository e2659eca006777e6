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
    for (const auto& [font, widths] : widths_)
        total += widths.size();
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
        while (!prefix.empty() && prefix.back() == ' ')
            prefix.pop_back();
        return prefix + "\u2026";
    };
    size_t low = 0;                      // characters known to fit
    size_t high = boundaries.size() - 1; // the whole text does not fit
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (canvas.text_width(candidate(middle), font) <= max_width)
            low = middle;
        else
            high = middle - 1;
    }
    if (low == 0) return "\u2026";
    return candidate(low);
}

std::vector<std::string> TextMeasure::wrap(Canvas& canvas, std::string_view text, const Font& font,
                                           double max_width) {
    std::vector<std::string> lines;
    // Whole lines come back on every redraw and are worth keeping; pieces of a cut word are not.
    auto fits = [&](std::string_view candidate) { return width(canvas, candidate, font) <= max_width; };
    auto piece_fits = [&](std::string_view piece) { return canvas.text_width(piece, font) <= max_width; };
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (fits(candidate)) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // A word wider than the line is cut where it stops fitting.
        while (!word.empty() && !piece_fits(word)) {
            size_t cut = 0;
            for (size_t i = 1; i <= word.size(); ++i) {
                if (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) continue;
                if (!piece_fits(word.substr(0, i))) break;
                cut = i;
            }
            if (cut == 0) { // not even one character fits: keep it anyway
                cut = 1;
                while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
                    ++cut;
            }
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        line = std::string(word);
    }
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace twk::ui
