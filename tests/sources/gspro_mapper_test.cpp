/*
 * Checks how one GSPro range-table row is mapped to the record the program stores. It covers which
 * GSPro keys feed which fields, and how imperial values become SI while the originals stay under
 * us_customary_units. It also covers what the _gspro provenance and the diagnostics report as
 * extracted, missing or ineligible. Rows are built in memory with a fixed id and creation time, so
 * no database is involved. Malformed ShotData text must raise MalformedShotData instead of giving
 * a record.
 */
#include "helpers/range_db_writer.h"
#include "sources/gspro/mapper.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

// The fixed id and creation text let tests compare the provenance fields exactly.
GsproRow row_of(const std::string& shot_data, long long id = 41) {
    return GsproRow{id, "2025-05-17 10:21:07", shot_data};
}

MappedShot map_text(const std::string& shot_data) {
    return map_gspro_range_shot_to_twk_payload(row_of(shot_data));
}

std::vector<std::string> names(const Json& list) {
    return list.get<std::vector<std::string>>();
}

TEST(GsproMapper, ImperialRowBecomesSiAndImperialRecord) {
    const MappedShot shot = map_text(
        R"({"Carry": "152.3", "TotalDistance": 160, "Offline": -4.5, "BallSpeed": 110, "club": "7i"})");
    const Json& record = shot.payload;
    EXPECT_EQ(record["type"], "shot");
    EXPECT_EQ(record["_source"], "gspro");
    // Worked conversions: 110 mph × 0.44704 is 49.1744 m/s, 152.3 yd × 0.9144 is 139.26312 m, 160
    // yd is 146.304 m and −4.5 yd is −4.1148 m. Carry arrives as text and is still read as a
    // number.
    EXPECT_DOUBLE_EQ(record["ball_speed_meters_per_second"].get<double>(), 110 * 0.44704);
    const Json& coach = record["open_golf_coach"];
    EXPECT_NEAR(coach["carry_distance_meters"].get<double>(), 139.26312, 1e-9);
    EXPECT_NEAR(coach["total_distance_meters"].get<double>(), 146.304, 1e-9);
    EXPECT_NEAR(coach["offline_distance_meters"].get<double>(), -4.1148, 1e-9);
    const Json& us = coach["us_customary_units"];
    EXPECT_DOUBLE_EQ(us["carry_distance_yards"].get<double>(), 152.3);
    EXPECT_EQ(us["total_distance_yards"], 160);
    EXPECT_TRUE(us["ball_speed_mph"].is_number_integer()) << "GSPro's own values are kept as stored";
    EXPECT_EQ(us["ball_speed_mph"], 110);

    const Json& gspro = record["_gspro"];
    EXPECT_EQ(gspro["row_id"], 41);
    EXPECT_EQ(gspro["date_created"], "2025-05-17 10:21:07");
    EXPECT_EQ(gspro["club"], "7i");
    EXPECT_TRUE(gspro["required_missing"].empty());
    // Launch angles and spin are absent, so ogc_eligible is false and those four are named in
    // ogc_missing.
    EXPECT_EQ(gspro["ogc_eligible"], false);
    EXPECT_EQ(names(gspro["ogc_missing"]), (std::vector<std::string>{"vla", "hla", "spin", "spinAxis"}));
    EXPECT_EQ(names(gspro["extracted_fields"]),
              (std::vector<std::string>{"ballSpeed", "carry", "offline", "totalDistance"}));
    // Five known targets are present here, the club and four measurements, so every other target
    // is listed as missing.
    EXPECT_EQ(gspro["missing_fields"].size(), KNOWN_FIELD_TARGETS.size() - 5);
    // No value here lacks an established unit, so raw_fields is an empty object rather than
    // absent.
    EXPECT_EQ(gspro["raw_fields"], Json::object());

    // The diagnostics say the same as _gspro, without the club and raw fields.
    for (const char* key : {"row_id", "date_created", "extracted_fields", "missing_fields",
                            "required_missing", "ogc_eligible", "ogc_missing"})
        EXPECT_EQ(shot.diagnostics[key], gspro[key]) << key;
    EXPECT_FALSE(shot.diagnostics.contains("club"));
}

