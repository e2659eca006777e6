/*
 * Tests for the session report: shot_rows turns each shot in a session into a row of text cells
 * with a position, flag and numeric views, and club_summary and excluded_count aggregate those
 * rows. Most tests build shots from full_shot or spec_shot, wrap them with session_of, and check
 * cells of the resulting rows. The summary and count tests share one fixed session from
 * mixed_session_shots, so the same shots are checked from both sides. The CSV tests check
 * csv_field and csv_pieces as text, then write files with write_csv into a TempDir and read them
 * back, once through an external Python script and once under a file size limit.
 */
#include "analytics/session_report.h"
#include "core/atomic_file.h"
#include "core/text.h"
#include "support/analytics_fixtures.h"
#include "support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShotSpec;
using testing::spec_shot;
using testing::TempDir;
using namespace std::chrono;

// Every column has a value here, chosen so that a column read from the wrong key, rounded the
// wrong way or written in the wrong form shows.
Json full_shot() {
    // Several values have a decoy under another key: carry is 999.0 in meters but 150.0 in yards,
    // and total spin is 1.0 inside open_golf_coach but 6812.5 at the top. The odd last digit of
    // timestamp_ns shows whether it survives as an exact integer.
    return parse_json(R"({
        "type": "shot",
        "timestamp_ns": 1765800000000000001,
        "ball_speed_meters_per_second": 44.7,
        "vertical_launch_angle_degrees": 16.25,
        "horizontal_launch_angle_degrees": -1.04,
        "total_spin_rpm": 6812.5,
        "spin_axis_degrees": 2.0,
        "open_golf_coach": {
            "carry_distance_meters": 999.0,
            "club_speed_meters_per_second": 40.0,
            "smash_factor": 1.48213,
            "total_spin_rpm": 1.0,
            "club_path_degrees": {"right_handed": 2.34, "left_handed": -2.34},
            "club_face_to_path_degrees": {"right_handed": -1.0, "left_handed": 1.0},
            "club_face_to_target_degrees": 1.34,
            "shot_name": {"right_handed": "Draw", "left_handed": "Fade"},
            "us_customary_units": {
                "ball_speed_mph": 134.2,
                "club_speed_mph": 90.5,
                "carry_distance_yards": 150.0,
                "total_distance_yards": 160.04,
                "offline_distance_yards": -3.26,
                "apex_height_feet": 95.4
            }
        },
        "club": "7 Iron",
        "timestamp": "09:41 AM",
        "ball": "Pro V1",
        "marked_contact": {"horizontal_mm": 2.5, "vertical_mm": -1.0, "source": "user"}
    })");
}

// Two entries that are not shots come first, so the shot sits at position 3.
Json session_of(const Json& shot) {
    return Json{{"id", "s1"}, {"name", "Range"}, {"shots", Json::array({nullptr, "x", shot})}};
}

// Unlike the single-shot form, every entry here is a shot as given, so positions start at 1.
Json session_of(const std::vector<Json>& shots) {
    return Json{{"id", "s1"}, {"name", "Range"}, {"shots", shots}};
}

// Copies the cells into a vector so rows can be compared with the nested string lists read back by
// Python.
std::vector<std::string> cells_of(const ReportRow& row) {
    return {row.cells.begin(), row.cells.end()};
}

// The cells with "|" between them, to compare a whole row at a glance.
std::string bar_joined(const ReportRow& row) {
    // Starts from cell 0 so no separator leads; assumes cells holds COLUMN_COUNT entries.
    std::string text = row.cells[0];
    for (size_t i = 1; i < COLUMN_COUNT; ++i)
        text += "|" + row.cells[i];
    return text;
}

// Concatenating csv_pieces gives the exact file text that write_csv is expected to produce.
std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& piece : pieces)
        text += piece;
    return text;
}

