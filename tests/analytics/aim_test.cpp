/*
 * Tests the aim offset. It is taken from the median start line of ten or more shots or from two
 * typed measurements. Applying it corrects a copy of the shot: the landing point is rotated and
 * the shot name's start-line word is reworded. The offset is also loaded, clamped, from its file.
 * The AimCalibration flow saves it, refreshes the server cache and reports through the host's
 * notices. Fixtures write into a temporary folder, and console_of captures the warnings the code
 * prints.
 */
#include "analytics/aim.h"
#include "shots/aim_calibration.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::console_of;

using testing::ManualHost;
using testing::TempDir;
using testing::write_file;

// A nullopt leaves the angle key out, so that shot has no start line at all.
std::vector<Json> shots_with_angles(const std::vector<std::optional<double>>& angles) {
    std::vector<Json> shots;
    for (const auto& angle : angles) {
        Json shot = Json::object();
        if (angle) shot["horizontal_launch_angle_degrees"] = *angle;
        shots.push_back(shot);
    }
    return shots;
}

TEST(AimOffset, FromShotsIsTheMedianOfTenOrMore) {
    // Sorted, the ten angles are -2,-2,-2,-2,-1,-1,0,0,9,9; both middle values are -1, giving
    // -1.0. The next line has only nine angles, so there is no offset.
    EXPECT_EQ(offset_from_shots(shots_with_angles({-2, -2, -2, -2, -1, -1, 0, 0, 9, 9})), -1.0);
    EXPECT_EQ(offset_from_shots(shots_with_angles({1, 2, 3, 4, 5, 6, 7, 8, 9, std::nullopt})), std::nullopt);
    EXPECT_EQ(shots_with_start_line(shots_with_angles({1, 2, std::nullopt})), 2);
    // A non-finite angle is no start line: nine good angles and a NaN are one shot short.
    auto with_nan = shots_with_angles({1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
    with_nan.back()["horizontal_launch_angle_degrees"] = std::nan("");
    EXPECT_EQ(offset_from_shots(with_nan), std::nullopt);
    EXPECT_EQ(shots_with_start_line(with_nan), 9);
    // Ten 8s and a -1 have a median of 8, yet 5.0 comes back: the offset is held to 5 degrees.
    EXPECT_EQ(offset_from_shots(shots_with_angles({8, 8, 8, 8, 8, 8, 8, 8, 8, 8, -1})), 5.0);
    auto mixed = shots_with_angles({1, 1, 1, 1, 1, 1, 1, 1, 1, 3});
    mixed.push_back(Json::array());
    mixed.push_back(parse_json(R"({"horizontal_launch_angle_degrees": null})"));
    // The array and the null angle are skipped, leaving nine 1s and a 3, whose median is 1.
    EXPECT_EQ(offset_from_shots(mixed), 1.0);
}

TEST(AimOffset, FromGeometryNeedsAPositiveDistance) {
    EXPECT_EQ(offset_from_geometry(0.0, 5.0), std::nullopt);
    EXPECT_EQ(offset_from_geometry(std::nullopt, 5.0), std::nullopt);
    EXPECT_EQ(offset_from_geometry(10.0, std::nullopt), std::nullopt);
    // A side measurement of 0 gives 0. A large one is held at the same 5-degree limit, and a
    // negative one keeps its sign.
    EXPECT_EQ(offset_from_geometry(10.0, 0.0), 0.0);
    EXPECT_EQ(offset_from_geometry(10.0, 200.0), 5.0);
    EXPECT_NEAR(*offset_from_geometry(10.0, -3.0), -1.4321, 1e-4);
}

TEST(ApplyAim, RotatesTheLandingPointAndRewordsTheStartLine) {
    const Json shot =
        parse_json(R"({"horizontal_launch_angle_degrees": 1.0, "ball_speed_meters_per_second": 60,
        "open_golf_coach": {"carry_distance_meters": 150.0, "offline_distance_meters": 0.0, "shot_name": "Push Fade",
                            "us_customary_units": {"carry_distance_yards": 164.0, "offline_distance_yards": 0.0}}})");
    const Json before = shot;
    const Json corrected = apply_aim(shot, 2.0);
    EXPECT_EQ(shot, before) << "the stored record never changes";
    // The corrected angle is the stored one minus the offset: 1.0 - 2.0 = -1.0.
    EXPECT_DOUBLE_EQ(corrected["horizontal_launch_angle_degrees"].get<double>(), -1.0);
    const Json& ogc = corrected["open_golf_coach"];
    // 150 m carry rotated by 2 degrees: 150 x sin 2° ≈ 5.235 m to the left and 150 x cos 2° ≈
    // 149.909 m carry.
    EXPECT_NEAR(ogc["offline_distance_meters"].get<double>(), -5.235, 1e-3);
    EXPECT_NEAR(ogc["carry_distance_meters"].get<double>(), 149.909, 1e-3);
    EXPECT_EQ(ogc["shot_name"], "Straight Fade");
    // The yards are rotated from their own 164-yard carry: 164 x sin 2° ≈ 5.7234, not converted
    // from the metres.
    EXPECT_NEAR(ogc["us_customary_units"]["offline_distance_yards"].get<double>(), -5.7234, 1e-3);
    EXPECT_EQ(corrected["ball_speed_meters_per_second"], 60);
}

TEST(ApplyAim, HandedNamesReadTheirOwnSideOfTheStartLine) {
    const Json shot = parse_json(R"({"horizontal_launch_angle_degrees": -1.5,
        "open_golf_coach": {"shot_name": {"right_handed": "Straight Draw", "left_handed": "Straight Fade"}}})");
    const Json corrected = apply_aim(shot, 2.0);
    // The angle becomes -3.5. Right-handed that reads as a pull, and left-handed the same side
    // reads as a push.
    EXPECT_EQ(corrected["open_golf_coach"]["shot_name"]["right_handed"], "Pull Draw");
    EXPECT_EQ(corrected["open_golf_coach"]["shot_name"]["left_handed"], "Push Fade");
}

