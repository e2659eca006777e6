#pragma once

#include "core/json.h"

#include <optional>
#include <string>
#include <vector>

namespace twk {

extern const std::vector<std::string> DEFAULT_CLUBS;
extern const std::vector<std::string> BAG_CATEGORIES;

// The bag as a new golfer gets it.
Json default_bag();
std::string infer_club_category(const std::string& name);
bool is_default_club(const std::string& name);

// A club's chart colour ("#RRGGBB"): long clubs cool, short clubs warm. A series name
// "club \u00b7 ball" shades the club's colour by the ball (its place in the ball list).
std::string get_club_color(const std::string& name, const std::vector<std::string>& balls);

// The golfer's equipment as it lives on the interface thread and in the history file.
struct EquipmentState {
    std::vector<std::string> clubs = DEFAULT_CLUBS;
    std::string current_club = "7 Iron";
    Json bag = Json::array();
    std::vector<std::string> balls;
    std::optional<std::string> current_ball;
    std::string bag_scope = "session";
    bool is_left_handed = false;

    bool has_club(const std::string& name) const;
    // The first bag record with exactly that name, or nullptr.
    const Json* get_bag_club(const std::string& name) const;
    Json* get_bag_club(const std::string& name);
    // Every name in the club list that is not a default club, in list order.
    std::vector<std::string> custom_clubs() const;
};

} // namespace twk
