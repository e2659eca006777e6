/*
 * Builds deterministic synthetic shot records and history-file text for the benchmarks, plus two
 * timing helpers. generate_shot seeds its generator from the shot index, so the same index and
 * club always give the same record. Each record perturbs a club's nominal speed, launch, spin and
 * carry with normal noise, then writes SI values, imperial copies and handed pairs. history_text
 * groups shots into sessions of sixty, picks each shot's club with club_for, and wraps the
 * sessions with the default bag, one ball and right-handed play.
 */
#include "support/bench_support.h"

#include "shots/equipment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace twk::bench {

namespace {

// Nominal figures for one club: ball speed in mph, launch in degrees, spin in rpm and carry in
// yards. generate_shot adds noise around these.
struct ClubModel {
    const char* name;
    double ball_mph;
    double launch;
    double spin;
    double carry_yd;
};

// Order matters. club_for steps through this list in blocks of 25 shots, and model_for falls back
// to entry 7.
constexpr std::array<ClubModel, 14> CLUBS = {{
    {"Driver", 150, 12.5, 2700, 245},
    {"3 Wood", 142, 11.5, 3500, 225},
    {"5 Wood", 135, 12.5, 4200, 210},
    {"3 Hybrid", 130, 13.0, 4500, 200},
    {"4 Iron", 124, 13.5, 4800, 190},
    {"5 Iron", 119, 14.5, 5300, 180},
    {"6 Iron", 114, 16.0, 6000, 170},
    {"7 Iron", 108, 17.5, 6800, 160},
    {"8 Iron", 102, 19.5, 7600, 148},
    {"9 Iron", 96, 21.5, 8400, 136},
    {"PW", 90, 24.0, 9000, 124},
    {"GW", 84, 26.5, 9500, 112},
    {"SW", 78, 29.0, 10000, 98},
    {"LW", 70, 32.0, 10500, 82},
}};

// Matches the exact name only. Any other string (for example "7i") gets the 7 Iron figures, while
// the record keeps the name it was given.
const ClubModel& model_for(const std::string& club) {
    for (const auto& model : CLUBS) {
        if (club == model.name) return model;
    }
    return CLUBS[7];
}

// Example: round_to(0.91234, 3) scales by 1000 to 912.34, rounds to 912 and divides back to 0.912.
double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The left-handed value is the right-handed one negated, so handed(2.0) gives 2.0 and -2.0.
Json handed(double right) {
    return Json{{"right_handed", right}, {"left_handed", -right}};
}

} // namespace

// index / 25 picks the block and the modulo wraps over the 14 clubs. Index 30 gives "3 Wood", and
// index 350 returns to "Driver".
std::string club_for(int index) {
    return CLUBS[static_cast<size_t>(index / 25) % CLUBS.size()].name;
}

