#include "overlay/layout.h"
#include "shots/equipment.h"
#include "scatter.h"
#include "snapshot.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace twk::snapshot {

namespace {

constexpr double YARDS_PER_METRE = 1.09361;
constexpr double MPH_PER_MPS = 2.236936;
constexpr long long SESSION_START_NS = 1715000000000000000LL;

double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0; // no "-0.0" in the file
}

Json handed(double right) {
    return Json{{"right_handed", right}, {"left_handed", -right}};
}

Json both_hands(const std::string& text) {
    return Json{{"right_handed", text}, {"left_handed", text}};
}

std::string clock_text(int minute) {
    char text[16];
    std::snprintf(text, sizeof text, "02:%02d PM", minute);
    return text;
}

// A 7-iron shot of a steady golfer: each number scatters on its own around the club's usual
// value, and the flight follows from the strike (start line mostly from the face, curve from
// face against path, carry from ball speed). `seed` picks the shot, so two histories with
// different seeds do not repeat each other.
Json seven_iron(int seed, int minute, bool with_delivery, bool with_time_ns) {
    const double ball_mph = 112 * (1 + 0.025 * wobble(seed, 1));
    const double smash = 1.33 + 0.02 * wobble(seed, 2);
    const double launch = 16.5 + 1.6 * wobble(seed, 3);
    const long long spin = std::llround(6600 * (1 + 0.08 * wobble(seed, 4)));
    const double path = 3.0 * wobble(seed, 5);
    const double face_to_target = 2.2 * wobble(seed, 6);
    const double face_to_path = face_to_target - path;
    const double start = 0.8 * face_to_target + 0.2 * path + 0.4 * wobble(seed, 7);
    const double carry = 158 + 1.6 * (ball_mph - 112) + 3.0 * wobble(seed, 8);
    const double offline = carry * std::tan((start + 0.6 * face_to_path) * 3.14159265 / 180);
    const char* line = start < -2 ? "Pull" : start > 2 ? "Push" : "Straight";
    const char* bend = face_to_path < -1.2 ? "Draw" : face_to_path > 1.2 ? "Fade" : "";
    const std::string name = std::string(line) + (bend[0] != '\0' ? std::string(" ") + bend : "");
    const double axis = rounded(4.5 * face_to_path, 2);

    Json us = {{"carry_distance_yards", rounded(carry, 2)},
               {"total_distance_yards", rounded(carry * (1.05 + 0.01 * wobble(seed, 9)), 2)},
               {"offline_distance_yards", rounded(offline, 2)},
               {"ball_speed_mph", rounded(ball_mph, 2)},
               {"club_speed_mph", rounded(ball_mph / smash, 2)},
               {"peak_height_yards", rounded(30 + 2.5 * wobble(seed, 10), 1)}};
    Json ogc = {{"carry_distance_meters", rounded(carry / YARDS_PER_METRE, 3)},
                {"offline_distance_meters", rounded(offline / YARDS_PER_METRE, 3)},
                {"smash_factor", rounded(smash, 2)},
                {"total_spin_rpm", spin},
                {"spin_axis_degrees", axis},
                {"descent_angle_degrees", rounded(44 + 2 * wobble(seed, 11), 1)},
                {"hang_time_seconds", rounded(5.5 + 0.3 * wobble(seed, 12), 2)}};
    if (with_delivery) {
        ogc["club_path_degrees"] = handed(rounded(path, 2));
        ogc["club_face_to_path_degrees"] = handed(rounded(face_to_path, 2));
        ogc["club_face_to_target_degrees"] = handed(rounded(face_to_target, 2));
    }
    ogc["shot_name"] = both_hands(name);
    ogc["us_customary_units"] = us;

    Json shot = {{"type", "shot"}};
    if (with_time_ns) shot["timestamp_ns"] = SESSION_START_NS + minute * 37 * 1000000000LL;
    shot["ball_speed_meters_per_second"] = rounded(ball_mph / MPH_PER_MPS, 3);
    shot["vertical_launch_angle_degrees"] = rounded(launch, 2);
    shot["horizontal_launch_angle_degrees"] = rounded(start, 2);
    shot["total_spin_rpm"] = spin;
    shot["spin_axis_degrees"] = axis;
    shot["open_golf_coach"] = ogc;
    shot["club"] = "7 Iron";
    shot["club_color"] = "#58B7B4";
    shot["timestamp"] = clock_text(minute);
    return shot;
}

