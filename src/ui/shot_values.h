#pragma once

#include "core/json.h"

#include <string>

namespace twk::ui {

// The numbers and names the pages show for the current shot, read from its aim-corrected view
// with the golfer's hand applied. Missing values take their defaults; nothing here is ever
// written back.
struct ShotValues {
    double club_path = 0.0;
    double face_to_path = 0.0;
    double face_to_target = 0.0;
    bool club_path_known = false;
    bool face_to_path_known = false;
    bool face_to_target_known = false;
    double vertical_launch = 0.0;
    double horizontal_launch = 0.0;
    double side_spin = 0.0;
    double back_spin = 0.0;
    double spin_axis = 0.0;
    double total_spin = 0.0;
    double smash = 0.0;
    double hang_time = 0.0;
    double descent = 0.0;
    double efficiency = 0.0;
    double ball_speed = 0.0;
    double club_speed = 0.0;
    double carry = 0.0;
    double total = 0.0;
    double offline = 0.0;
    double apex = 0.0;
    std::string shot_name = "Ready";
    std::string shot_rank = "A";
    double optimal_maximum = 0.0;
    double closure_rate = 0.0;
    double attack_angle = 0.0;
    double dynamic_loft = 0.0;
};

// The values with no current shot: every number 0, every flag false, "Ready" and "A".
ShotValues no_shot_values();

// The values of a shot view (the aim-corrected copy) for a golfer of the given hand.
ShotValues shot_values(const Json& view, bool left_handed);

} // namespace twk::ui
