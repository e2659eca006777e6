#pragma once

#include <optional>
#include <string_view>

namespace twk {

// The families of clubs the Index weighs differently. A club outside them (the putter, a name
// the rules do not recognise) is still measured but never gets a composite score.
enum class ClubCategory { woods, long_clubs, irons, wedges };

std::optional<ClubCategory> index_club_category(std::string_view club);

// "woods", "long", "irons", "wedges".
std::string_view category_name(ClubCategory category);

} // namespace twk