Json one_session(const std::string& name, const Json& shots) {
    return Json{{"sessions", Json::array({Json{{"id", "sess_1715000000"},
                                               {"name", name},
                                               {"created_at", "2024-05-06 18:20"},
                                               {"shots", shots}}})},
                {"is_left_handed", false}};
}

// A simulator feed that reports the ball only: no path, no face.
Json missing_delivery() {
    Json shots = Json::array();
    for (int i = 0; i < 14; ++i) {
        Json shot = seven_iron(100 + i, i, false, false);
        shot["_source"] = "gspro";
        shots.push_back(shot);
    }
    return one_session("Simulator range - no club data", shots);
}

// A strike session: the first ten shots carry the golfer's own marks, shot 13 a strike the
// device reported, the last ones none (the face shows the estimate). Every shot has a
// pressure summary.
Json strike_marks() {
    Json shots = Json::array();
    for (int i = 0; i < 16; ++i) {
        const int seed = 200 + i;
        Json shot = seven_iron(seed, i, true, true);
        if (i < 10) {
            // Half-millimetre marks with a slight bias to the toe (negative).
            shot["marked_contact"] = {{"horizontal_mm", rounded(2 * (-2.0 + 4.0 * wobble(seed, 20)), 0) / 2},
                                      {"vertical_mm", rounded(2 * (0.5 + 3.0 * wobble(seed, 21)), 0) / 2},
                                      {"source", "user"},
                                      {"marked_at", "2024-05-06T18:" + std::to_string(21 + i) + ":10"}};
        }
        if (i == 12) {
            shot["open_golf_coach"]["face_impact"] = {
                {"lateral_offset_mm", rounded(-4 + 3 * wobble(seed, 22), 1)},
                {"vertical_offset_mm", rounded(1.5 + 2 * wobble(seed, 23), 1)}};
        }
        shot["pressure_metrics"] = {{"pct_left_at_impact", rounded(62 + 8 * wobble(seed, 24), 1)},
                                    {"peak_torque_nm", rounded(140 + 18 * wobble(seed, 25), 2)}};
        shot["has_pressure_trace"] = true;
        shots.push_back(shot);
    }
    return one_session("Strike work - 7 iron", shots);
}

// A steady session that ends with a topped shot: slow, low and with little spin, so the
// device's impact model puts its smash on the model's floor.
Json suspect_smash() {
    Json shots = Json::array();
    for (int i = 0; i < 17; ++i)
        shots.push_back(seven_iron(300 + i, i, true, true));
    Json topped = seven_iron(317, 17, true, true);
    Json& ogc = topped["open_golf_coach"];
    topped["ball_speed_meters_per_second"] = 29.996;
    topped["vertical_launch_angle_degrees"] = 2.0;
    topped["horizontal_launch_angle_degrees"] = -0.8;
    topped["total_spin_rpm"] = 800;
    topped["spin_axis_degrees"] = -1.0;
    ogc["carry_distance_meters"] = 37.948;
    ogc["offline_distance_meters"] = -2.012;
    ogc["smash_factor"] = 1.2361241003537593;
    ogc["total_spin_rpm"] = 800;
    ogc["spin_axis_degrees"] = -1.0;
    ogc["descent_angle_degrees"] = 18.0;
    ogc["hang_time_seconds"] = 1.9;
    ogc["club_path_degrees"] = handed(-1.1);
    ogc["club_face_to_path_degrees"] = handed(0.4);
    ogc["club_face_to_target_degrees"] = handed(-0.7);
    ogc["shot_name"] = both_hands("Straight");
    ogc["us_customary_units"] = {{"carry_distance_yards", 41.5},   {"total_distance_yards", 43.58},
                                 {"offline_distance_yards", -2.2}, {"ball_speed_mph", 67.1},
                                 {"club_speed_mph", 54.28},        {"peak_height_yards", 7.9}};
    shots.push_back(topped);
    return one_session("Tuesday evening - 7 iron", shots);
}

// A golfer with an available Index: a few hundred shots across the bag, the 7 irons traced on
// the boards (the longer ones with more weight on the lead foot), and a combine under way in
// the active session: the wedge station done, the 7-iron station six swings in.
Json index_bag() {
    Json history = demo_history(240, false);
    Json& shots = history["sessions"][0]["shots"];
    // The station swings are the latest of their clubs.
    int short_tagged = 0, mid_tagged = 0;
    for (size_t i = shots.size(); i-- > 0;) {
        Json& shot = shots[i];
        const int seed = static_cast<int>(i);
        if (shot["club"] == "PW" && short_tagged < 10) {
            shot["combine_station"] = "short";
            ++short_tagged;
        }
        if (shot["club"] != "7 Iron") continue;
        const double carry = shot["open_golf_coach"]["us_customary_units"]["carry_distance_yards"];
        shot["pressure_metrics"] = {
            {"pct_left_at_impact", rounded(61 + 0.9 * (carry - 158) + 2 * wobble(seed, 21), 1)},
            {"peak_torque_nm", rounded(140 + 12 * wobble(seed, 22), 1)}};
        if (mid_tagged < 6) {
            shot["combine_station"] = "mid";
            ++mid_tagged;
        }
    }
    return history;
}

