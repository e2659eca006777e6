#pragma once

#include "core/json.h"

#include <optional>
#include <string>
#include <vector>

namespace twk::testing {

// A launch-monitor shot with the values the analytics read set exactly (the rest realistic).
struct ShotSpec {
    std::string club = "7 Iron";
    double ball_mph = 110.0;
    double launch = 17.0;
    double spin = 6800.0;
    double carry = 160.0;
    double axis = 0.0;
};
Json spec_shot(const ShotSpec& spec, int seed = 0);

// A realistic stored history: for each club of a 14-club bag, full swings spread around the
// club's typical ball speed, launch, spin and carry, with a little curve.
std::vector<Json> realistic_bag_history(int swings_per_club, int seed = 1);

// The clubs of that bag, longest first, with their typical ball speed.
struct BagClub {
    const char* name;
    double ball_mph, launch, spin, carry;
};
const std::vector<BagClub>& realistic_bag();

} // namespace twk::testing
