#pragma once

#include "core/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twk {

inline constexpr double MAX_AIM_OFFSET_DEG = 5.0;
inline constexpr int MIN_CALIBRATION_SHOTS = 10;
inline constexpr double OGC_STRAIGHT_BAND_DEG = 3.0;

// ~/.config/tarnwick/aim.json
std::filesystem::path default_aim_file();

double clamp_aim_offset(double offset_deg);

// Rounds to two decimals the way a person reads them (ties to even on the exact value).
double round_to_hundredths(double value);

// The clamped offset stored in the aim file; 0.0 when there is none. A file that exists but
// cannot be read as an offset also gives 0.0, with a console line saying so.
double load_aim_offset(const std::filesystem::path& path = default_aim_file());

// Writes the clamped offset atomically; throws when it cannot.
void save_aim_offset(double offset_deg, const std::filesystem::path& path = default_aim_file());

// The clamped median start line of the shots that report a horizontal launch angle, or
// nothing with fewer than MIN_CALIBRATION_SHOTS of them.
std::optional<double> offset_from_shots(const std::vector<Json>& shots);
int shots_with_start_line(const std::vector<Json>& shots);

// The clamped angle of the aim point seen from the device; nothing when a value is missing or
// the distance is not positive.
std::optional<double> offset_from_geometry(std::optional<double> distance_ft,
                                           std::optional<double> lateral_in);

// Re-words the start-line word (Pull, Push, Straight) of a shot name for the corrected start
// line; the curve word stays.
std::string relabel_shot_name(const std::string& name, double corrected_hla_deg, double offset_deg);

// A corrected copy: start line, landing point and shot name seen from the true target line.
// The input is never modified.
Json apply_aim(const Json& shot, double offset_deg);

// The view every directional reader gets: a copy whose open_golf_coach and its
// us_customary_units are always objects, corrected when the offset is not zero.
Json aim_corrected_view(const Json& shot, double offset_deg);

} // namespace twk
