#include "ui/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace twk::ui {

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "\u2014";
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<size_t>(std::max(0, length)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
    // "-0.0" reads as a direction the shot did not have.
    if (text.find_first_not_of("-0.") == std::string::npos && !text.empty() && text[0] == '-')
        text.erase(0, 1);
    return text;
}

} // namespace twk::ui