TEST(GsproMapper, FullGsproDocumentLandsInItsPlaces) {
    const Json data = testing::gspro_shot_data(3, "Pitching Wedge");
    const MappedShot shot = map_text(dump_json(data, -1));
    const Json& record = shot.payload;

    // Top level in the launch monitor's order, the provenance last.
    std::vector<std::string> keys;
    // This order comparison holds only because Json keeps keys in insertion order.
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"type", "_source", "ball_speed_meters_per_second",
                                        "vertical_launch_angle_degrees", "horizontal_launch_angle_degrees",
                                        "total_spin_rpm", "spin_axis_degrees", "open_golf_coach", "_gspro"}));
    EXPECT_EQ(record["total_spin_rpm"], data["TotalSpin"]);
    EXPECT_EQ(record["spin_axis_degrees"], data["rawSpinAxis"]) << "GSPro's sign passes through";

    const Json& coach = record["open_golf_coach"];
    EXPECT_EQ(coach["descent_angle_degrees"], data["Decent"]);
    EXPECT_EQ(coach["backspin_rpm"], data["BackSpin"]);
    EXPECT_EQ(coach["sidespin_rpm"], data["SideSpin"]);
    EXPECT_EQ(coach["smash_factor"], data["SmashFactor"]);
    EXPECT_EQ(coach["dynamic_loft_degrees"], data["DynamicLoft"]);
    EXPECT_EQ(coach["angle_of_attack_degrees"], data["AoA"]);
    EXPECT_EQ(coach["face_closure_rate_dps"], data["CR"]);
    EXPECT_EQ(coach["club_path_degrees"], data["Path"]) << "a plain number, never a handed pair";
    EXPECT_EQ(coach["club_face_to_path_degrees"], data["FaceToPath"]);
    EXPECT_EQ(coach["club_face_to_target_degrees"], data["FaceToTarget"]);
    EXPECT_EQ(coach["vertical_launch_angle_degrees"], data["VLA"]);
    // Club speed is converted from mph to m/s, while its mph value is kept under
    // us_customary_units.
    EXPECT_DOUBLE_EQ(coach["club_speed_meters_per_second"].get<double>(),
                     data["ClubSpeed"].get<double>() * MPH_TO_MPS);
    EXPECT_EQ(coach["us_customary_units"]["peak_height_yards"], data["PeakHeight"]);
    EXPECT_EQ(coach["us_customary_units"]["club_speed_mph"], data["ClubSpeed"]);
    // Carry distance opens the coach section and the imperial sub-object closes it.
    EXPECT_EQ(coach.begin().key(), "carry_distance_meters");
    EXPECT_EQ(std::prev(coach.end()).key(), "us_customary_units");
    // Lie, loft and the horizontal launch have no place in the coach section.
    for (const char* absent : {"lie_deg", "loft_deg", "horizontal_launch_angle_degrees", "face_impact",
                               "impact_location", "face_contact", "total_spin_rpm"})
        EXPECT_FALSE(coach.contains(absent)) << absent;

    // Impact and distance to pin have no established unit: kept aside, never as face contact.
    const Json& gspro = record["_gspro"];
    EXPECT_EQ(gspro["raw_fields"], Json({{"club_face_h_impact", data["HI"]},
                                         {"club_face_v_impact", data["VI"]},
                                         {"distance_to_pin_yards_as_stored", data["DistanceToPin"]}}));
    EXPECT_FALSE(record.contains("face_impact"));
    EXPECT_EQ(gspro["ogc_eligible"], true);
    EXPECT_TRUE(gspro["missing_fields"].empty());
    // Exactly one known target is present but not listed as extracted, just as in the first test,
    // where that one is the club.
    EXPECT_EQ(gspro["extracted_fields"].size(), KNOWN_FIELD_TARGETS.size() - 1);
    // extracted_fields is kept sorted, as the alphabetical list in the first test also shows.
    EXPECT_TRUE(std::is_sorted(gspro["extracted_fields"].begin(), gspro["extracted_fields"].end()));
}

