/*
 * Checks the free functions that read shot records: choosing the value for a player's hand,
 * reading numbers from the top level and from the open_golf_coach section, deciding whether a
 * value was measured, deriving a trace id and comparing shots, and filling the ShotNumbers used
 * for display. Where many inputs share one rule the tests are table-driven, and each failing case
 * prints its input so the broken row is visible.
 */
#include "records/shot_record.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(ResolveHanded, PairsNumbersNullAndTexts) {
    const Json pair = parse_json(R"({"right_handed": 2.5, "left_handed": -1.0})");
    const Json right_only = parse_json(R"({"right_handed": 2.5})");
    const Json neither = parse_json(R"({"other": 1})");
    struct Case {
        Json value;
        bool left;
        Json expected;
    };
    // Pairs give the value for the hand, falling back to right_handed when left_handed is absent;
    // plain numbers are negated for a left-hander; null or an object with neither key gives the
    // default 7.0; strings and booleans pass through unchanged.
    const std::vector<Case> cases = {
        {pair, false, 2.5},           {pair, true, -1.0},         {right_only, false, 2.5},
        {right_only, true, 2.5},      {Json(3.0), false, 3.0},    {Json(3.0), true, -3.0},
        {Json(4), true, -4},          {Json(nullptr), true, 7.0}, {Json("Fade"), false, "Fade"},
        {Json("Fade"), true, "Fade"}, {neither, true, 7.0},       {Json(true), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_handed(c.value, c.left, 7.0), c.expected) << c.value.dump() << " left=" << c.left;
    }
    EXPECT_EQ(handed_number(&pair, true), -1.0);
    // A null pointer gives no number at all.
    EXPECT_EQ(handed_number(nullptr, true), std::nullopt);
    const Json scalar = 2.0;
    // With false as the third argument the scalar comes back as 2.0 even though left is true.
    EXPECT_EQ(handed_number(&scalar, true, false), 2.0);
    const Json names = parse_json(R"({"right_handed": "Draw", "left_handed": "Fade"})");
    // For a pair of names the text for the requested hand is returned.
    EXPECT_EQ(handed_text(&names, true), "Fade");
}

TEST(ShotRecord, MissingValuesStayMissing) {
    const Json shot = parse_json(R"({
        "ball_speed_meters_per_second": 60.0, "total_spin_rpm": null, "spin_axis_degrees": "3",
        "open_golf_coach": {"carry_distance_meters": 0, "us_customary_units": {"ball_speed_mph": 134.2}},
        "flag": true})");
    // Only JSON numbers count: null, the string "3" and the boolean all give nullopt.
    EXPECT_EQ(shot_value(shot, "ball_speed_meters_per_second"), 60.0);
    EXPECT_EQ(shot_value(shot, "total_spin_rpm"), std::nullopt);
    EXPECT_EQ(shot_value(shot, "spin_axis_degrees"), std::nullopt);
    EXPECT_EQ(shot_value(shot, "flag"), std::nullopt);
    EXPECT_EQ(shot_value(shot, "absent"), std::nullopt);
    // A zero in the coach section is a real value, not a missing one.
    EXPECT_EQ(coach_value(shot, "carry_distance_meters"), 0.0);
    EXPECT_EQ(us_value(shot, "ball_speed_mph"), 134.2);
    // A record that is not an object, or a null coach section, gives nullopt.
    EXPECT_EQ(us_value(Json::array(), "ball_speed_mph"), std::nullopt);
    EXPECT_EQ(coach_value(parse_json(R"({"open_golf_coach": null})"), "x"), std::nullopt);
}

TEST(ShotRecord, MeasuredMeansPresentAndNotEmpty) {
    const Json ogc =
        parse_json(R"({"a": 0.0, "b": null, "c": {}, "d": "", "e": {"right_handed": 1}, "f": "x"})");
    // 0.0, a non-empty object and a non-empty string count as measured; null, an empty object, an
    // empty string and an absent key do not.
    EXPECT_TRUE(is_measured(find_member(ogc, "a")));
    EXPECT_FALSE(is_measured(find_member(ogc, "b")));
    EXPECT_FALSE(is_measured(find_member(ogc, "c")));
    EXPECT_FALSE(is_measured(find_member(ogc, "d")));
    EXPECT_TRUE(is_measured(find_member(ogc, "e")));
    EXPECT_TRUE(is_measured(find_member(ogc, "f")));
    EXPECT_FALSE(is_measured(find_member(ogc, "absent")));
}