TEST(ReportRows, EveryColumnComesFromItsKeyInItsWrittenForm) {
    const auto rows = shot_rows(session_of(full_shot()), false);
    ASSERT_EQ(rows.size(), 1u);
    // Traced cells: 16.25 gives 16.2 and 6812.5 gives 6812, ties going to the even digit; smash
    // keeps three decimals (1.48213 to 1.482); the flag cell is empty for a clean shot;
    // timestamp_ns keeps every digit.
    EXPECT_EQ(bar_joined(rows[0]),
              "3|09:41 AM|7 Iron|Draw|134.2|90.5|1.482|16.2|-1.0|6812|2.0|150.0|160.0|-3.3|"
              "95.0|2.3|-1.0|1.3|Pro V1|2.5|-1.0||1765800000000000001");
    EXPECT_EQ(rows[0].position, 3u);
    // number() returns the value as shown in the cell, so spin is 6812.0 rather than the raw
    // 6812.5, and the shot column reads as its position.
    EXPECT_EQ(rows[0].number(Column::carry_yds), 150.0);
    EXPECT_EQ(rows[0].number(Column::spin_rpm), 6812.0);
    EXPECT_EQ(rows[0].number(Column::shot), 3.0);
    // A text column such as club has no numeric view.
    EXPECT_FALSE(rows[0].number(Column::club));
    EXPECT_EQ(rows[0].flag, RowFlag::none);

    // A left-handed golfer reads the left side of handed pairs; a plain number is not negated.
    EXPECT_EQ(bar_joined(shot_rows(session_of(full_shot()), true).at(0)),
              "3|09:41 AM|7 Iron|Fade|134.2|90.5|1.482|16.2|-1.0|6812|2.0|150.0|160.0|-3.3|"
              "95.0|-2.3|1.0|1.3|Pro V1|2.5|-1.0||1765800000000000001");
}

TEST(ReportRows, EntriesThatAreNotShotsKeepTheirPlaceInTheNumbering) {
    const Json shot = full_shot();
    // The null, 5 and empty list are skipped yet counted, so the two shots are numbered 2 and 5.
    const auto rows = shot_rows(session_of(std::vector<Json>{nullptr, shot, 5, Json::array(), shot}), false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cell(Column::shot), "2");
    EXPECT_EQ(rows[1].cell(Column::shot), "5");
    EXPECT_EQ(rows[1].position, 5u);

    // Sessions that are not maps, lack shots, or hold shots that are not a list give no rows
    // instead of throwing.
    for (const Json& session : {Json(), Json("s"), Json::object(), Json{{"shots", "none"}}, Json::array()})
        EXPECT_TRUE(shot_rows(session, false).empty()) << session.dump();
}

// One change to the full shot and the cell it must give: blank, never 0, and never a crash.
struct HostileCase {
    // Names the case in failure messages.
    const char* what;
    std::vector<std::pair<const char*, const char*>> changes; // JSON pointer, JSON text ("" removes)
    // The one column whose cell is checked after the changes.
    Column column;
    // An empty string means the cell must be blank.
    std::string expected;
    // Most cases read the right-handed side; the handed cases set this to check the left side.
    bool left_handed = false;
};