TEST(ApplyAim, SomeNamesAndPartsAreNeverTouched) {
    struct Case {
        std::string name;
        double corrected;
        double offset;
        std::string expected;
    };
    // Baby Draw, a lone Draw and a name whose push word is not first stay as they are. An offset
    // of 0 changes nothing, and an empty name stays empty. Two blanks between words still match,
    // and 3.01 reads as push while -3.0 reads as straight.
    const std::vector<Case> cases = {
        {"Push Baby Draw", -10, 2, "Push Baby Draw"},
        {"Worm Burner Push", -10, 2, "Worm Burner Push"},
        {"Draw", -10, 2, "Draw"},
        {"Push Slice", -3.0, 2, "Straight Slice"},
        {"Pull  Hook", 3.01, 1, "Push Hook"},
        {"Push Fade", -10, 0, "Push Fade"},
        {"", 5, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relabel_shot_name(c.name, c.corrected, c.offset), c.expected) << c.name;

    const Json metric_only = parse_json(R"({"horizontal_launch_angle_degrees": 1.0,
        "open_golf_coach": {"carry_distance_meters": 150.0,
                            "us_customary_units": {"carry_distance_yards": 164.0, "offline_distance_yards": 2.0}}})");
    // Without an offline distance in metres, the metre values stay and none is added, yet the
    // yards carry is still rotated.
    const Json corrected = apply_aim(metric_only, 2.0);
    EXPECT_EQ(corrected["open_golf_coach"]["carry_distance_meters"], 150.0);
    EXPECT_FALSE(corrected["open_golf_coach"].contains("offline_distance_meters"));
    EXPECT_NE(corrected["open_golf_coach"]["us_customary_units"]["carry_distance_yards"], 164.0);
}

TEST(AimView, ReadersAlwaysFindBothSections) {
    // A record that is not an object gives an empty object. A section that is not an object is
    // replaced by one holding an object us_customary_units, and other keys are kept.
    EXPECT_EQ(aim_corrected_view(Json::array({1}), 1.0), Json::object());
    const Json view = aim_corrected_view(parse_json(R"({"open_golf_coach": 5, "x": 1})"), 0.0);
    EXPECT_TRUE(view["open_golf_coach"]["us_customary_units"].is_object());
    EXPECT_EQ(view["x"], 1);
}

TEST(AimFile, LoadsClampedAndReportsAnUnreadableFile) {
    TempDir dir;
    // A missing file means 0, 12 is held to 5, and a file without the key reads 0.
    EXPECT_EQ(load_aim_offset(dir / "absent.json"), 0.0);
    write_file(dir / "aim.json", R"({"aim_offset_deg": 12})");
    EXPECT_EQ(load_aim_offset(dir / "aim.json"), 5.0);
    write_file(dir / "aim.json", R"({"other": 1})");
    EXPECT_EQ(load_aim_offset(dir / "aim.json"), 0.0);
    // Broken JSON, a string value, an array and NaN each read 0 and print the warning.
    for (const char* bad : {"{oops", R"({"aim_offset_deg": "2"})", "[1]", R"({"aim_offset_deg": NaN})"}) {
        write_file(dir / "aim.json", bad);
        double offset = 1.0;
        const std::string out = console_of([&] { offset = load_aim_offset(dir / "aim.json"); });
        EXPECT_EQ(offset, 0.0) << bad;
        EXPECT_TRUE(out.starts_with("[!] Aim calibration ignored, ")) << out;
    }
    // A folder that cannot be searched is reported, not taken for "never calibrated".
    std::filesystem::create_directory_symlink("loop", dir / "loop");
    double offset = 1.0;
    const std::string out = console_of([&] { offset = load_aim_offset(dir / "loop" / "aim.json"); });
    EXPECT_EQ(offset, 0.0);
    EXPECT_TRUE(out.starts_with("[!] Aim calibration ignored, ")) << out;
}

struct AimFixture {
    TempDir dir;
    ManualHost host;
    AimCalibration aim{host, dir / "config/aim.json"};
};

