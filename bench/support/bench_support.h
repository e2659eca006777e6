#pragma once

#include "core/json.h"

#include <chrono>
#include <string>
#include <vector>

namespace twk::bench {

// A realistic launch-monitor shot record of 2-4 KB: SI values at the top level and in
// open_golf_coach, imperial copies in us_customary_units, handed pairs, reported impact, the
// application's own keys, and a few device keys the application does not know.
Json generate_shot(int index, const std::string& club);

// The club of the n-th shot in a history that rotates through a 14-club bag in blocks.
std::string club_for(int index);

// The text of a history file as a golfer builds it: sessions of about sixty shots rotating
// through the bag, the default bag, one ball.
std::string history_text(int shots);

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point start);
double median(std::vector<double> values);

} // namespace twk::bench
