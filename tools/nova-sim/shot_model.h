#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace twk::sim {

// What a reasonably good amateur produces with one club on a good swing: the centre of the
// spread the simulator draws from.
struct ClubProfile {
    std::string name;
    double ball_speed_mph;
    double smash;
    double launch_deg;
    double spin_rpm;
    double carry_yards;
    double descent_deg;
    double apex_feet;
    double dynamic_loft_deg;
    double attack_deg;
};

const std::vector<ClubProfile>& club_profiles();
// The profile whose name matches, ignoring case and blanks ("7iron", "7 Iron").
std::optional<ClubProfile> find_club(const std::string& name);

// Draws believable shots one after another: every value varies around the club's profile,
// related values move together (a thin strike loses ball speed and smash, an open face
// starts the ball right and curves it), and now and then a swing is a proper mishit.
class ShotModel {
public:
    explicit ShotModel(std::uint64_t seed);

    // One "shot" message in the launch monitor's shape: SI values at the top level and in
    // open_golf_coach, imperial copies in us_customary_units, handed pairs, a shotId unique
    // to this run of the simulator and the time of the shot in nanoseconds.
    Json next_shot(const ClubProfile& club);

private:
    double normal(double mean, double spread);
    std::mt19937_64 random_;
    std::string run_id_;
    long long count_ = 0;
    long long last_ns_ = 0;
};

} // namespace twk::sim
