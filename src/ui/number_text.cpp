#include "ui/number_text.h"

#include "core/text.h"

#include <algorithm>
#include <cmath>

namespace twk::ui {

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "\u2014";
    std::string text =
        format_number(("%." + std::to_string(std::clamp(decimals, 0, 17)) + "f").c_str(), value);
    // "-0.0" reads as a direction the shot did not have.
    if (text.find_first_not_of("-0.") == std::string::npos && !text.empty() && text[0] == '-')
        text.erase(0, 1);
    return text;
}

} // namespace twk::ui
