#pragma once

#include "core/json.h"

#include <optional>

namespace twk {

inline constexpr double OGC_BALL_MASS_KG = 0.04593;
inline constexpr double OGC_CLUBHEAD_MASS_KG = 0.2;
inline constexpr double OGC_DRIVER_COR_LIMIT = 0.83;
inline constexpr double OGC_MIN_EFFECTIVE_COR = 0.52;
inline constexpr double OGC_SMASH_AT_COR_FLOOR =
    (1 + OGC_MIN_EFFECTIVE_COR) / (1 + OGC_BALL_MASS_KG / OGC_CLUBHEAD_MASS_KG);
inline constexpr double OGC_SMASH_AT_COR_CEILING =
    (1 + OGC_DRIVER_COR_LIMIT) / (1 + OGC_BALL_MASS_KG / OGC_CLUBHEAD_MASS_KG);

// Whether the device's derived smash factor and club speed sit on a limit of its impact model,
// where many strikes report the same value and the numbers say nothing about the strike.
struct SmashConfidence {
    bool clamped = false;
    std::optional<double> raw_cor;
    std::optional<double> margin;
};

// Each argument is the shot's value: nullptr (absent) counts as 0; a value that is not a
// number makes the result unknown (not clamped, no COR, no margin).
SmashConfidence compute_smash_confidence(const Json* ball_speed_mps, const Json* vertical_launch_deg,
                                         const Json* total_spin_rpm);
SmashConfidence compute_smash_confidence(double ball_speed_mps, double vertical_launch_deg,
                                         double total_spin_rpm);

// For a stored shot, from its top-level values.
SmashConfidence smash_confidence_of(const Json& shot);

// Watches incoming shots for signs that the device's impact model no longer matches the
// constants above. Warns at most once per run of the program.
class OgcModelSync {
public:
    bool verify_ogc_model_sync(const Json& shot);
    bool warned() const { return warned_; }

private:
    bool warned_ = false;
};

} // namespace twk
