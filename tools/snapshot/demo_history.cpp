/*
 * Builds a fixed history document for screenshots: count shots, each derived from its index
 * through wobble and a small club table, placed in the first of three sessions, plus the
 * is_left_handed flag. Each shot follows the live message layout, with SI values at the top level
 * and in open_golf_coach and yard-based copies in us_customary_units.
 */
#include "scatter.h"
#include "snapshot.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace twk::snapshot {

namespace {

// One club's centre values in the units the loop works in: mph, degrees, rpm and yards.
struct ClubModel {
    const char* name;
    double ball_mph;
    double smash;
    double launch;
    double spin;
    double carry;
    double apex_yards;
};

const std::vector<ClubModel>& clubs() {
    static const std::vector<ClubModel> table = {
        {"Driver", 148, 1.46, 12.5, 2700, 238, 35}, {"3 Wood", 138, 1.44, 11.8, 3600, 215, 32},
        {"5 Iron", 122, 1.36, 13.0, 5200, 178, 30}, {"7 Iron", 112, 1.33, 16.5, 6600, 158, 30},
        {"9 Iron", 100, 1.28, 21.0, 8200, 134, 29}, {"PW", 92, 1.24, 24.5, 9000, 118, 28},
    };
    return table;
}

// The left-handed value is the right-handed one negated.
Json handed(double right) {
    return Json{{"right_handed", right}, {"left_handed", -right}};
}

} // namespace

Json demo_history(int count, bool left_handed) {
    Json shots = Json::array();
    for (int i = 0; i < count; ++i) {
        // Clubs change every 7 shots and wrap around the six entries: shots 0 to 6 are Driver, 7
        // to 13 3 Wood, and shot 42 is Driver again.
        const ClubModel& club = clubs()[static_cast<size_t>((i / 7) % clubs().size())];
        // Each quantity calls wobble with its own second argument.
        const double ball = club.ball_mph * (1 + 0.03 * wobble(i, 1));
        const double carry = club.carry * (1 + 0.04 * wobble(i, 2));
        const double hla = 2.4 * wobble(i, 3);
        const double path = 3.0 * wobble(i, 4);
        const double face = 2.0 * wobble(i, 5);
        // Offline is carry times the tangent of the start angle plus 0.6 of face-to-path, with
        // degrees turned into radians.
        const double offline = carry * std::tan((hla + (face - path) * 0.6) * 3.14159 / 180);
        const double curve = face - path;
        // A start angle beyond 3 degrees names the start and a face-to-path beyond 1.2 the bend,
        // so hla -4 with curve 1.5 reads "Pull Fade" and hla 0 with curve 0 just "Straight".
        const char* start = hla < -3 ? "Pull" : hla > 3 ? "Push" : "Straight";
        const char* bend = curve < -1.2 ? "Draw" : curve > 1.2 ? "Fade" : "";
        std::string name = std::string(start) + (bend[0] ? std::string(" ") + bend : "");
        char time[16];
        // Minutes follow the index and the hour moves every 60 shots, cycling 1 to 12: shot 75
        // gives "02:15 PM", which fits the 16-byte buffer.
        std::snprintf(time, sizeof time, "%02d:%02d PM", 1 + (i / 60) % 12, i % 60);
        // The apex in every form the launch monitor sends it.
        const double spin = club.spin * (1 + 0.08 * wobble(i, 7));
        const double apex = club.apex_yards * (1 + 0.08 * wobble(i, 6));
        // Total is a flat 7 percent over carry, club speed is ball speed over the club's smash,
        // and apex feet is three times apex yards.
        Json us = {{"carry_distance_yards", carry},       {"total_distance_yards", carry * 1.07},
                   {"offline_distance_yards", offline},   {"ball_speed_mph", ball},
                   {"club_speed_mph", ball / club.smash}, {"peak_height_yards", apex},
                   {"apex_height_yards", apex},           {"apex_height_feet", apex * 3}};
        // Metres divide yards by 1.09361; the spin axis is four times face-to-path, and spin
        // splits into backspin and sidespin by its cosine and sine.
        Json ogc = {{"carry_distance_meters", carry / 1.09361},
                    {"apex_height_meters", apex / 1.09361},
                    {"offline_distance_meters", offline / 1.09361},
                    {"smash_factor", club.smash},
                    {"total_spin_rpm", spin},
                    {"backspin_rpm", spin * std::cos(4.0 * curve * 3.14159 / 180)},
                    {"sidespin_rpm", spin * std::sin(4.0 * curve * 3.14159 / 180)},
                    {"spin_axis_degrees", 4.0 * curve},
                    {"descent_angle_degrees", 42 + 4 * wobble(i, 8)},
                    {"hang_time_seconds", 5.6 + 0.5 * wobble(i, 9)},
                    {"club_path_degrees", handed(path)},
                    {"club_face_to_path_degrees", handed(face - path)},
                    {"club_face_to_target_degrees", handed(face)},
                    {"shot_name", Json{{"right_handed", name}, {"left_handed", name}}},
                    {"shot_rank", Json{{"right_handed", "A"}, {"left_handed", "A"}}},
                    {"us_customary_units", us}};
        // Time stamps start from a fixed base and step one second per shot, so they rise in shot
        // order.
        shots.push_back(Json{{"type", "shot"},
                             {"timestamp_ns", 1700000000000000000LL + i * 1000000000LL},
                             {"ball_speed_meters_per_second", ball / 2.236936},
                             {"vertical_launch_angle_degrees", club.launch + 1.5 * wobble(i, 10)},
                             {"horizontal_launch_angle_degrees", hla},
                             {"total_spin_rpm", club.spin},
                             {"spin_axis_degrees", 4.0 * curve},
                             {"open_golf_coach", ogc},
                             {"club", club.name},
                             {"club_color", "#58B7B4"},
                             {"timestamp", time}});
    }
    // Only the first session holds shots; the other two are empty.
    Json sessions = Json::array();
    sessions.push_back(Json{{"id", "sess_1700000000"},
                            {"name", "Saturday range - irons"},
                            {"created_at", "2024-05-04 09:12"},
                            {"shots", shots}});
    sessions.push_back(Json{{"id", "sess_1690000000"},
                            {"name", "Driver work"},
                            {"created_at", "2024-04-27 17:40"},
                            {"shots", Json::array()}});
    sessions.push_back(Json{{"id", "sess_1680000000"},
                            {"name", "Wedge ladder before the club championship"},
                            {"created_at", "2024-04-20 08:05"},
                            {"shots", Json::array()}});
    return Json{{"sessions", sessions}, {"is_left_handed", left_handed}};
}

} // namespace twk::snapshot
