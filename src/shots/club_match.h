#pragma once

#include <optional>
#include <string>
#include <vector>

namespace twk {

// A comparable key for a club name as golf simulators and golfers write it ("7i", "Iron 7",
// "3W", "56°", "Pitching Wedge", "PW"), or nothing for a blank name.
std::optional<std::string> club_key(const std::string& name);

// The bag's own name for a club named by the simulator, when exactly one bag club matches.
std::optional<std::string> match_gspro_club(const std::string& raw_name,
                                            const std::vector<std::string>& bag_names);

} // namespace twk
