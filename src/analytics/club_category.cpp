/*
 * Sorts a club name into one of the four Index families using exact names and substrings checked
 * in a fixed order, and gives each family the text name it is written under.
 */
#include "analytics/club_category.h"

namespace twk {

namespace {
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
} // namespace

std::optional<ClubCategory> index_club_category(std::string_view club) {
    // The first rule that matches wins: "Hybrid Wedge" would be long, not a wedge.
    if (club == "Putter") return std::nullopt;
    if (club == "Driver" || contains(club, "Wood")) return ClubCategory::woods;
    // "3 Iron" and "4 Iron" must be tested here, before the general "Iron" rule below would take
    // them as irons.
    if (contains(club, "Hybrid") || club == "3 Iron" || club == "4 Iron") return ClubCategory::long_clubs;
    if (club == "PW" || club == "GW" || club == "SW" || club == "LW" || contains(club, "Wedge"))
        return ClubCategory::wedges;
    if (contains(club, "Iron")) return ClubCategory::irons;
    return std::nullopt;
}

std::string_view category_name(ClubCategory category) {
    switch (category) {
    case ClubCategory::woods:
        return "woods";
    case ClubCategory::long_clubs:
        return "long";
    case ClubCategory::irons:
        return "irons";
    case ClubCategory::wedges:
        return "wedges";
    }
    return "";
}

} // namespace twk