// Each case edits a copy of full_shot and checks one cell. Worked fallbacks: without the customary
// units, 44.7 m/s becomes 100.0 mph and 40 m/s club speed becomes 89.5 mph; 1e308 m/s overflows to
// infinity on conversion and is blanked. Numeric text with spaces parses (152.25 to 152.2) but
// text with a unit does not. A shot_number of 0, true, null or unparsable text falls back to the
// position 3.
TEST(ReportRows, HostileValuesBecomeBlankCells) {
    const char* carry = "/open_golf_coach/us_customary_units/carry_distance_yards";
    const char* us_ball = "/open_golf_coach/us_customary_units/ball_speed_mph";
    const char* path = "/open_golf_coach/club_path_degrees";
    const char* name = "/open_golf_coach/shot_name";
    const std::vector<HostileCase> cases = {
        {"no open_golf_coach", {{"/open_golf_coach", ""}}, Column::carry_yds, ""},
        {"no open_golf_coach: ball speed from m/s",
         {{"/open_golf_coach", ""}},
         Column::ball_speed_mph,
         "100.0"},
        {"open_golf_coach a text", {{"/open_golf_coach", "\"broken\""}}, Column::smash, ""},
        {"us_customary_units null", {{"/open_golf_coach/us_customary_units", "null"}}, Column::apex_ft, ""},
        {"us_customary_units a list",
         {{"/open_golf_coach/us_customary_units", "[1, 2]"}},
         Column::carry_yds,
         ""},
        {"us ball speed not a number", {{us_ball, "\"fast\""}}, Column::ball_speed_mph, "100.0"},
        {"us club speed missing",
         {{"/open_golf_coach/us_customary_units/club_speed_mph", ""}},
         Column::club_speed_mph,
         "89.5"},
        {"m/s speed overflowing to infinity",
         {{us_ball, ""}, {"/ball_speed_meters_per_second", "1e308"}},
         Column::ball_speed_mph,
         ""},
        {"carry null", {{carry, "null"}}, Column::carry_yds, ""},
        {"carry true", {{carry, "true"}}, Column::carry_yds, ""},
        {"carry a map", {{carry, R"({"value": 150})"}}, Column::carry_yds, ""},
        {"carry a list", {{carry, "[150]"}}, Column::carry_yds, ""},
        {"carry numeric text", {{carry, "\" 152.25 \""}}, Column::carry_yds, "152.2"},
        {"carry text with a unit", {{carry, "\"152 yds\""}}, Column::carry_yds, ""},
        {"spin text nan", {{"/total_spin_rpm", "\"nan\""}}, Column::spin_rpm, ""},
        {"spin NaN", {{"/total_spin_rpm", "NaN"}}, Column::spin_rpm, ""},
        {"spin Infinity", {{"/total_spin_rpm", "Infinity"}}, Column::spin_rpm, ""},
        {"spin text -inf", {{"/total_spin_rpm", "\"-inf\""}}, Column::spin_rpm, ""},
        {"spin a map", {{"/total_spin_rpm", R"({"rpm": 2500})"}}, Column::spin_rpm, ""},
        {"spin half below even", {{"/total_spin_rpm", "2500.5"}}, Column::spin_rpm, "2500"},
        {"spin half above even", {{"/total_spin_rpm", "2501.5"}}, Column::spin_rpm, "2502"},
        {"spin rounding to minus zero", {{"/total_spin_rpm", "-0.4"}}, Column::spin_rpm, "0"},
        {"launch rounding to minus zero",
         {{"/vertical_launch_angle_degrees", "-0.04"}},
         Column::launch_deg,
         "0.0"},
        {"handed side missing", {{path, R"({"right_handed": 2.0})"}}, Column::club_path_deg, "2.0", true},
        {"handed without right side", {{path, R"({"left_handed": -2.0})"}}, Column::club_path_deg, ""},
        {"handed side null",
         {{path, R"({"right_handed": 1.0, "left_handed": null})"}},
         Column::club_path_deg,
         "",
         true},
        {"handed side a text", {{path, R"({"right_handed": "in-to-out"})"}}, Column::club_path_deg, ""},
        {"handed empty map", {{path, "{}"}}, Column::club_path_deg, ""},
        {"shot name side missing", {{name, R"({"right_handed": "Draw"})"}}, Column::shot_name, "Draw", true},
        {"shot name map without sides", {{name, R"({"name": "Draw"})"}}, Column::shot_name, ""},
        {"shot name true", {{name, "true"}}, Column::shot_name, ""},
        {"shot_number 0", {{"/shot_number", "0"}}, Column::shot, "3"},
        {"shot_number text", {{"/shot_number", "\"7\""}}, Column::shot, "7"},
        {"shot_number unparsable text", {{"/shot_number", "\"seven\""}}, Column::shot, "3"},
        {"shot_number true", {{"/shot_number", "true"}}, Column::shot, "3"},
        {"shot_number null", {{"/shot_number", "null"}}, Column::shot, "3"},
        {"shot_number 12.0", {{"/shot_number", "12.0"}}, Column::shot, "12"},
        {"timestamp_ns 0", {{"/timestamp_ns", "0"}}, Column::timestamp_ns, ""},
        {"timestamp_ns null", {{"/timestamp_ns", "null"}}, Column::timestamp_ns, ""},
        {"timestamp_ns largest unsigned",
         {{"/timestamp_ns", "18446744073709551615"}},
         Column::timestamp_ns,
         "18446744073709551615"},
        {"timestamp_ns stored as a float",
         {{"/timestamp_ns", "1.5e18"}},
         Column::timestamp_ns,
         "1500000000000000000"},
        {"timestamp_ns a map", {{"/timestamp_ns", "{}"}}, Column::timestamp_ns, ""},
        {"marked_contact a text", {{"/marked_contact", "\"2,3\""}}, Column::marked_contact_h_mm, ""},
        {"marked_contact half tie",
         {{"/marked_contact", R"({"horizontal_mm": 2.25, "vertical_mm": null})"}},
         Column::marked_contact_h_mm,
         "2.2"},
        {"marked_contact null side",
         {{"/marked_contact", R"({"horizontal_mm": 2.25, "vertical_mm": null})"}},
         Column::marked_contact_v_mm,
         ""},
        {"_data_quality a text", {{"/_data_quality", "\"suspect\""}}, Column::flag, ""},
        {"suspect not true",
         {{"/_data_quality", R"({"suspect": "yes", "issues": ["x"]})"}},
         Column::flag,
         ""},
        {"issues that are not texts",
         {{"/_data_quality",
           R"({"suspect": true, "issues": [1, null, {"a": 1}, "", "negative backspin_rpm"]})"}},
         Column::flag,
         "suspect: negative backspin_rpm"},
        {"issues not a list",
         {{"/_data_quality", R"({"suspect": true, "issues": "bad"})"}},
         Column::flag,
         "suspect"},
        {"excluded as a text", {{"/excluded", "\"true\""}}, Column::flag, ""},
        {"club missing", {{"/club", ""}}, Column::club, ""},
        {"club null", {{"/club", "null"}}, Column::club, ""},
        {"club a map", {{"/club", R"({"name": "7 Iron"})"}}, Column::club, ""},
        {"club with comma, quotes and line breaks",
         {{"/club", R"("7 Iron, \"stock\"\r\nlow\n")"}},
         Column::club,
         "7 Iron, \"stock\"\r\nlow\n"},
        {"club with non-ASCII letters",
         {{"/club", "\"Fer 7 – Übung 日本\""}},
         Column::club,
         "Fer 7 – Übung 日本"},
        {"club with a lone surrogate",
         {{"/club", R"("\ud800x")"}},
         Column::club,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"ball missing", {{"/ball", ""}}, Column::ball, ""},
        {"time a list", {{"/timestamp", "[9, 41]"}}, Column::time, ""},
    };
    // Every case starts again from an unedited full_shot, so no change leaks into the next case.
    for (const HostileCase& c : cases) {
        Json shot = full_shot();
        for (const auto& [pointer, text] : c.changes) {
            const Json::json_pointer where(pointer);
            // An empty text marks removal rather than a value to parse.
            if (*text == '\0') {
                // Erases the last pointer token from its parent, so the key is absent rather than
                // null.
                shot[where.parent_pointer()].erase(where.back());
            } else {
                // Assigning through the pointer replaces whatever was there, so a map can become
                // text or a list.
                shot[where] = parse_json(text);
            }
        }
        // The row is read on the side the case asks for.
        const auto rows = shot_rows(session_of(shot), c.left_handed);
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].cell(c.column), c.expected) << c.what;
        // A numeric view must exist exactly when the cell is nonblank and the column is neither
        // text-formatted nor timestamp_ns, which gives text only.
        EXPECT_EQ(rows[0].number(c.column).has_value(),
                  !c.expected.empty() && column_spec(c.column).format != CellFormat::text &&
                      c.column != Column::timestamp_ns)
            << c.what;
    }
}

