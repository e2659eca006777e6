#pragma once

#include "analytics/shot_list.h"

#include <optional>
#include <string>
#include <vector>

namespace twk {

// Every Index attribute, the combine, the pressure comparison, the report's exclusion counts and
// the strike view's peer statistics score the same shots, the ones that pass this gate, so two
// numbers on one card always describe the same swings.

inline constexpr double FULL_SWING_ANCHOR_Q = 0.8;
inline constexpr double PARTIAL_SWING_RATIO = 0.75;
inline constexpr size_t MIN_SHOTS_FOR_ANCHOR = 10;
inline constexpr size_t MIN_SHOTS_PROVISIONAL = 15;
inline constexpr size_t MIN_SHOTS_ESTABLISHED = 30;

// Ordered so that the weaker of two tiers is their minimum. Written to JSON as its integer.
enum class ConfidenceTier : int { UNRATED = 0, PROVISIONAL = 1, ESTABLISHED = 2 };

ConfidenceTier club_confidence(size_t n_valid);

// The club a shot groups under: its club name, or "Unknown" when absent or empty.
std::string club_key(const Json& shot);

// The values the gate reads, each only when it parses as a finite number greater than 0.
std::optional<double> gate_ball_speed(const Json& shot); // open_golf_coach.us_customary_units.ball_speed_mph
std::optional<double> gate_total_spin(const Json& shot); // top-level total_spin_rpm
// open_golf_coach.us_customary_units.carry_distance_yards, else the top-level
// carry_distance_yards, else carry (each used only when the ones before are absent or null).
std::optional<double> gate_carry(const Json& shot);

// Passes a shot that could be measured (not a putter, not excluded, with spin and ball speed);
// with at least ten of those it also drops partial swings, judged against the 0.8 quantile of
// the ball speeds in exactly the list passed. Input order is kept.
ShotRefs valid_shots(ShotSpan shots);

struct ClubShots {
    std::string club;
    ShotRefs shots;
};
// Clubs in the order they first occur; each club's shots in input order.
using ShotsByClub = std::vector<ClubShots>;

// The gate applied to each club's own shots: a half wedge is judged against full wedges, not
// against the driver. The Index and its attributes score these.
ShotsByClub valid_shots_by_club(ShotSpan shots);

} // namespace twk
