/*
 * Generates simulated shot messages: club_profiles holds one centre profile per club, find_club
 * matches a typed name to one, and ShotModel::next_shot draws one swing around a profile and
 * builds the full JSON message from it. A swing starts from a random strike point on the face,
 * whose distance from centre lowers smash and shifts launch and spin. Club path and face then set
 * the start direction and spin axis, and those feed carry, curve, descent, apex and the rank.
 * Smash and club speed are not taken from the drawn club speed but derived from ball speed, launch
 * and spin through compute_smash_confidence. Every random value comes from the one seeded engine,
 * in a fixed order.
 */
#include "shot_model.h"

#include "analytics/plausibility.h"
#include "core/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>

namespace twk::sim {

namespace {

// The drawn values are in miles per hour, yards and feet; the SI fields divide by these, and
// MPH_PER_MPS also turns the derived club speed back into miles per hour.
constexpr double MPH_PER_MPS = 2.236936;
constexpr double YARDS_PER_METRE = 1.09361;
constexpr double FEET_PER_METRE = 3.28084;

// Rounds half away from zero at the given number of decimals: round_to(3.14159, 2) scales to
// 314.159, rounds to 314 and returns 3.14.
double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Pairs a direction with its mirror for a left-handed golfer, so 1.5 gives right 1.5 and left
// -1.5; zero is handled apart so the left value is 0.0 rather than negative zero.
Json handed(double right) {
    return Json{{"right_handed", right}, {"left_handed", right == 0.0 ? 0.0 : -right}};
}

Json handed_text(const std::string& right, const std::string& left) {
    return Json{{"right_handed", right}, {"left_handed", left}};
}

// The shot shape for a right-handed golfer, and the same flight named from the other side.
std::pair<std::string, std::string> shot_names(double start_deg, double axis_deg) {
    // Both angles are mirrored for the left-handed name, so start 3.0 with axis -5.0 reads "Push
    // Draw" for a right-hander and "Pull Fade" for a left-hander.
    auto name = [&](bool left_handed) {
        const double start = left_handed ? -start_deg : start_deg;
        const double axis = left_handed ? -axis_deg : axis_deg;
        // Within 2.5 degrees either way an angle names nothing; past 9 degrees of axis a draw
        // becomes a hook and a fade a slice.
        std::string begins = start > 2.5 ? "Push" : start < -2.5 ? "Pull" : "";
        std::string curves = axis < -9.0   ? "Hook"
                             : axis < -2.5 ? "Draw"
                             : axis > 9.0  ? "Slice"
                             : axis > 2.5  ? "Fade"
                                           : "";
        if (begins.empty() && curves.empty()) return std::string("Straight");
        if (begins.empty()) return curves;
        if (curves.empty()) return begins;
        return begins + " " + curves;
    };
    return {name(false), name(true)};
}

// Lowercases and drops spaces, hyphens and underscores, so "7-Iron", "7 iron" and "7_IRON" all
// become "7iron".
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : to_lower_ascii(text)) {
        if (c != ' ' && c != '-' && c != '_') out.push_back(c);
    }
    return out;
}

} // namespace

// Built once on the first call and shared by reference; its order is the search order of
// find_club. Profiles under 4600 rpm (Driver through Hybrid) count as woods in next_shot.
const std::vector<ClubProfile>& club_profiles() {
    static const std::vector<ClubProfile> profiles = {
        // name, ball speed mph, smash, launch deg, spin rpm, carry yd, descent deg, apex ft,
        // dynamic loft deg, angle of attack deg
        {"Driver", 155.0, 1.47, 12.5, 2700, 240, 38, 96, 14.5, -0.5},
        {"3 Wood", 144.0, 1.46, 11.5, 3600, 220, 42, 88, 15.5, -2.0},
        {"5 Wood", 135.0, 1.44, 12.5, 4300, 205, 45, 90, 17.5, -2.5},
        {"Hybrid", 128.0, 1.42, 13.0, 4500, 190, 46, 84, 18.5, -3.0},
        {"4 Iron", 124.0, 1.40, 13.0, 4700, 180, 46, 84, 18.0, -3.5},
        {"5 Iron", 119.0, 1.38, 14.0, 5200, 172, 47, 87, 19.5, -3.8},
        {"6 Iron", 114.0, 1.36, 16.0, 6000, 162, 48, 87, 21.5, -4.0},
        {"7 Iron", 108.0, 1.33, 18.0, 6800, 152, 49, 90, 24.0, -4.2},
        {"8 Iron", 103.0, 1.31, 20.0, 7500, 142, 50, 90, 26.5, -4.4},
        {"9 Iron", 97.0, 1.27, 22.0, 8200, 130, 51, 87, 29.5, -4.7},
        {"PW", 92.0, 1.23, 25.0, 9000, 118, 51, 84, 33.0, -5.0},
        {"GW", 85.0, 1.20, 27.0, 9500, 105, 51, 78, 36.0, -5.0},
        {"SW", 78.0, 1.17, 30.0, 10000, 92, 52, 72, 40.0, -5.0},
        {"LW", 68.0, 1.12, 33.0, 10500, 75, 52, 63, 45.0, -5.0},
    };
    return profiles;
}