// The flag follows a fixed precedence: suspect first, then excluded, then demo, else none; a lower
// rule present alongside a higher one is ignored.
TEST(ReportRows, FlagsFollowTheFirstRuleThatApplies) {
    // Two issues, so the expected cell shows them joined by a semicolon after the suspect prefix.
    const char* both_issues = R"j({"suspect": true,
        "issues": ["negative total_spin_rpm (-300)", "non-positive ball_speed"]})j";
    // Each case lists top-level keys with JSON text, the expected flag and the expected flag cell.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        RowFlag flag;
        std::string text;
    } cases[] = {
        {{{"_data_quality", both_issues}, {"excluded", "true"}, {"_demo", "true"}},
         RowFlag::suspect,
         "suspect: negative total_spin_rpm (-300); non-positive ball_speed"},
        {{{"_data_quality", R"({"suspect": true, "issues": []})"}}, RowFlag::suspect, "suspect"},
        {{{"_data_quality", R"({"suspect": true})"}}, RowFlag::suspect, "suspect"},
        {{{"_data_quality", R"({"suspect": false, "issues": ["x"]})"},
          {"excluded", "true"},
          {"_source", "\"demo\""}},
         RowFlag::excluded,
         "excluded"},
        {{{"excluded", "false"}, {"_demo", "true"}}, RowFlag::demo, "demo"},
        {{{"_source", "\"demo\""}}, RowFlag::demo, "demo"},
        {{{"_source", "\"gspro\""}, {"_demo", "false"}}, RowFlag::none, ""},
    };
    // Keys are added on top of full_shot, which is clean, so only the listed keys decide the flag.
    for (const auto& c : cases) {
        Json shot = full_shot();
        for (const auto& [key, text] : c.keys)
            shot[key] = parse_json(text);
        // Read right-handed; the flag does not depend on the side.
        const auto rows = shot_rows(session_of(shot), false);
        ASSERT_EQ(rows.size(), 1u);
        // Streaming the expected text names the failing case.
        EXPECT_EQ(rows[0].flag, c.flag) << c.text;
        EXPECT_EQ(rows[0].cell(Column::flag), c.text);
    }
}