TEST(GsproMapper, NumbersAreReadOnlyWhenTheyAreFiniteNumbers) {
    struct Case {
        std::string carry; // the JSON text of Carry
        std::optional<double> expected;
    };
    // Accepted are JSON numbers and numeric strings, trimmed, with a sign or an exponent. Rejected
    // are booleans, null, blank or unit-suffixed text, NaN and infinity in any spelling,
    // overflowing text like 1e999, hex, doubled signs, and arrays or objects.
    const std::vector<Case> cases = {
        {"152", 152.0},    {"152.25", 152.25},  {"\"152.3\"", 152.3},  {"\" 98 \"", 98.0},
        {"\"+7.5\"", 7.5}, {"\"-3e1\"", -30.0}, {"true", {}},          {"false", {}},
        {"null", {}},      {"\"\"", {}},        {"\"   \"", {}},       {"\"152 yds\"", {}},
        {"\"nan\"", {}},   {"\"inf\"", {}},     {"\"-Infinity\"", {}}, {"\"1e999\"", {}},
        {"\"0x10\"", {}},  {"\"+-5\"", {}},     {"NaN", {}},           {"Infinity", {}},
        {"[152]", {}},     {"{\"v\": 1}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Carry " + c.carry);
        // Both parse_shot_row and the full mapping are checked, so the reader and the record agree
        // for each input.
        const ShotFields fields = parse_shot_row(row_of("{\"Carry\": " + c.carry + "}"));
        EXPECT_EQ(fields.number("carry"), c.expected);
        const Json record = map_text("{\"Carry\": " + c.carry + "}").payload;
        if (!c.expected) {
            EXPECT_FALSE(record.contains("open_golf_coach")) << "a field GSPro did not give stays absent";
            // Index 1 because missing_fields follows KNOWN_FIELD_TARGETS order: the club sits at
            // index 0 and carry comes next.
            EXPECT_EQ(record["_gspro"]["missing_fields"][1], "carry");
        }
    }
}