// Returns a copy of the first profile whose squeezed name equals the squeezed request, or nullopt
// when none does, so "pw" finds "PW" but "Pitching Wedge" finds nothing.
std::optional<ClubProfile> find_club(const std::string& name) {
    const std::string wanted = squeeze(name);
    for (const ClubProfile& club : club_profiles()) {
        if (squeeze(club.name) == wanted) return club;
    }
    return std::nullopt;
}

ShotModel::ShotModel(std::uint64_t seed) : random_(seed) {
    run_id_ = "sim-" + std::to_string(unix_seconds_now());
}

// A fresh distribution per call draws from the shared engine, so adding, removing or reordering
// normal() calls in next_shot changes every later value for the same seed.
double ShotModel::normal(double mean, double spread) {
    return std::normal_distribution<double>(mean, spread)(random_);
}

Json ShotModel::next_shot(const ClubProfile& club) {
    // woody picks the curve factor, gear effect and face closure rate; a mishit comes with
    // probability 0.07.
    const bool woody = club.spin_rpm < 4600;
    const bool mishit = std::uniform_real_distribution<double>(0.0, 1.0)(random_) < 0.07;

    // Where the ball met the face (heel and high positive) drives much of what follows.
    const double impact_h = mishit ? normal(0.0, 14.0) : normal(0.0, 5.0);
    // A mishit strikes wider and centred 7 mm low; each millimetre low lowers launch by 0.12
    // degrees and adds 55 rpm, so -7 mm gives -0.84 degrees and +385 rpm.
    const double impact_v = mishit ? normal(-7.0, 5.0) : normal(0.0, 3.5);
    const double off_centre = std::hypot(impact_h, impact_v);

    const double club_mph = club.ball_speed_mph / club.smash * normal(1.0, 0.025);
    // Each millimetre off centre costs 0.0035 of smash (10 mm costs 0.035); the min keeps a lucky
    // noise draw from lifting smash more than 0.02 above the profile.
    const double smash = std::min(club.smash + 0.02, club.smash - 0.0035 * off_centre + normal(0.0, 0.008));
    const double ball_mph = club_mph * smash;
    const double launch = club.launch_deg + normal(0.0, 1.2) + 0.12 * impact_v;
    // The 900 rpm floor keeps spin positive for spin_ratio and for the backspin and sidespin
    // split.
    const double spin = std::max(900.0, club.spin_rpm * normal(1.0, 0.07) - 55.0 * impact_v);

    const double path = normal(0.0, 2.5);
    const double face = normal(0.0, 1.8) + 0.2 * path;
    const double face_to_path = face - path;
    // The start direction follows the face for 80 percent and the path for 20, while curve follows
    // face minus path.
    const double start = 0.8 * face + 0.2 * path;
    // Lower-spinning clubs curve more for the same face-to-path; gear effect turns heel
    // strikes of a wood into fades and toe strikes into draws.
    double axis = face_to_path * (woody ? 2.2 : 1.3) + (woody ? 0.35 * impact_h : 0.0) + normal(0.0, 0.8);
    // Clamping to 45 degrees either way also caps the carry loss from the axis term at about 16
    // percent, since sqrt(cos 45°) is about 0.84.
    axis = std::clamp(axis, -45.0, 45.0);

    const double speed_ratio = ball_mph / club.ball_speed_mph;
    const double spin_ratio = spin / club.spin_rpm;
    // Carry scales from the profile's carry: a faster ball adds distance by the 1.25 power, launch
    // or spin away from the profile cost distance quadratically, and a tilted axis shortens it. On
    // profile with axis 0 a Driver carries exactly 240 yards; axis 20 alone gives 240 × sqrt(cos
    // 20°) ≈ 233.
    double carry = club.carry_yards * std::pow(speed_ratio, 1.25) *
                   (1.0 - 0.0035 * std::pow(launch - club.launch_deg, 2)) *
                   (1.0 - 0.25 * std::pow(spin_ratio - 1.0, 2)) * std::sqrt(std::cos(radians(axis)));
    // The 5-yard floor also keeps carry nonzero for the offline_share and efficiency divisions
    // below.
    carry = std::max(carry, 5.0);
    const double descent =
        club.descent_deg + 0.9 * (launch - club.launch_deg) + 0.0012 * (spin - club.spin_rpm);
    // Steeper landings roll less: a Driver landing at 38 degrees rolls (55 − 38) / 190 ≈ 8.9
    // percent, so 240 carry totals about 261; from about 53.5 degrees on, the 0.008 floor applies.
    const double rollout = std::max(0.008, (55.0 - descent) / 190.0);
    const double total = carry * (1.0 + rollout);
    // Offline adds the drift from the start direction to 55 percent of the carry bent by the axis:
    // start 2 degrees, axis 0 and 240 carry give 240 × sin 2° ≈ 8.4 yards.
    const double offline = carry * std::sin(radians(start)) + 0.55 * carry * std::sin(radians(axis));
    // Launch is floored at 2 degrees so the base of the fractional power stays positive.
    const double apex_feet = club.apex_feet * std::pow(speed_ratio, 1.6) *
                             std::pow(std::max(launch, 2.0) / club.launch_deg, 0.9) *
                             std::pow(spin_ratio, 0.25);
    // Hang time grows linearly with carry: 240 yards gives 6.6 seconds.
    const double hang = 1.6 + carry / 48.0;
    // Potential carry adds 4 percent to what this ball speed carries at the profile's yards per
    // mph, so a shot on profile scores 1 / 1.04 ≈ 96.2 percent, and the min caps lucky shots at
    // 100.
    const double potential_carry = ball_mph * (club.carry_yards / club.ball_speed_mph) * 1.04;
    const double potential_total = potential_carry * (1.0 + (55.0 - club.descent_deg) / 190.0);
    const double efficiency = std::min(100.0, 100.0 * carry / potential_carry);

    // The rank grades offline distance as a share of carry: 8.4 yards on 240 is 3.5 percent, a B.
    const double offline_share = std::abs(offline) / carry * 100.0;
    std::string rank = offline_share < 3.0    ? "A"
                       : offline_share < 6.0  ? "B"
                       : offline_share < 10.0 ? "C"
                                              : "D";
    // A mishit never ranks better than C, however straight it flew.
    if (mishit && (rank == "A" || rank == "B")) rank = "C";
    // Every rank produced above has an entry, so the at() lookups below find one.
    static const std::map<std::string, std::string> rank_colours = {
        {"A", "#2ECC71"}, {"B", "#3FA7D6"}, {"C", "#F5A623"}, {"D", "#E74C3C"}};
    const auto [right_name, left_name] = shot_names(start, axis);

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Every swing has its own time stamp, even two sent within the clock's resolution.
    last_ns_ =
        std::max<long long>(last_ns_ + 1, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    // count_ is raised before use, so the first shot of a run is numbered 1.
    ++count_;

    // Ball speed, launch and spin are rounded before compute_smash_confidence sees them, so the
    // derivation works from exactly the values the message reports.
    const double ball_mps = round_to(ball_mph / MPH_PER_MPS, 3);
    // The device tracks no club: it infers an effective COR from the ball's speed, launch and
    // spin as it reports them, limits it, and derives smash and then club speed from it. Wedges
    // and mishits therefore often report the floor's smash, as the real device does.
    const double raw_cor =
        compute_smash_confidence(ball_mps, round_to(launch, 2), round_to(spin, 1)).raw_cor.value_or(0.0);
    // A missing raw_cor enters the clamp as 0.0.
    const double cor = std::clamp(raw_cor, OGC_MIN_EFFECTIVE_COR, OGC_DRIVER_COR_LIMIT);
    // Smash follows the impact relation ball speed / club speed = (1 + e) / (1 + m/M), with e the
    // clamped COR, m the ball mass and M the clubhead mass.
    const double reported_smash = (1 + cor) / (1 + OGC_BALL_MASS_KG / OGC_CLUBHEAD_MASS_KG);
    const double club_mps = ball_mps / reported_smash;
    Json shot = Json::object();
    shot["type"] = "shot";
    // shotId is run_id_, a hyphen and count_, so the third shot of a run ends in "-3".
    shot["shotId"] = run_id_ + "-" + std::to_string(count_);
    shot["timestamp_ns"] = static_cast<std::int64_t>(last_ns_);
    shot["ball_speed_meters_per_second"] = ball_mps;
    shot["vertical_launch_angle_degrees"] = round_to(launch, 2);
    shot["horizontal_launch_angle_degrees"] = round_to(start, 2);
    shot["total_spin_rpm"] = round_to(spin, 1);
    shot["spin_axis_degrees"] = round_to(axis, 2);

    Json coach = Json::object();
    coach["carry_distance_meters"] = round_to(carry / YARDS_PER_METRE, 2);
    coach["total_distance_meters"] = round_to(total / YARDS_PER_METRE, 2);
    coach["offline_distance_meters"] = round_to(offline / YARDS_PER_METRE, 2);
    // These are the derived club speed and smash, unrounded, not club_mph and smash drawn above.
    coach["club_speed_meters_per_second"] = club_mps;
    coach["smash_factor"] = reported_smash;
    coach["total_spin_rpm"] = round_to(spin, 1);
    // Spin splits by the axis: axis 0 puts all of it into backspin and none into sidespin.
    coach["backspin_rpm"] = round_to(spin * std::cos(radians(axis)), 1);
    coach["sidespin_rpm"] = round_to(spin * std::sin(radians(axis)), 1);
    coach["spin_axis_degrees"] = round_to(axis, 2);
    coach["vertical_launch_angle_degrees"] = round_to(launch, 2);
    coach["descent_angle_degrees"] = round_to(descent, 2);
    coach["hang_time_seconds"] = round_to(hang, 2);
    coach["apex_height_meters"] = round_to(apex_feet / FEET_PER_METRE, 2);
    coach["distance_efficiency_percent"] = round_to(efficiency, 1);
    // A distance, not a direction: the same from either side.
    const Json potential = {{"right_handed", round_to(potential_total, 1)},
                            {"left_handed", round_to(potential_total, 1)}};
    coach["distance_potential_yards"] = potential;
    // Path and face angles are directions, so handed() mirrors them for the left-handed value.
    coach["club_path_degrees"] = handed(round_to(path, 2));
    coach["club_face_to_path_degrees"] = handed(round_to(face_to_path, 2));
    coach["club_face_to_target_degrees"] = handed(round_to(face, 2));
    // Dynamic loft moves 0.6 degrees per degree of launch away from the profile, plus noise.
    coach["dynamic_loft_degrees"] =
        round_to(club.dynamic_loft_deg + 0.6 * (launch - club.launch_deg) + normal(0, 0.8), 2);
    coach["angle_of_attack_degrees"] = round_to(club.attack_deg + normal(0.0, 1.2), 2);
    coach["face_closure_rate_dps"] = round_to((woody ? 2400.0 : 1700.0) * normal(1.0, 0.12), 0);
    coach["shot_name"] = handed_text(right_name, left_name);
    // Rank and colour describe the result, not a direction, so both hands get the same value.
    coach["shot_rank"] = handed_text(rank, rank);
    coach["shot_color_rgb"] = handed_text(rank_colours.at(rank), rank_colours.at(rank));
    coach["face_impact"] = {{"horizontal_mm", round_to(impact_h, 1)}, {"vertical_mm", round_to(impact_v, 1)}};

    Json us = Json::object();
    us["carry_distance_yards"] = round_to(carry, 2);
    us["total_distance_yards"] = round_to(total, 2);
    us["offline_distance_yards"] = round_to(offline, 2);
    us["ball_speed_mph"] = round_to(ball_mph, 2);
    us["club_speed_mph"] = round_to(club_mps * MPH_PER_MPS, 2);
    // peak_height_yards and apex_height_yards hold the same value, apex feet divided by 3.
    us["peak_height_yards"] = round_to(apex_feet / 3.0, 2);
    us["apex_height_feet"] = round_to(apex_feet, 1);
    us["apex_height_yards"] = round_to(apex_feet / 3.0, 2);
    us["optimal_maximum_distance_yards"] = potential;
    coach["us_customary_units"] = us;
    shot["open_golf_coach"] = coach;
    return shot;
}

} // namespace twk::sim