// Takes spec_shot's shot for the given seed and overwrites its customary offline distance with the
// value given here.
Json shot_with(ShotSpec spec, double offline, int seed) {
    Json shot = spec_shot(spec, seed);
    shot["open_golf_coach"]["us_customary_units"]["offline_distance_yards"] = offline;
    return shot;
}

// A session whose summary and counts leave out flagged shots, a topped 7-iron (a partial swing
// among thirteen measurable shots) and a clean shot without a club.
std::vector<Json> mixed_session_shots() {
    // Indices matter: excluded_count's test reads rows[11] as the topped swing and rows[13] as the
    // clubless one.
    std::vector<Json> shots;
    // The seed is the index the new shot takes; the returned pointer is only used before the next
    // push_back, which may move the vector's storage.
    const auto add = [&](ShotSpec spec, double offline) {
        shots.push_back(shot_with(spec, offline, static_cast<int>(shots.size())));
        return &shots.back();
    };
    // 7 Iron carries of 160.04, 150 and 155 average 155.01, shown as 155.0; offlines 2, -4 and 5
    // average 1.0.
    add({.club = "7 Iron", .ball_mph = 110, .launch = 17.0, .spin = 6800.4, .carry = 160.04}, 2.0);
    // Driver carries 250 and 260 give a mean of 255 and a deviation of 5 when dividing by n.
    add({.club = "Driver", .ball_mph = 115, .launch = 11.0, .spin = 2600, .carry = 250.0}, -6.0);
    add({.club = "7 Iron", .ball_mph = 110, .launch = 17.0, .spin = 6800.4, .carry = 150.0}, -4.0);
    // PW and the 9 Iron both carry 120, and PW appears first.
    add({.club = "PW", .ball_mph = 95, .launch = 24.0, .spin = 9000, .carry = 120.0}, 1.0);
    (*add({.club = "7 Iron", .ball_mph = 110, .carry = 300.0}, 30.0))["_data_quality"] = {
        {"suspect", true}, {"issues", {"implausible total_spin_rpm (40000)"}}};
    add({.club = "9 Iron", .ball_mph = 100, .launch = 21.0, .spin = 8400, .carry = 120.0}, 0.0);
    add({.club = "7 Iron", .ball_mph = 110, .launch = 17.0, .spin = 6801.4, .carry = 155.0}, 5.0);
    (*add({.club = "7 Iron", .ball_mph = 110, .carry = 300.0}, 30.0))["excluded"] = true;
    // Both flags go on one shot; it must be counted once among the flagged rows.
    Json* both = add({.club = "7 Iron", .ball_mph = 110, .carry = 300.0}, 30.0);
    (*both)["excluded"] = true;
    (*both)["_data_quality"] = {{"suspect", true}, {"issues", Json::array()}};
    (*add({.club = "Driver", .ball_mph = 110, .carry = 400.0}, 30.0))["_source"] = "demo";
    add({.club = "Driver", .ball_mph = 115, .launch = 12.0, .spin = 2700, .carry = 260.0}, -2.0);
    // 40 mph and 20 yards among faster swings of the same club make this the one partial swing.
    add({.club = "7 Iron", .ball_mph = 40, .carry = 20.0}, 15.0); // topped
    // Removing the carry leaves the 8 Iron with a clean row but no carry, so its summary averages
    // are blank.
    add({.club = "8 Iron", .ball_mph = 105, .launch = 19.0, .spin = 7700, .carry = 0}, 3.0)
        ->at("open_golf_coach")
        .at("us_customary_units")
        .erase("carry_distance_yards");
    // A clean, measurable shot whose club key is removed, so no club summary lists it.
    add({.club = "", .ball_mph = 110, .carry = 158.0}, 0.0)->erase("club");
    return shots;
}

