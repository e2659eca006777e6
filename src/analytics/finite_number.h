#pragma once

#include "core/json.h"

#include <optional>

namespace twk {

// A value the analytics may compute with: a JSON number, or a text that reads wholly as one
// (surrounding blanks allowed), and finite either way. Booleans, maps, lists and null are not
// numbers, and NaN or an infinity never enters a mean.
std::optional<double> finite_number(const Json& value);
std::optional<double> finite_number(const Json* value);

// The member's value as a finite number; nothing when absent, null or not a number.
std::optional<double> finite_member(const Json& object, std::string_view key);

} // namespace twk
