/*
 * Turns a shot's aim-corrected view into the numbers and names the pages show. Each value is
 * looked up in the coach section, the US section or the view's top level, converted, and given a
 * default when it is absent. Values that depend on the golfer's hand pass through handed_number or
 * handed_text first. The three club-delivery values also keep a flag that tells a measured reading
 * apart from a defaulted 0.
 */
#include "ui/shot_values.h"

#include "records/shot_record.h"

namespace twk::ui {

// The "Ready" and "A" come from the struct's member initialisers. shot_values falls back to
// "Straight" instead when a view has no shot name.
ShotValues no_shot_values() {
    return ShotValues{};
}

namespace {

// Turns an empty lookup into the field's default, so every number in ShotValues is set even when
// the view lacks it.
double or_default(std::optional<double> value, double fallback) {
    return value ? *value : fallback;
}

// The first member of the list that holds something (not null, not an empty object or text).
const Json* first_measured(std::initializer_list<const Json*> candidates) {
    // The list's order is its priority, so an earlier key wins whenever it is measured. The result
    // is nullptr when no candidate holds anything.
    for (const Json* candidate : candidates) {
        if (is_measured(candidate)) return candidate;
    }
    return nullptr;
}

} // namespace

// number turns a missing member into nullopt, so or_default supplies the default. For example, a
// view without carry_distance_yards gives carry 0.0.
ShotValues shot_values(const Json& view, bool left_handed) {
    ShotValues v;
    const Json* ogc = coach_section(view);
    const Json* us = us_section(view);
    auto coach = [&](std::string_view key) { return present(ogc, key); };
    auto top = [&](std::string_view key) { return present(&view, key); };
    auto number = [](const Json* value) { return value != nullptr ? as_number(*value) : std::nullopt; };

    // The three club-delivery values: a plain number is a right-handed reading.
    v.club_path = or_default(handed_number(coach("club_path_degrees"), left_handed, true), 0.0);
    v.face_to_path = or_default(handed_number(coach("club_face_to_path_degrees"), left_handed, true), 0.0);
    v.face_to_target =
        or_default(handed_number(coach("club_face_to_target_degrees"), left_handed, true), 0.0);
    // The known flags test the raw coach member with is_measured. A club path that is absent gives
    // club_path 0.0 with club_path_known false, while a measured 0 gives 0.0 with the flag true.
    v.club_path_known = is_measured(ogc != nullptr ? find_member(*ogc, "club_path_degrees") : nullptr);
    v.face_to_path_known =
        is_measured(ogc != nullptr ? find_member(*ogc, "club_face_to_path_degrees") : nullptr);
    v.face_to_target_known =
        is_measured(ogc != nullptr ? find_member(*ogc, "club_face_to_target_degrees") : nullptr);

    v.vertical_launch = or_default(number(top("vertical_launch_angle_degrees")), 0.0);
    v.horizontal_launch = or_default(number(top("horizontal_launch_angle_degrees")), 0.0);
    v.side_spin = or_default(number(coach("sidespin_rpm")), 0.0);
    v.back_spin = or_default(number(coach("backspin_rpm")), 0.0);
    v.spin_axis = or_default(number(coach("spin_axis_degrees")), 0.0);
    v.total_spin = or_default(number(coach("total_spin_rpm")), 0.0);
    // Smash defaults to 1.23 rather than 0 like the other numbers.
    v.smash = or_default(number(coach("smash_factor")), 1.23);
    v.hang_time = or_default(number(coach("hang_time_seconds")), 0.0);
    v.descent = or_default(number(coach("descent_angle_degrees")), 0.0);
    v.efficiency = or_default(number(coach("distance_efficiency_percent")), 0.0);
    // Speeds, distances and apex are read only from the US section, never from the coach section
    // or the top level.
    v.ball_speed = or_default(number(present(us, "ball_speed_mph")), 0.0);
    v.club_speed = or_default(number(present(us, "club_speed_mph")), 0.0);
    v.carry = or_default(number(present(us, "carry_distance_yards")), 0.0);
    v.total = or_default(number(present(us, "total_distance_yards")), 0.0);
    v.offline = or_default(number(present(us, "offline_distance_yards")), 0.0);
    v.apex = or_default(number(present(us, "peak_height_yards")), 0.0);

    v.shot_name = handed_text(coach("shot_name"), left_handed).value_or("Straight");
    v.shot_rank = handed_text(coach("shot_rank"), left_handed).value_or("A");

    // The other handed values use a plain number as it stands.
    const Json* optimal = present(us, "optimal_maximum_distance_yards");
    // The US section's optimal maximum comes first. The coach's distance potential is used only
    // when the US member is absent.
    if (optimal == nullptr) optimal = coach("distance_potential_yards");
    v.optimal_maximum = or_default(handed_number(optimal, left_handed, false), 0.0);
    // Closure rate takes the first of three keys that holds something, so an empty coach member
    // falls through to the next key.
    v.closure_rate =
        or_default(handed_number(first_measured({coach("face_closure_rate_dps"), top("face_closure_rate_dps"),
                                                 coach("closure_rate_dps")}),
                                 left_handed, false),
                   0.0);
    // Attack angle and, below, dynamic loft fall back to the top level only when the coach lookup
    // returns null, not when the value it returns is empty.
    const Json* attack = coach("angle_of_attack_degrees");
    v.attack_angle = or_default(
        handed_number(attack != nullptr ? attack : top("angle_of_attack_degrees"), left_handed, false), 0.0);
    const Json* loft = coach("dynamic_loft_degrees");
    v.dynamic_loft = or_default(
        handed_number(loft != nullptr ? loft : top("dynamic_loft_degrees"), left_handed, false), 0.0);
    return v;
}

} // namespace twk::ui