// Five clubs: the suspect, excluded, demo and topped shots and the clubless row add no entry or
// shot count.
TEST(ClubSummary, AveragesCleanFullSwingsPerClubLongestFirst) {
    const Json session = session_of(mixed_session_shots());
    const std::vector<ClubSummary> summary = club_summary(session, false);
    // Driver, 7 Iron, PW, 9 Iron and 8 Iron; the clubless row forms no group.
    ASSERT_EQ(summary.size(), 5u);

    EXPECT_EQ(summary[0].club, "Driver");
    EXPECT_EQ(summary[0].shots, 2u);
    EXPECT_EQ(summary[0].avg_carry_yds, 255.0);
    EXPECT_EQ(summary[0].carry_sd_yds, 5.0);
    EXPECT_EQ(summary[0].avg_offline_yds, -4.0);
    EXPECT_EQ(summary[0].avg_ball_speed_mph, 115.0);
    EXPECT_EQ(summary[0].avg_spin_rpm, 2650.0);
    EXPECT_EQ(summary[0].avg_launch_deg, 11.5);

    // The flagged 300-yard swings and the topped one stay out. The deviation divides by n
    // (4.1, where the sample deviation would be 5.0) and the spin mean is taken over the
    // rounded row values 6800, 6800 and 6801 (the raw values would average 6801).
    EXPECT_EQ(summary[1].club, "7 Iron");
    EXPECT_EQ(summary[1].shots, 3u);
    EXPECT_EQ(summary[1].avg_carry_yds, 155.0);
    EXPECT_EQ(summary[1].carry_sd_yds, 4.1);
    EXPECT_EQ(summary[1].avg_offline_yds, 1.0);
    EXPECT_EQ(summary[1].avg_ball_speed_mph, 110.0);
    EXPECT_EQ(summary[1].avg_spin_rpm, 6800.0);
    EXPECT_EQ(summary[1].avg_launch_deg, 17.0);

    // Equal carries keep the order the clubs first appeared in; one carry has no deviation.
    EXPECT_EQ(summary[2].club, "PW");
    EXPECT_EQ(summary[2].avg_carry_yds, 120.0);
    // A single carry gives no deviation rather than 0.
    EXPECT_FALSE(summary[2].carry_sd_yds);
    EXPECT_EQ(summary[3].club, "9 Iron");

    // A club whose only clean row has no carry is listed, blank, after every club with one.
    EXPECT_EQ(summary[4].club, "8 Iron");
    EXPECT_EQ(summary[4].shots, 1u);
    EXPECT_FALSE(summary[4].avg_carry_yds);
    EXPECT_FALSE(summary[4].carry_sd_yds);
    EXPECT_EQ(summary[4].avg_spin_rpm, 7700.0);
}

// 24 clubs named from Club 24 down to Club 1, all carrying 150; neither alphabetical order of the
// names matches, so only first appearance can give this order.
TEST(ClubSummary, ClubsWithEqualCarryKeepTheOrderTheyFirstAppearIn) {
    std::vector<Json> shots;
    std::vector<std::string> first_seen;
    for (int i = 0; i < 24; ++i) {
        first_seen.push_back("Club " + std::to_string(24 - i));
        shots.push_back(spec_shot({.club = first_seen.back(), .carry = 150.0}, i));
    }
    // A later shot for Club 7 must not move it from where it first appeared.
    shots.push_back(spec_shot({.club = "Club 7", .carry = 150.0}, 99));
    std::vector<std::string> order;
    for (const ClubSummary& club : club_summary(session_of(shots), false))
        order.push_back(club.club);
    EXPECT_EQ(order, first_seen);
}

TEST(ExcludedCount, CountsFlaggedRowsOnceAndUnflaggedPartialSwings) {
    const Json session = session_of(mixed_session_shots());
    // Computed from the same session as the summary test above.
    const ExcludedCounts counts = excluded_count(session, false);
    // Suspect, excluded, suspect-and-excluded, demo; the top. The clean row without a club is
    // in neither count.
    EXPECT_EQ(counts.flagged, 4u);
    EXPECT_EQ(counts.partial_or_misread, 1u);

    const auto rows = shot_rows(session, false);
    // The topped swing still shows its carry in its row; only full_swing marks it as partial.
    EXPECT_EQ(rows[11].cell(Column::carry_yds), "20.0");
    EXPECT_FALSE(rows[11].full_swing);
    EXPECT_TRUE(rows[13].clean());
    EXPECT_EQ(rows[13].cell(Column::club), "");

    // Below ten measurable shots nothing is judged a partial swing.
    const Json small =
        session_of(std::vector<Json>{spec_shot({.ball_mph = 110}, 1), spec_shot({.ball_mph = 40}, 2)});
    // The slow shot is not called partial here, so the summary counts it too.
    EXPECT_EQ(excluded_count(small, false).partial_or_misread, 0u);
    EXPECT_EQ(club_summary(small, false).at(0).shots, 2u);
}