Json generate_shot(int index, const std::string& club) {
    // Seeded from the index alone, so records are reproducible. Each later value depends on how
    // many draws came before it, so adding or reordering a noise call changes every field after
    // that point.
    std::mt19937_64 random(static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ULL + 7);
    std::normal_distribution<double> noise(0.0, 1.0);
    const ClubModel& model = model_for(club);
    const double ball_mph = model.ball_mph * (1.0 + 0.03 * noise(random));
    // Converts mph to metres per second.
    const double ball_mps = ball_mph / 2.236936;
    // The absolute value keeps smash at 1.25 or above, so club speed never exceeds ball speed
    // divided by 1.25.
    const double smash = 1.25 + 0.05 * std::abs(noise(random));
    const double club_mps = ball_mps / smash;
    const double launch = model.launch + 1.5 * noise(random);
    const double spin = model.spin * (1.0 + 0.08 * noise(random));
    // Yards to metres, scaled by how fast this ball came off the face. With no noise, the Driver
    // gives 245 / 1.09361 ≈ 224.0 m.
    const double carry_m = model.carry_yd / 1.09361 * (ball_mph / model.ball_mph) + 3.0 * noise(random);
    const double total_m = carry_m * (1.04 + 0.02 * std::abs(noise(random)));
    const double offline_m = 6.0 * noise(random);
    const double path = 2.0 * noise(random);
    const double face = 1.5 * noise(random);
    const double axis = 4.0 * noise(random);

    Json shot = Json::object();
    shot["type"] = "shot";
    // Spaced 37 s apart per index, plus under 1 ms of jitter. Timestamps therefore rise strictly
    // with the index.
    shot["timestamp_ns"] =
        static_cast<std::int64_t>(1700000000000000000LL + static_cast<std::int64_t>(index) * 37000000000LL +
                                  static_cast<std::int64_t>(random() % 1000000));
    shot["ball_speed_meters_per_second"] = ball_mps;
    shot["vertical_launch_angle_degrees"] = launch;
    shot["horizontal_launch_angle_degrees"] = 1.2 * noise(random);
    shot["total_spin_rpm"] = spin;
    shot["spin_axis_degrees"] = axis;
    // Cycles 0 to 199.
    shot["session_shot_index"] = index % 200;
    shot["radar_confidence"] = round_to(0.9 + 0.05 * noise(random), 3);
    shot["firmware_version"] = "2.7.13-rc4";

    Json ogc = Json::object();
    ogc["carry_distance_meters"] = carry_m;
    ogc["total_distance_meters"] = total_m;
    ogc["offline_distance_meters"] = offline_m;
    ogc["club_speed_meters_per_second"] = club_mps;
    ogc["smash_factor"] = smash;
    ogc["total_spin_rpm"] = spin;
    // Splits total spin into backspin and sidespin by the spin axis, converted from degrees to
    // radians.
    ogc["backspin_rpm"] = spin * std::cos(axis * M_PI / 180.0);
    ogc["sidespin_rpm"] = spin * std::sin(axis * M_PI / 180.0);
    ogc["spin_axis_degrees"] = axis;
    ogc["vertical_launch_angle_degrees"] = launch;
    ogc["descent_angle_degrees"] = 40.0 + 0.4 * launch + noise(random);
    ogc["hang_time_seconds"] = 4.5 + carry_m / 80.0 + 0.2 * noise(random);
    ogc["apex_height_meters"] = 20.0 + launch * 0.8 + noise(random);
    ogc["distance_efficiency_percent"] = 90.0 + 3.0 * noise(random);
    ogc["distance_potential_yards"] = handed(model.carry_yd * 1.05);
    ogc["club_path_degrees"] = handed(path);
    ogc["club_face_to_path_degrees"] = handed(face - path);
    ogc["club_face_to_target_degrees"] = handed(face);
    ogc["dynamic_loft_degrees"] = handed(launch + 4.0 + noise(random));
    ogc["angle_of_attack_degrees"] = handed(-3.0 + 1.5 * noise(random));
    ogc["face_closure_rate_dps"] = handed(1800.0 + 300.0 * noise(random));
    const char* names[] = {"Straight", "Draw", "Fade", "Push", "Pull", "Hook", "Slice"};
    // Picks one of the seven names with equal weight. Both handed sides get the same word.
    const std::string name = names[random() % 7];
    ogc["shot_name"] = Json{{"right_handed", name}, {"left_handed", name}};
    ogc["shot_rank"] = Json{{"right_handed", "B"}, {"left_handed", "B"}};
    ogc["shot_color_rgb"] =
        Json{{"right_handed", Json::array({63, 167, 214})}, {"left_handed", Json::array({214, 167, 63})}};
    ogc["face_impact"] = Json{{"horizontal_mm", round_to(4.0 * noise(random), 2)},
                              {"vertical_mm", round_to(3.0 * noise(random), 2)},
                              {"confidence", round_to(0.8 + 0.1 * noise(random), 3)}};
    Json us = Json::object();
    // Imperial copies use 1.09361 yards per metre, 3.28084 feet per metre and 2.236936 mph per
    // m/s.
    us["carry_distance_yards"] = carry_m * 1.09361;
    us["total_distance_yards"] = total_m * 1.09361;
    us["offline_distance_yards"] = offline_m * 1.09361;
    us["ball_speed_mph"] = ball_mph;
    us["club_speed_mph"] = club_mps * 2.236936;
    us["peak_height_yards"] = (20.0 + launch * 0.8) * 1.09361;
    us["apex_height_feet"] = (20.0 + launch * 0.8) * 3.28084;
    us["apex_height_yards"] = (20.0 + launch * 0.8) * 1.09361;
    us["optimal_maximum_distance_yards"] = handed(model.carry_yd * 1.06);
    ogc["us_customary_units"] = us;
    shot["open_golf_coach"] = ogc;

    shot["club"] = club;
    shot["club_color"] = "#C9D78D";
    shot["ball"] = "Pro V1";
    shot["timestamp"] = "07:42 PM";
    return shot;
}

// Elapsed steady-clock time in fractional milliseconds.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy, so sorting does not disturb the caller. Needs at least one value. For
// an even count it returns the upper middle element, so {1, 2, 3, 4} gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string history_text(int shots) {
    Json sessions = Json::array();
    // With 130 shots, sessions start at 0, 60 and 120 and hold 60, 60 and 10 shots. They are
    // numbered 1 to 3 in both id and name.
    for (int start = 0; start < shots; start += 60) {
        Json session = Json::object();
        session["id"] = "sess_" + std::to_string(1700000000 + start) + "_" + std::to_string(start / 60 + 1);
        session["name"] = "Session " + std::to_string(start / 60 + 1);
        session["created_at"] = "2025-06-01 18:30";
        session["shots"] = Json::array();
        // std::min cuts the last session short at the requested total.
        for (int i = start; i < std::min(shots, start + 60); ++i)
            session["shots"].push_back(generate_shot(i, club_for(i)));
        sessions.push_back(std::move(session));
    }
    Json document = Json::object();
    document["sessions"] = std::move(sessions);
    document["custom_clubs"] = Json::array();
    document["bag"] = default_bag();
    document["is_left_handed"] = false;
    document["balls"] = Json::array({Json{{"name", "Pro V1"}}});
    document["current_ball"] = "Pro V1";
    return dump_json(document);
}

} // namespace twk::bench
