#pragma once

#include "core/json.h"

#include <optional>
#include <string>

namespace twk {

// What the balance boards said about one shot, in words a golfer reads between swings. Only
// shots with saved pressure metrics have anything to say; a missing metric is left out, never
// read as 0.

// The lead foot's share of the weight at impact, in percent: the left plate for a right-handed
// golfer, the right plate (100 minus the left, to one decimal) for a left-handed one.
std::optional<double> lead_pct(const Json& shot, bool is_left_handed);

// A percentage as a whole number, halves away from zero: 64.5 gives "65" and -64.5 "-65".
std::string whole_percent_text(double value);

// "62% lead foot · 142.4 N·m peak", either part alone, or nothing.
std::optional<std::string> shot_line(const Json& shot, bool is_left_handed);

} // namespace twk