// Passing today pins the fallback day, so cases without a usable created_at give a fixed name.
TEST(DefaultFilename, DayFromTheSessionAndANameSafeForAnyFolder) {
    const year_month_day today{year{2031}, month{1}, day{5}};
    const struct {
        const char* session;
        ReportKind kind;
        std::string expected;
    } cases[] = {
        {R"({"name": "Range: Tues / 7i!", "created_at": "2026-10-02 14:05"})", ReportKind::csv,
         "tarnwick_2026-10-02_Range-Tues-7i.csv"},
        {"{}", ReportKind::pdf, "tarnwick_2031-01-05_session.pdf"},
        {R"({"name": null, "created_at": null})", ReportKind::csv, "tarnwick_2031-01-05_session.csv"},
        {R"({"name": "!!!", "created_at": "  "})", ReportKind::csv, "tarnwick_2031-01-05_session.csv"},
        {R"({"name": "--Übung 7i--"})", ReportKind::csv, "tarnwick_2031-01-05_bung-7i.csv"},
        {R"({"name": 42, "created_at": "2026/10/02 07:00"})", ReportKind::csv, "tarnwick_2026-10-02_42.csv"},
        {R"({"name": "x", "created_at": "ÜÜÜÜÜÜÜÜÜÜÜÜ"})", ReportKind::pdf, "tarnwick_ÜÜÜÜÜÜÜÜÜÜ_x.pdf"},
    };
    // Cases: runs of characters that are not ASCII letters or digits become one hyphen, trimmed at
    // both ends; a name left empty or missing becomes session; a numeric name is used as its
    // digits; a slash-separated date is rewritten with hyphens; a blank created_at falls back to
    // today; a created_at that is not a date is still used, shortened as the expected name shows.
    for (const auto& c : cases)
        EXPECT_EQ(default_filename(parse_json(c.session), c.kind, today), c.expected) << c.session;

    // Without a day argument the current local date is used.
    const std::string today_local = format_local_time("%Y-%m-%d");
    EXPECT_EQ(default_filename(Json::object(), ReportKind::csv), "tarnwick_" + today_local + "_session.csv");
}

// Quoting is needed only for a comma, double quote, LF or CR; spaces and non-ASCII letters pass
// through, and inner quotes are doubled.
TEST(CsvText, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"7 Iron", "7 Iron"},
        {"", ""},
        {" spaced ", " spaced "},
        {"Übung", "Übung"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csv_field(text), field) << text;
}

TEST(CsvText, HeaderThenOneCrLfLinePerRowWithoutByteOrderMark) {
    const Json session = session_of(std::vector<Json>{full_shot(), spec_shot({.ball_mph = 101.25}, 4)});
    // Two shots from session_of's list form, so the first is numbered 1.
    const std::string text = joined(csv_pieces(shot_rows(session, false)));
    const std::string header =
        "shot,time,club,shot_name,ball_speed_mph,club_speed_mph,smash,launch_deg,hla_deg,spin_rpm,"
        "spin_axis_deg,carry_yds,total_yds,offline_yds,apex_ft,club_path_deg,face_to_path_deg,"
        "face_to_target_deg,ball,marked_contact_h_mm,marked_contact_v_mm,flag,timestamp_ns\r\n";
    // The header is the first line, with no byte order mark before it.
    ASSERT_TRUE(text.starts_with(header));
    // Cuts from the end of the header through the next CRLF, the +2 keeping the CRLF in the first
    // row.
    const std::string first =
        text.substr(header.size(), text.find("\r\n", header.size()) + 2 - header.size());
    // The same cells as the bar-joined row test, but numbered 1 and joined by commas; no cell here
    // needs quoting.
    EXPECT_EQ(first, "1,09:41 AM,7 Iron,Draw,134.2,90.5,1.482,16.2,-1.0,6812,2.0,150.0,160.0,-3.3,95.0,2.3,"
                     "-1.0,1.3,Pro V1,2.5,-1.0,,1765800000000000001\r\n");
    // Every LF must follow a CR; no field here contains a line break, so the LFs are exactly the
    // line ends.
    size_t line_ends = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r') << "a bare line feed at " << i;
            ++line_ends;
        }
    }
    // Header plus two rows.
    EXPECT_EQ(line_ends, 3u);
    EXPECT_TRUE(text.ends_with("\r\n"));
}

// A spreadsheet user's script reads our file with Python's csv module; what it sees must be
// exactly our header and cells.
struct PythonRead {
    // Stays -1 unless the command ran and reported a status.
    int status = -1;
    std::string output;
};

// The script sits in an analytics folder beside the fixtures folder.
PythonRead read_with_python(const std::filesystem::path& csv) {
    const std::filesystem::path script =
        std::filesystem::path(TWK_TEST_FIXTURES) / ".." / "analytics" / "read_csv.py";
    // Paths are wrapped in single quotes for the shell; the command's output is captured for
    // parsing as JSON.
    const auto [status, output] =
        testing::run_command("python3 '" + script.string() + "' '" + csv.string() + "'");
    return PythonRead{status, output};
}