TEST(AimCalibrationFlow, SettingRoundsClampsSavesAndRefreshesTheServer) {
    AimFixture f;
    int refreshed = 0;
    f.aim.invalidate_server_aim_cache = [&] { ++refreshed; };
    f.aim.set_aim_offset(1.234);
    // 1.234 is rounded to two places, saved as 1.23, and the server refresh runs once.
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), 1.23);
    EXPECT_EQ(testing::read_file(f.dir / "config/aim.json"), "{\n \"aim_offset_deg\": 1.23\n}");
    EXPECT_EQ(refreshed, 1);
    f.aim.nudge_aim(+1.0);
    f.aim.nudge_aim(+1.0);
    f.aim.nudge_aim(+1.0);
    f.aim.nudge_aim(+1.0);
    // 1.23 plus four nudges of 1 would be 5.23; it stops at 5.0, and a nudge of -0.1 then gives
    // 4.9.
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), 5.0);
    f.aim.nudge_aim(-0.1);
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), 4.9);

    f.aim.invalidate_server_aim_cache = [] { throw std::runtime_error("server down"); };
    // A plain file where the folder should be makes saving fail. Both failures are printed, and
    // the offset is still kept in memory.
    testing::write_file(f.dir / "blocked", "x");
    AimCalibration unsavable{f.host, f.dir / "blocked/aim.json"};
    unsavable.invalidate_server_aim_cache = f.aim.invalidate_server_aim_cache;
    const std::string out = console_of([&] { unsavable.set_aim_offset(2.0); });
    EXPECT_NE(out.find("[!] Could not save aim calibration: "), std::string::npos);
    EXPECT_NE(out.find("[!] Could not refresh server aim cache: server down"), std::string::npos);
    EXPECT_DOUBLE_EQ(unsavable.aim_offset_deg(), 2.0);
}

TEST(AimCalibrationFlow, FinishingEarlyNamesTheShortfallAndKeepsCollecting) {
    AimFixture f;
    f.aim.toggle_calibration();
    for (const Json& shot : shots_with_angles({1, 1, 1, 1, 1, 1, 1, 1, 1, std::nullopt}))
        f.aim.add_calibration_shot(shot);
    // Nine good angles and one without are one short, so the notice says so and calibration goes
    // on.
    EXPECT_EQ(f.host.notices.copy_feedback, "Need 1 more shot");
    EXPECT_TRUE(f.aim.calibrating());
    // The tenth good angle completes the set. Sorted, -0.5 and nine 1s have a median of 1.0, and
    // calibration ends.
    f.aim.add_calibration_shot(shots_with_angles({-0.5})[0]);
    EXPECT_FALSE(f.aim.calibrating());
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), 1.0);

    f.aim.toggle_calibration();
    f.aim.toggle_calibration();
    // Toggling off and on again starts a fresh count of ten.
    EXPECT_EQ(f.host.notices.copy_feedback, "Need 10 more shots");
    f.aim.reset_aim();
    EXPECT_FALSE(f.aim.calibrating());
    EXPECT_EQ(f.aim.aim_offset_deg(), 0.0);
    EXPECT_EQ(f.host.notices.copy_feedback, "Aim calibration cleared");
}

TEST(MeasureDialog, TypedMeasurementsPreviewAndApply) {
    AimFixture f;
    EXPECT_EQ(aim_measure_preview_text(aim_measure_preview("", "")), "Enter both measurements");
    // With only a distance the offset reads +0.00; a side of -3 gives -1.43 and a left-of-target
    // note.
    EXPECT_EQ(aim_measure_preview_text(aim_measure_preview("10.", "")), "Aim offset  +0.00\u00b0");
    EXPECT_EQ(aim_measure_preview_text(aim_measure_preview("10.", "-3")),
              "Aim offset  -1.43\u00b0   (1.43\u00b0 left of target)");
    EXPECT_TRUE(f.aim.apply_aim_measurements("10.", "-3"));
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), -1.43);
    EXPECT_EQ(f.host.notices.copy_feedback, "\u2713 Aim set to -1.43\u00b0");
}

TEST(MeasureDialog, MissingOrZeroDistanceIsExplained) {
    AimFixture f;
    EXPECT_FALSE(f.aim.apply_aim_measurements("", ""));
    EXPECT_EQ(f.host.notices.copy_feedback, "Enter a distance in feet");
    EXPECT_FALSE(f.aim.apply_aim_measurements("0", ""));
    EXPECT_EQ(f.host.notices.copy_feedback, "Distance must be greater than zero");
    // A lone minus sign for the side brings back the distance prompt, and nothing is applied.
    EXPECT_FALSE(f.aim.apply_aim_measurements("09", "-"));
    EXPECT_EQ(f.host.notices.copy_feedback, "Enter a distance in feet")
        << "a lone minus sign is not a number";
    // None of the failed applies changed the offset.
    EXPECT_EQ(f.aim.aim_offset_deg(), 0.0);
}

} // namespace
} // namespace twk