// Eight weeks of Index snapshots with the ups and downs of real practice.
Json index_series() {
    Json series = Json::array();
    const double scores[] = {71.4, 72.0, 71.6, 73.1, 74.0, 73.2, 75.3, 77.8};
    int shots = 120;
    for (int week = 0; week < 8; ++week) {
        char at[32];
        std::snprintf(at, sizeof at, "2024-%02d-%02dT18:%02d:00", 3 + week / 4, 2 + 7 * (week % 4),
                      10 + week);
        shots += 40;
        series.push_back(Json{{"at", at}, {"score", scores[week]}, {"shot_count", shots}});
    }
    return series;
}

Json combine_history() {
    const auto entry = [](const char* date, const char* session, double score, double short_score, double mid,
                          double long_score) {
        return Json{
            {"date", date},
            {"session_id", session},
            {"score", score},
            {"stations", Json::array({Json{{"role", "short"}, {"club", "PW"}, {"score", short_score}},
                                      Json{{"role", "mid"}, {"club", "7 Iron"}, {"score", mid}},
                                      Json{{"role", "long"}, {"club", "Driver"}, {"score", long_score}}})}};
    };
    return Json::array({entry("2024-04-06T17:20:00", "sess_1680000000", 68.4, 66.0, 70.2, 69.0),
                        entry("2024-04-27T18:05:00", "sess_1690000000", 71.9, 70.5, 72.4, 72.8)});
}

// The run the range page started in the active session.
Json combine_run() {
    return Json{{"stations", Json::array({Json{{"role", "short"}, {"club", "PW"}},
                                          Json{{"role", "mid"}, {"club", "7 Iron"}},
                                          Json{{"role", "long"}, {"club", "Driver"}}})},
                {"session_id", "sess_1700000000"}};
}

// A session through the whole bag, a few swings a club, for the report's legend.
struct BagClub {
    const char* name;
    double ball_mph, launch, spin, carry, apex_yards;
};

// A full bag of fourteen clubs with their usual numbers.
const std::vector<BagClub>& full_bag() {
    static const std::vector<BagClub> bag = {
        {"Driver", 148, 12.5, 2700, 238, 35}, {"3 Wood", 138, 11.8, 3600, 215, 33},
        {"5 Wood", 133, 12.6, 4200, 203, 32}, {"4 Hybrid", 128, 13.5, 4500, 192, 31},
        {"4 Iron", 124, 13.0, 4900, 184, 30}, {"5 Iron", 121, 13.5, 5200, 176, 30},
        {"6 Iron", 117, 15.0, 5900, 167, 30}, {"7 Iron", 112, 16.5, 6600, 158, 30},
        {"8 Iron", 106, 18.5, 7400, 146, 29}, {"9 Iron", 100, 21.0, 8200, 134, 29},
        {"PW", 94, 24.5, 9000, 121, 28},      {"GW", 88, 27.0, 9500, 108, 27},
        {"SW", 82, 30.0, 9900, 94, 25},       {"LW", 76, 33.0, 10200, 80, 22}};
    return bag;
}

