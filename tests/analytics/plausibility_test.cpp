/*
 * Checks the smash-factor plausibility model and the device-model sync check.
 * compute_smash_confidence turns ball speed, launch and spin into a raw COR estimate, a margin and
 * a clamped flag, or gives no verdict when the inputs are unusable. OgcModelSync compares each
 * device shot's reported club speed and smash with that model and prints a console warning when
 * they disagree.
 */
#include "analytics/plausibility.h"
#include "support/test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::console_of;

TEST(SmashConfidence, BoundaryConstantsOfTheImpactModel) {
    // Both boundary constants are pinned to 1e-15, so a change to either is caught.
    EXPECT_NEAR(OGC_SMASH_AT_COR_FLOOR, 1.2361241003537593, 1e-15);
    EXPECT_NEAR(OGC_SMASH_AT_COR_CEILING, 1.4882283576627497, 1e-15);
}

TEST(SmashConfidence, PenaltiesAndBands) {
    const SmashConfidence ideal = compute_smash_confidence(35.0, 28.0, 9000.0);
    EXPECT_FALSE(ideal.clamped);
    // The result lies inside the bounds: it is not clamped and has a positive margin of 0.03.
    EXPECT_NEAR(*ideal.raw_cor, 0.55, 1e-12);
    EXPECT_NEAR(*ideal.margin, 0.03, 1e-12);

    const SmashConfidence floppy = compute_smash_confidence(35.0, 60.0, 500.0);
    // The expected value subtracts three power-law penalties from the 0.55 starting value. The
    // result falls out of range, so it is flagged as clamped with a negative margin.
    const double expected = 0.55 - std::pow(32.0 / 15.0, 1.25) * 0.06 -
                            std::pow(8500.0 / 6000.0, 1.15) * 0.08 - std::pow(700.0 / 1200.0, 1.3) * 0.05;
    EXPECT_NEAR(*floppy.raw_cor, expected, 1e-12);
    EXPECT_TRUE(floppy.clamped);
    EXPECT_LT(*floppy.margin, 0.0);

    EXPECT_NEAR(*compute_smash_confidence(4.0, 28.0, 9000.0).raw_cor, 0.55, 1e-12)
        << "slow shots use the first band";
    EXPECT_NEAR(*compute_smash_confidence(70.0, 12.0, 2500.0).raw_cor, 0.83, 1e-12);
    // Launch below −5 and spin below 0 are treated as those limits.
    EXPECT_EQ(*compute_smash_confidence(45.0, -20.0, 7000.0).raw_cor,
              *compute_smash_confidence(45.0, -5.0, 7000.0).raw_cor);
    EXPECT_EQ(*compute_smash_confidence(45.0, 20.0, -300.0).raw_cor,
              *compute_smash_confidence(45.0, 20.0, 0.0).raw_cor);
}

TEST(SmashConfidence, UnknownInputsGiveNoVerdict) {
    const Json speed = 45.0;
    const Json text = "fast";
    // Zero or negative speed, a non-numeric speed or launch, and a null speed all give no value
    // and no clamp.
    for (const SmashConfidence& result :
         {compute_smash_confidence(0.0, 10.0, 3000.0), compute_smash_confidence(-3.0, 10.0, 3000.0),
          compute_smash_confidence(&text, nullptr, nullptr), compute_smash_confidence(&speed, &text, nullptr),
          compute_smash_confidence(nullptr, nullptr, nullptr)}) {
        EXPECT_FALSE(result.clamped);
        EXPECT_FALSE(result.raw_cor);
        EXPECT_FALSE(result.margin);
    }
    // Absent launch and spin count as zero.
    const SmashConfidence partial = compute_smash_confidence(&speed, nullptr, nullptr);
    EXPECT_EQ(*partial.raw_cor, *compute_smash_confidence(45.0, 0.0, 0.0).raw_cor);
}

Json device_shot(double ball, double smash, double club, double launch = 14.0, double spin = 5000.0) {
    // Metric speeds go at the top level, while smash and club speed sit under open_golf_coach,
    // where the sync check reads them.
    Json shot = Json::object();
    shot["ball_speed_meters_per_second"] = ball;
    shot["vertical_launch_angle_degrees"] = launch;
    shot["total_spin_rpm"] = spin;
    shot["open_golf_coach"] = Json{{"smash_factor", smash}, {"club_speed_meters_per_second", club}};
    return shot;
}

TEST(ModelSync, WarnsOnceWhenTheDevicesModelNoLongerMatches) {
    OgcModelSync sync;
    // A club speed 5e-7 away from ball / smash still counts as a match. A shot from another
    // source, or one with zero smash, passes as true.
    EXPECT_TRUE(sync.verify_ogc_model_sync(device_shot(60.0, 1.35, 60.0 / 1.35 + 5e-7)));
    EXPECT_TRUE(
        sync.verify_ogc_model_sync(parse_json(R"({"_source": "gspro", "ball_speed_meters_per_second": 1})")));
    EXPECT_TRUE(sync.verify_ogc_model_sync(parse_json(R"({"open_golf_coach": {"smash_factor": 0}})")));

    std::string out =
        console_of([&] { EXPECT_FALSE(sync.verify_ogc_model_sync(device_shot(60.0, 1.35, 40.0))); });
    EXPECT_EQ(out, "[OGC SYNC] club_speed != ball_speed/smash (ball=60.0000 smash=1.350000 club=40.0000). "
                   "Upstream clubhead model changed; smash clamp detection may be stale.\n");
    // A second mismatch on the same object still returns false but prints nothing.
    out = console_of([&] { EXPECT_FALSE(sync.verify_ogc_model_sync(device_shot(60.0, 1.35, 1.0))); });
    EXPECT_EQ(out, "");
}

TEST(ModelSync, AClampedShotMustReportABoundarySmash) {
    OgcModelSync on_boundary;
    // A clamped shot whose smash is exactly the floor value is consistent, so no warning is
    // printed.
    EXPECT_TRUE(on_boundary.verify_ogc_model_sync(
        device_shot(35.0, OGC_SMASH_AT_COR_FLOOR, 35.0 / OGC_SMASH_AT_COR_FLOOR, 60.0, 500.0)));

    OgcModelSync off_boundary;
    const std::string out = console_of([&] {
        EXPECT_FALSE(off_boundary.verify_ogc_model_sync(device_shot(35.0, 1.3, 35.0 / 1.3, 60.0, 500.0)));
    });
    EXPECT_EQ(out, "[OGC SYNC] predicted clamp but smash=1.300000000 is not a boundary value (1.236124100 / "
                   "1.488228358). Re-check OGC constants.\n");
    EXPECT_TRUE(off_boundary.warned());
}

} // namespace
} // namespace twk
