#pragma once

#include "analytics/flight_model.h"
#include "analytics/index_inputs.h"
#include "analytics/shot_gate.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace twk {

// The four per-club attributes of the Tarnwick Index, each scored over the gated shots of that
// club. A shot that lacks an attribute's input is left out of that attribute only.

inline constexpr double SHAPE_SPREAD_PLATEAU = 2.5;
inline constexpr double SHAPE_SPREAD_RATE = 10.0;
inline constexpr double SHAPE_SPREAD_FLOOR = 20.0;
inline constexpr double SHAPE_BIAS_FREE_LIMIT = 8.0;
inline constexpr double SHAPE_BIAS_RATE = 2.2;
inline constexpr double SHAPE_BIAS_PENALTY_CAP = 30.0;
inline constexpr size_t CONSISTENCY_RESIDUAL_MIN_SHOTS = 40;

struct AttributeEntry {
    double score = 0.0; // 0 to 1; Efficiency may exceed 1
    size_t count = 0;
    ConfidenceTier confidence = ConfidenceTier::UNRATED;
};

struct ConsistencyEntry {
    double cv = 0.0;
    std::string form; // "RAW" or "RESIDUAL"
    size_t count = 0;
    ConfidenceTier confidence = ConfidenceTier::UNRATED;
};

// Clubs without a score are absent.
using AttributeByClub = std::map<std::string, AttributeEntry>;
using ConsistencyByClub = std::map<std::string, ConsistencyEntry>;

// Carry of the launch over the best carry possible at that ball speed, both from the same model.
double efficiency_ratio(double bs_mph, double vla_deg, double spin_rpm);
double efficiency_ratio(double bs_mph, double vla_deg, double spin_rpm, const OptimumTable& table);

// Backspin repeatability against the tour's: 1.0 at or below the tour's variation. Nothing when
// the club has no norm or fewer than two spins are given.
std::optional<double> spin_control_ratio(std::span<const double> actual_spins, std::string_view club);

// Small, centred spin-axis scatter scores high: spread beyond 2.5 degrees and a mean axis
// beyond 8 degrees cost points. Nothing with fewer than two axes.
std::optional<double> shape_ratio(std::span<const double> actual_axes, bool is_left_handed);

// Over any list of shots: each club's own shots are gated first.
AttributeByClub efficiency_by_club(ShotSpan shots,
                                   const std::filesystem::path& table_path = optimum_table_path());
AttributeByClub spin_control_by_club(ShotSpan shots);
AttributeByClub shape_by_club(ShotSpan shots, bool is_left_handed);
ConsistencyByClub consistency_by_club(ShotSpan shots);

// Over shots already gated and grouped by club.
AttributeByClub efficiency_by_club(const IndexClubs& gated, const OptimumTable& table);
AttributeByClub spin_control_by_club(const IndexClubs& gated);
AttributeByClub shape_by_club(const IndexClubs& gated, bool is_left_handed);
ConsistencyByClub consistency_by_club(const IndexClubs& gated);

// Carry residual spread of a least-squares fit carry ~ speed + launch + spin, or nothing when
// the system is singular. Rows are (carry, speed, launch, spin).
struct CarryRow {
    double carry, speed, launch, spin;
};
std::optional<double> residual_sd(std::span<const CarryRow> rows);

} // namespace twk