// A shot of a bag club: the 7-iron golfer's strike with the club's speed, launch, spin, carry
// and apex.
Json bag_shot(const BagClub& club, int seed) {
    Json shot = seven_iron(seed, seed % 60, true, true);
    const double ball = club.ball_mph * (1 + 0.02 * wobble(seed, 31));
    const double carry = club.carry * (1 + 0.03 * wobble(seed, 32));
    const double apex = club.apex_yards * (1 + 0.06 * wobble(seed, 35));
    Json& us = shot["open_golf_coach"]["us_customary_units"];
    // Longer clubs turn more of the club's speed into ball speed.
    const double smash = 1.15 + 0.31 * (club.ball_mph - 76) / (148 - 76) + 0.01 * wobble(seed, 38);
    us["ball_speed_mph"] = rounded(ball, 2);
    us["club_speed_mph"] = rounded(ball / smash, 2);
    shot["open_golf_coach"]["smash_factor"] = rounded(smash, 2);
    us["carry_distance_yards"] = rounded(carry, 2);
    us["total_distance_yards"] = rounded(carry * 1.06, 2);
    us["peak_height_yards"] = us["apex_height_yards"] = rounded(apex, 2);
    us["apex_height_feet"] = rounded(apex * 3, 1);
    shot["open_golf_coach"]["apex_height_meters"] = rounded(apex / YARDS_PER_METRE, 2);
    shot["ball_speed_meters_per_second"] = rounded(ball / MPH_PER_MPS, 3);
    shot["vertical_launch_angle_degrees"] = rounded(club.launch + wobble(seed, 33), 2);
    const long long spin = std::llround(club.spin * (1 + 0.06 * wobble(seed, 34)));
    const double axis = shot["spin_axis_degrees"].get<double>() * 3.14159265 / 180;
    shot["total_spin_rpm"] = spin;
    shot["open_golf_coach"]["total_spin_rpm"] = spin;
    shot["open_golf_coach"]["backspin_rpm"] = rounded(spin * std::cos(axis), 1);
    shot["open_golf_coach"]["sidespin_rpm"] = rounded(spin * std::sin(axis), 1);
    shot["club"] = club.name;
    return shot;
}

Json report_bag() {
    Json shots = Json::array();
    int seed = 500;
    for (const BagClub& club : full_bag()) {
        for (int i = 0; i < 5; ++i, ++seed)
            shots.push_back(bag_shot(club, seed));
    }
    return one_session("Bag check \u2014 every club", shots);
}

// Every club of the bag hit with two balls in turn, and some shots from before the golfer
// named a ball.
Json full_bag_balls() {
    const char* balls[] = {"Tour B X", "Pro V1", nullptr};
    Json shots = Json::array();
    int seed = 900;
    for (const BagClub& club : full_bag()) {
        for (int i = 0; i < 6; ++i, ++seed) {
            Json shot = bag_shot(club, seed);
            if (const char* ball = balls[i % 3]) shot["ball"] = ball;
            shots.push_back(shot);
        }
    }
    Json history = one_session("Ball test \u2014 full bag", shots);
    history["balls"] = Json::array({Json{{"name", "Tour B X"}}, Json{{"name", "Pro V1"}}});
    history["current_ball"] = "Pro V1";
    return history;
}

// A fitting session: test clubs hit in turn against the golfer's own 7 iron, with carries and
// apexes close together as they are when heads of one loft are compared; the test clubs are
// custom clubs of the bag.
Json fitting_session(size_t clubs) {
    static const BagClub heads[] = {
        {"7 Iron", 112, 16.5, 6600, 158, 30},         {"T150 7 Iron", 113, 16.0, 6400, 161, 30},
        {"P790 7 Iron", 115, 15.5, 6100, 165, 29},    {"Apex Pro 7 Iron", 112, 16.8, 6700, 157, 31},
        {"i230 7 Iron", 114, 16.2, 6300, 162, 30},    {"Mizuno JPX 7 Iron", 116, 15.2, 5900, 167, 29}};
    Json shots = Json::array();
    Json custom = Json::array();
    Json bag = default_bag();
    int seed = 1700;
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < clubs && i < std::size(heads); ++i, ++seed)
            shots.push_back(bag_shot(heads[i], seed));
    }
    for (size_t i = 1; i < clubs && i < std::size(heads); ++i) {
        custom.push_back(heads[i].name);
        bag.push_back(Json{{"name", heads[i].name}, {"category", "Irons"}, {"brand", ""}, {"model", ""},
                           {"loft_deg", 31.0}, {"lie_deg", 62.5}, {"shaft", ""}, {"notes", ""}});
    }
    Json history = one_session("Iron fitting", shots);
    history["bag"] = bag;
    history["custom_clubs"] = custom;
    return history;
}