// The shots hold commas, quotes, CR, LF and non-ASCII text in club, shot name, ball and issue
// cells, each of which must survive the round trip.
TEST(CsvFile, PythonsCsvReaderSeesTheHeaderAndEveryCell) {
    // A missing python3 fails the test rather than skipping it.
    ASSERT_EQ(std::system("command -v python3 >/dev/null 2>&1"), 0)
        << "python3 is not on PATH: this test reads the CSV with Python's csv module and needs it installed";

    std::vector<Json> shots;
    const char* clubs[] = {"7 Iron, \"stock\"", "Hybrid\r\nlow", "Fer 7 – Übung", "Driver\n"};
    for (const char* club : clubs)
        shots.push_back(spec_shot({.club = club, .ball_mph = 120.05}, static_cast<int>(shots.size())));
    // A plain text shot name with a comma.
    shots[0]["open_golf_coach"]["shot_name"] = "Fade, slight";
    shots[1]["ball"] = "\"Tour\" B";
    // The comma inside the issue text must stay inside the flag cell.
    shots[2]["_data_quality"] = {{"suspect", true}, {"issues", {"implausible ball_speed (1,5 m/s)", "x"}}};
    // Without customary units the carry cell is blank in the written file.
    shots[3]["open_golf_coach"].erase("us_customary_units");
    // A shot holding only a club, written as a surrogate pair for a character outside the basic
    // plane, and the largest unsigned 64-bit timestamp.
    shots.push_back(parse_json(R"({"club": "\ud83c\udfcc Putter", "timestamp_ns": 18446744073709551615})"));
    const Json session = session_of(shots);

    TempDir dir;
    const auto path = dir / "report.csv";
    // write_csv returns the path it wrote.
    EXPECT_EQ(write_csv(session, path, false), path);
    const PythonRead read = read_with_python(path);
    ASSERT_EQ(read.status, 0) << read.output;
    // The script's output is read as JSON with a bom flag and the rows it parsed.
    const Json seen = parse_json(read.output);
    EXPECT_EQ(seen["bom"], false);

    // The expected file is the column names from COLUMNS, then each row's cells unchanged.
    const auto rows = shot_rows(session, false);
    std::vector<std::vector<std::string>> expected;
    std::vector<std::string> header;
    for (const ColumnSpec& column : COLUMNS)
        header.emplace_back(column.name);
    expected.push_back(header);
    for (const ReportRow& row : rows)
        expected.push_back(cells_of(row));
    EXPECT_EQ(seen["rows"].get<std::vector<std::vector<std::string>>>(), expected);
    // No row may gain or lose a column through quoting.
    for (const Json& row : seen["rows"])
        EXPECT_EQ(row.size(), COLUMN_COUNT);
    // Row 0 is the header, so row 2 is the second shot, whose club holds a CRLF.
    EXPECT_EQ(seen["rows"][2][2], "Hybrid\r\nlow");
    // Column 21 is the flag cell, with both issues after the suspect prefix.
    EXPECT_EQ(seen["rows"][3][21], "suspect: implausible ball_speed (1,5 m/s); x");
    EXPECT_EQ(seen["rows"][4][11], "");
    // Column 22 is timestamp_ns, written with all twenty digits.
    EXPECT_EQ(seen["rows"][5][22], "18446744073709551615");
}

// The first write must succeed and give exactly the text of csv_pieces; a second, larger write
// under a size limit must throw and leave that file untouched.
TEST(CsvFile, WritesThroughTheAtomicWriterAndKeepsAnEarlierFileOnFailure) {
    TempDir dir;
    const auto path = dir / "report.csv";
    const Json small = session_of(full_shot());
    write_csv(small, path, false);
    const std::string earlier = testing::read_file(path);
    EXPECT_EQ(earlier, joined(csv_pieces(shot_rows(small, false))));

    std::vector<Json> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(spec_shot({}, i));
    {
        // A limit just 100 bytes above the first file's size, which 200 rows of text exceed.
        testing::FileSizeLimit limit(earlier.size() + 100);
        // The limit is released at the end of this block, before the checks below.
        EXPECT_THROW(write_csv(session_of(many), path, false), OsError);
    }
    // A failed write leaves the earlier report byte for byte.
    EXPECT_EQ(testing::read_file(path), earlier);
    // No partial or temporary file is left beside the report.
    EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"report.csv"});
}

} // namespace
} // namespace twk