TEST(ShotRecord, TraceIdComesFromShotIdThenTimestamp) {
    struct Case {
        const char* shot;
        std::optional<std::string> expected;
    };
    // shotId is used when it is a non-empty string or a number, turned into text; empty, "None" or
    // null fall through to timestamp_ns; neither source gives nullopt.
    const std::vector<Case> cases = {
        {R"({"shotId": "abc", "timestamp_ns": 5})", "abc"},
        {R"({"shotId": 42, "timestamp_ns": 5})", "42"},
        {R"({"shotId": null, "timestamp_ns": 1765800000123456789})", "1765800000123456789"},
        {R"({"shotId": "", "timestamp_ns": 7})", "7"},
        {R"({"shotId": "None", "timestamp_ns": 7})", "7"},
        {R"({"_source": "gspro"})", std::nullopt},
        {R"({"shotId": "", "timestamp_ns": null})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raw_trace_id(parse_json(c.shot)), c.expected) << c.shot;

    // same_shot does not compare raw_trace_id: equal timestamp_ns matches despite a shotId on one
    // side, different timestamps fail although both trace ids would be "1", shotIds match when
    // timestamps are absent, and two empty records never match.
    EXPECT_TRUE(
        same_shot(parse_json(R"({"timestamp_ns": 1, "shotId": 2})"), parse_json(R"({"timestamp_ns": 1})")));
    EXPECT_FALSE(
        same_shot(parse_json(R"({"timestamp_ns": 1})"), parse_json(R"({"timestamp_ns": 2, "shotId": 1})")));
    EXPECT_TRUE(same_shot(parse_json(R"({"shotId": "a"})"), parse_json(R"({"shotId": "a"})")));
    EXPECT_FALSE(same_shot(parse_json(R"({})"), parse_json(R"({})")));
}

TEST(ShotNumbers, FallbacksAndDerivedValues) {
    const ShotNumbers metric_only =
        extract_metrics_from_view(parse_json(R"({"open_golf_coach": {"carry_distance_meters": 100}})"));
    // A carry of 100 m becomes 109.361 yards, and the missing total falls back to carry times
    // 1.05, giving 114.82905; smash stays 0.
    EXPECT_NEAR(metric_only.carry, 109.361, 1e-9);
    EXPECT_NEAR(metric_only.total, 114.82905, 1e-9);
    EXPECT_EQ(metric_only.smash, 0.0);

    const ShotNumbers derived = extract_metrics_from_view(parse_json(
        R"({"open_golf_coach": {"us_customary_units": {"ball_speed_mph": 130.0, "club_speed_mph": 100.0}}})"));
    // Smash is derived as ball speed over club speed: 130 / 100 = 1.3.
    EXPECT_DOUBLE_EQ(derived.smash, 1.3);

    const ShotNumbers section_wins = extract_metrics_from_view(
        parse_json(R"({"total_spin_rpm": 2500, "open_golf_coach": {"total_spin_rpm": 0}})"));
    // A value in the coach section, even zero, wins over the top-level one.
    EXPECT_EQ(section_wins.total_spin, 0.0);

    const ShotNumbers flat = extract_metrics_from_view(parse_json(
        R"({"carry": 0, "carry_distance": 150.5, "ball_speed_meters_per_second": 50.0, "launch_angle": 0,
            "launch_angle_degrees": 12.0, "offline_yards": -4.0, "total": -1})"));
    // In a flat record a zero carry gives way to carry_distance, a total of -1 falls back to carry
    // times 1.05, and launch_angle 0 gives way to launch_angle_degrees.
    EXPECT_EQ(flat.carry, 150.5);
    EXPECT_NEAR(flat.total, 150.5 * 1.05, 1e-9);
    // Ball speed in metres per second is turned into mph: 50 × 2.236936.
    EXPECT_NEAR(flat.ball_speed, 50.0 * 2.236936, 1e-9);
    EXPECT_EQ(flat.launch_angle, 12.0);
    EXPECT_EQ(flat.offline, -4.0);

    const ShotNumbers nothing = extract_metrics_from_view(Json::array());
    // A record that is not an object gives zeros rather than failing.
    EXPECT_EQ(nothing.carry, 0.0);
    EXPECT_EQ(nothing.total, 0.0);
}

} // namespace
} // namespace twk