TEST(GsproMapper, SpinIsTakenFromTheFirstSourceThatHasIt) {
    struct Case {
        std::string data;
        std::optional<double> total_spin;
    };
    // Worked example: BackSpin 3000 and SideSpin 400 give √(3000² + 400²) = √9,160,000 ≈ 3026.55.
    // TotalSpin wins over Spin, a non-numeric TotalSpin falls through to Spin, and BackSpin alone
    // gives no total.
    const std::vector<Case> cases = {
        {R"({"BackSpin": 3000, "SideSpin": 400})", 3026.55},
        {R"({"TotalSpin": 2500, "Spin": 2600})", 2500.0},
        {R"({"Spin": 2600})", 2600.0},
        {R"({"TotalSpin": "x", "Spin": 2600})", 2600.0},
        {R"({"BackSpin": 3000})", {}},
        // Absurd values must not overflow into infinity on the way.
        {R"({"BackSpin": 1e308, "SideSpin": 1e308})", 1.4142135623730951e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const Json record = map_text(c.data).payload;
        if (!c.total_spin) {
            EXPECT_FALSE(record.contains("total_spin_rpm"));
            // When no source gives a total, total_spin_rpm stays absent and spin is named in
            // ogc_missing.
            EXPECT_EQ(record["_gspro"]["ogc_missing"][3], "spin");
            continue;
        }
        EXPECT_DOUBLE_EQ(record["total_spin_rpm"].get<double>(), *c.total_spin);
        const auto extracted = names(record["_gspro"]["extracted_fields"]);
        EXPECT_NE(std::find(extracted.begin(), extracted.end(), "spin"), extracted.end());
    }
}

TEST(GsproMapper, CarryFallsBackButCompletenessNeedsGsprosOwnCarry) {
    const ShotFields game_only =
        parse_shot_row(row_of(R"({"rawCarryGame": 150, "TotalDistance": 158, "Offline": 2})"));
    // rawCarryGame stands in for the carry value but not for completeness, so this row counts as
    // incomplete.
    EXPECT_FALSE(is_complete(game_only));
    const Json record =
        map_text(R"({"rawCarryGame": 150, "rawCarryLM": 149, "TotalDistance": 158, "Offline": 2})").payload;
    // With both fallbacks present, rawCarryGame (150) is preferred over rawCarryLM (149).
    EXPECT_EQ(record["open_golf_coach"]["us_customary_units"]["carry_distance_yards"], 150);
    EXPECT_EQ(names(record["_gspro"]["required_missing"]), std::vector<std::string>{"carry"});
    EXPECT_EQ(record["_gspro"]["missing_fields"][1], "carry");

    const Json lm = map_text(R"({"rawCarryLM": 149})").payload;
    EXPECT_EQ(lm["open_golf_coach"]["us_customary_units"]["carry_distance_yards"], 149);
    // Only Carry, TotalDistance and Offline are required, and the LM fallback satisfies none of
    // them.
    EXPECT_EQ(names(lm["_gspro"]["required_missing"]),
              (std::vector<std::string>{"carry", "totalDistance", "offline"}));

    EXPECT_TRUE(is_complete(parse_shot_row(row_of(R"({"Carry": 150, "TotalDistance": 158, "Offline": 0})"))));
}

TEST(GsproMapper, ClubTextIsKeptAsGsproWroteIt) {
    struct Case {
        std::string data;
        Json club;
    };
    // The first of club or Club that is non-blank text is kept untouched, spaces included. Blank,
    // empty or non-text values are passed over; if none is left, the club is null and counted as
    // missing.
    const std::vector<Case> cases = {
        {R"({"club": " 7i "})", " 7i "},
        {R"({"club": "   ", "Club": "Driver"})", "Driver"},
        {R"({"club": 7, "Club": "3W"})", "3W"},
        {R"({"Club": ""})", nullptr},
        {R"({})", nullptr},
        // Text that looks like SQL is only ever data.
        {R"({"club": "7i'; DROP TABLE DrivingRangeShot; --"})", "7i'; DROP TABLE DrivingRangeShot; --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const Json record = map_text(c.data).payload;
        EXPECT_EQ(record["_gspro"]["club"], c.club);
        // missing_fields starts with the club, so index 0 tells whether it was found.
        const bool club_missing = record["_gspro"]["missing_fields"][0] == "club";
        EXPECT_EQ(club_missing, c.club.is_null());
    }
}

TEST(GsproMapper, EmptyDocumentGivesARecordWithoutMeasurements) {
    const Json record = map_text("{}").payload;
    // Only type, _source and _gspro remain; no measurement sections are created for absent data.
    EXPECT_EQ(record.size(), 3u) << dump_json(record);
    std::vector<std::string> all(KNOWN_FIELD_TARGETS.begin(), KNOWN_FIELD_TARGETS.end());
    EXPECT_EQ(names(record["_gspro"]["missing_fields"]), all);
    EXPECT_TRUE(record["_gspro"]["extracted_fields"].empty());
}

TEST(GsproMapper, ShotDataThatIsNotAJsonObjectIsMalformed) {
    struct Case {
        std::optional<std::string> text;
        std::string message_start;
    };
    // Arrays and bare strings parse but are not objects, while truncated, empty or absent text
    // fails to parse; each case gets a message with the listed prefix.
    const std::vector<Case> cases = {
        {"[1, 2]", "DrivingRangeShot.ShotData JSON was not an object"},
        {"\"shot\"", "DrivingRangeShot.ShotData JSON was not an object"},
        {"{\"Carry\": ", "DrivingRangeShot.ShotData is not valid JSON: "},
        {"", "DrivingRangeShot.ShotData is not valid JSON: "},
        {std::nullopt, "DrivingRangeShot.ShotData is not valid JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(no text)"));
        // The creation time is null here, yet in every case the error raised is about ShotData.
        const GsproRow row{7, nullptr, c.text};
        try {
            map_gspro_range_shot_to_twk_payload(row);
            ADD_FAILURE() << "mapped";
        } catch (const MalformedShotData& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message_start)) << error.what();
        }
    }
}

} // namespace
} // namespace twk
