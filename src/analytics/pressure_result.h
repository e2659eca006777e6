#pragma once

#include "analytics/shot_list.h"
#include "core/json.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// For one club, the best third of the golfer's traced full swings against the worst third, by
// carry: two groups of the golfer's own shots, not a cause, and a sentence only about a
// difference large enough to feel.
inline constexpr size_t MIN_TRACED = 6;
inline constexpr double MEANINGFUL_GAP_PCT = 4.0;

struct PressureGroup {
    size_t n = 0;
    std::optional<double> carry;              // mean, one decimal
    std::optional<double> pct_lead_at_impact; // mean over the shots that have it, one decimal
    size_t n_pct_lead = 0;
    std::optional<double> peak_torque_nm; // mean, one decimal
};

struct PressureComparison {
    std::string club;
    size_t traced = 0;   // full swings with a saved trace
    size_t untraced = 0; // full swings with a carry but no trace
    bool available = false;
    std::optional<PressureGroup> best;
    std::optional<PressureGroup> worst;
    std::optional<std::string> headline;
    std::optional<std::string> reason; // why there is no comparison
};

// The club's own shots pass the full-swing gate among themselves; those with a carry take part.
PressureComparison compare(std::string_view club, ShotSpan shots, bool is_left_handed);

} // namespace twk