// A golf simulator's feed as its range database maps into shot records: ball flight in both
// unit systems, the club's speed, the apex only as the ball's peak height, no club delivery.
Json simulator() {
    Json shots = Json::array();
    int seed = 1300;
    for (const BagClub& club : full_bag()) {
        const std::string_view name = club.name;
        if (name != "Driver" && name != "7 Iron" && name != "PW") continue;
        for (int i = 0; i < 8; ++i, ++seed) {
            const double ball = club.ball_mph * (1 + 0.02 * wobble(seed, 31));
            const double club_mph = ball / (1.15 + 0.31 * (club.ball_mph - 76) / (148 - 76));
            const double carry = club.carry * (1 + 0.03 * wobble(seed, 32));
            const double start = 2.5 * wobble(seed, 36);
            const double offline = carry * std::tan(start * 3.14159265 / 180);
            const double apex = club.apex_yards * (1 + 0.06 * wobble(seed, 35));
            Json us = {{"carry_distance_yards", rounded(carry, 2)},
                       {"total_distance_yards", rounded(carry * 1.06, 2)},
                       {"offline_distance_yards", rounded(offline, 2)},
                       {"peak_height_yards", rounded(apex, 2)},
                       {"ball_speed_mph", rounded(ball, 2)},
                       {"club_speed_mph", rounded(club_mph, 2)}};
            Json ogc = {{"carry_distance_meters", rounded(carry / YARDS_PER_METRE, 3)},
                        {"total_distance_meters", rounded(carry * 1.06 / YARDS_PER_METRE, 3)},
                        {"offline_distance_meters", rounded(offline / YARDS_PER_METRE, 3)},
                        {"club_speed_meters_per_second", rounded(club_mph / MPH_PER_MPS, 3)},
                        {"us_customary_units", us}};
            shots.push_back(Json{{"type", "shot"},
                                 {"_source", "gspro"},
                                 {"timestamp_ns", SESSION_START_NS + seed * 41 * 1000000000LL},
                                 {"ball_speed_meters_per_second", rounded(ball / MPH_PER_MPS, 3)},
                                 {"vertical_launch_angle_degrees", rounded(club.launch + wobble(seed, 33), 2)},
                                 {"horizontal_launch_angle_degrees", rounded(start, 2)},
                                 {"total_spin_rpm", std::llround(club.spin * (1 + 0.06 * wobble(seed, 34)))},
                                 {"spin_axis_degrees", rounded(3 * wobble(seed, 37), 2)},
                                 {"open_golf_coach", ogc},
                                 {"club", club.name},
                                 {"timestamp", clock_text(seed % 60)}});
        }
    }
    return one_session("Simulator range", shots);
}

// The overlay layout of a floor projector that needed moving: the divot 120 px right, 40 px up
// and turned 8 degrees.
Json divot_layout() {
    Json layout = overlay::DEFAULT_LAYOUT;
    layout["divot_calibration"]["offset_x"] = 120;
    layout["divot_calibration"]["offset_y"] = -40;
    layout["divot_calibration"]["tilt_deg"] = 8.0;
    return layout;
}

// A session the report has no clean shot in: suspect readings and shots the golfer excluded.
Json report_no_clean() {
    Json shots = Json::array();
    for (int i = 0; i < 6; ++i) {
        Json shot = seven_iron(700 + i, i, true, true);
        if (i % 2 == 0) {
            shot["excluded"] = true;
        } else {
            shot["_data_quality"] =
                Json{{"suspect", true}, {"issues", Json::array({"negative total_spin_rpm (-471)"})}};
            shot["total_spin_rpm"] = -471;
        }
        shots.push_back(shot);
    }
    return one_session("Net session \u2014 all flagged", shots);
}

} // namespace

const std::vector<std::string>& review_history_names() {
    static const std::vector<std::string> names = {"missing-delivery", "strike-marks", "suspect-smash"};
    return names;
}

const std::vector<std::string>& index_review_names() {
    static const std::vector<std::string> names = {"index-bag", "index-series", "combine-history",
                                                   "combine-run"};
    return names;
}

const std::vector<std::string>& page_review_names() {
    static const std::vector<std::string> names = {"full-bag-balls", "simulator",         "divot-layout",
                                                   "fitting-two-clubs", "fitting-three-clubs", "fitting-six-clubs"};
    return names;
}

const std::vector<std::string>& report_review_names() {
    static const std::vector<std::string> names = {"report-bag", "report-no-clean"};
    return names;
}

Json review_history(std::string_view name) {
    if (name == "missing-delivery") return missing_delivery();
    if (name == "strike-marks") return strike_marks();
    if (name == "suspect-smash") return suspect_smash();
    if (name == "index-bag") return index_bag();
    if (name == "index-series") return index_series();
    if (name == "combine-history") return combine_history();
    if (name == "combine-run") return combine_run();
    if (name == "report-bag") return report_bag();
    if (name == "report-no-clean") return report_no_clean();
    if (name == "full-bag-balls") return full_bag_balls();
    if (name == "simulator") return simulator();
    if (name == "divot-layout") return divot_layout();
    if (name == "fitting-two-clubs") return fitting_session(2);
    if (name == "fitting-three-clubs") return fitting_session(3);
    if (name == "fitting-six-clubs") return fitting_session(6);
    throw std::invalid_argument("no review history named " + std::string(name));
}

} // namespace twk::snapshot
