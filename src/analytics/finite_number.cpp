/*
 * Turns a JSON value into a finite double. A number is taken as it is, and a text is trimmed of
 * ASCII blanks and must then parse completely. Anything NaN or infinite is dropped. The pointer
 * and member overloads both funnel into the value overload.
 */
#include "analytics/finite_number.h"

#include <charconv>
#include <cmath>

namespace twk {

namespace {

bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::optional<double> parse_text(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && is_blank_char(text[first]))
        ++first;
    while (last > first && is_blank_char(text[last - 1]))
        --last;
    // from_chars refuses a leading plus, so one is skipped here; a lone "+" then leaves nothing
    // and fails.
    if (first < last && text[first] == '+') ++first;
    if (first == last) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + first, text.data() + last, value);
    // A partial read fails: "12abc" gives nothing rather than 12.
    if (error != std::errc() || end != text.data() + last) return std::nullopt;
    return value;
}

} // namespace

std::optional<double> finite_number(const Json& value) {
    std::optional<double> number;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        number = parse_text(value.get_ref<const std::string&>());
    }
    // from_chars also reads "inf" and "nan", so a text can produce a non-finite value; those are
    // rejected here just like JSON numbers.
    if (number && !std::isfinite(*number)) return std::nullopt;
    return number;
}

std::optional<double> finite_number(const Json* value) {
    if (value == nullptr) return std::nullopt;
    return finite_number(*value);
}

std::optional<double> finite_member(const Json& object, std::string_view key) {
    return finite_number(find_member(object, key));
}

} // namespace twk
