#pragma once

#include "core/json.h"

#include <optional>

namespace twk {

// The eleven pressure metrics of one trace, keys in their stored order, each a number or null:
// peak_pct_right_backswing, pct_left_at_impact, pct_left_at_finish, peak_force_bw,
// peak_torque_nm, torque_at_impact_nm, peak_cop_speed_mm_s, backswing_duration_s,
// transition_duration_s, downswing_duration_s, frame_count.
//
// Frames may come back from disk in any state: a value that is missing, null, text, a boolean
// or not finite is left out as if the frame did not have it. Nothing for no frames, and nothing
// when every metric but frame_count is null, so no shot carries an empty shell.
std::optional<Json> derive_pressure_metrics(const Json& frames);

} // namespace twk
