/*
 * Checks the per-club attribute scores: the shape, spin-control and efficiency ratios on
 * hand-built lists, the consistency entry built from synthetic 7 Iron shots, the blend of
 * efficiency and shape into a composite, and the bag summary that gathers all of them per club.
 * consistency_shots feeds the consistency tests with one of two kinds of input: noisy shots whose
 * carry follows speed and spin, or identical inputs that make the regression singular. The bag
 * test then checks which clubs get which attributes and how a card is written to JSON.
 */
#include "analytics/index_attributes.h"
#include "analytics/index_summary.h"
#include "support/analytics_fixtures.h"

#include <gtest/gtest.h>
#include <random>

namespace twk {
namespace {

using testing::ShotSpec;
using testing::spec_shot;

TEST(ShapeRatio, ScoresSpreadAndBias) {
    const std::vector<double> tidy = {2, 4, 6};
    // A sample standard deviation of 2 around a mean of 4 still scores the full 1.0, while the
    // tighter list centred at 12.5 below loses to its offset.
    EXPECT_DOUBLE_EQ(*shape_ratio(tidy, false), 1.0);
    const std::vector<double> biased = {12, 12.5, 13};
    EXPECT_NEAR(*shape_ratio(biased, false), 0.901, 1e-12);
    const std::vector<double> mirrored = {-12, -12.5, -13};
    // The flag makes the mirrored negative list score exactly like its positive counterpart.
    EXPECT_NEAR(*shape_ratio(mirrored, true), 0.901, 1e-12);
    // A two-way miss scores below a steady one-way curve.
    const std::vector<double> two_way = {-12, 12, -12, 12};
    // This is the sample standard deviation: the squared deviations from a mean of 0 sum to 4 ×
    // 144, and dividing by n − 1 = 3 gives about 13.86. The expected value 100 − 10 × 11.36 ≈
    // −13.6 is then lifted to the floor of 20, giving 0.20.
    const double two_way_spread = std::sqrt(4 * 144.0 / 3.0);
    EXPECT_NEAR(*shape_ratio(two_way, false), std::max(20.0, 100.0 - 10.0 * (two_way_spread - 2.5)) / 100.0,
                1e-12);
    // There is no spread at all, but a constant offset of 25 alone pulls the ratio down to 0.70.
    const std::vector<double> big_bias = {25, 25, 25};
    EXPECT_NEAR(*shape_ratio(big_bias, false), 0.70, 1e-12);
    // A single value has no sample spread, so there is no ratio.
    const std::vector<double> one = {3};
    EXPECT_EQ(shape_ratio(one, false), std::nullopt);
}

TEST(SpinControlRatio, ComparesWithTheTourVariation) {
    const std::vector<double> steady = {7000, 7100};
    // The two close spins have a tiny coefficient of variation, so the ratio is capped at 1.0.
    EXPECT_DOUBLE_EQ(*spin_control_ratio(steady, "7 Iron"), 1.0);
    const std::vector<double> wild = {5000, 9000};
    // The expected value is a fixed 7 Iron reference ratio divided by the sample's coefficient of
    // variation. Deviations of ±2000 give a sample standard deviation of √8e6 ≈ 2828 on a mean of
    // 7000, which is a CV near 0.404.
    EXPECT_NEAR(*spin_control_ratio(wild, "7 Iron"), (500.0 / 7097.0) / (std::sqrt(8e6) / 7000.0), 1e-12);
    EXPECT_NEAR(*spin_control_ratio(wild, "7 Iron"), 0.1744, 0.0001);
    const std::vector<double> same = {7000, 7000};
    // Zero spread yields 1.0 rather than a division by zero.
    EXPECT_EQ(spin_control_ratio(same, "7 Iron"), 1.0);
    // For "SW" the function gives no ratio at all.
    EXPECT_EQ(spin_control_ratio(wild, "SW"), std::nullopt);
    const std::vector<double> single = {7000};
    EXPECT_EQ(spin_control_ratio(single, "7 Iron"), std::nullopt);
}

TEST(EfficiencyRatio, IsModelCarryOverTheOptimum) {
    // At these inputs the model carry equals the optimum, so the ratio is 1 within 1e-5.
    EXPECT_NEAR(efficiency_ratio(100, 31.5, 2250), 1.0, 1e-5);
    // The ratio is exactly the model carry for the shot divided by model_optimum for the same ball
    // speed.
    EXPECT_NEAR(efficiency_ratio(150, 12, 2500), carry_yards(150, 12, 2500) / model_optimum(150), 1e-15);
    EXPECT_LT(efficiency_ratio(150, 12, 2500), 1.0);
}

// The generator is seeded with 3, so every run draws the same shots. With identical set, speed,
// launch and spin never change and carry cycles through 150..154, which leaves the regressors
// constant. Otherwise carry is 1.6 × speed minus a spin term plus noise with a standard deviation
// of 0.7.
std::vector<Json> consistency_shots(int n, bool identical) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<Json> shots;
    for (int i = 0; i < n; ++i) {
        const double speed = identical ? 100.0 : 108 + 3 * noise(random);
        const double launch = identical ? 20.0 : 17 + noise(random);
        const double spin = identical ? 5000.0 : 6800 + 300 * noise(random);
        const double carry =
            identical ? 150.0 + i % 5 : 1.6 * speed - 0.004 * (spin - 6800) + 0.7 * noise(random);
        shots.push_back(spec_shot(
            {.club = "7 Iron", .ball_mph = speed, .launch = launch, .spin = spin, .carry = carry}, i));
    }
    return shots;
}

TEST(Consistency, RawBelowFortyRowsResidualFromForty) {
    // At 39 rows the entry is the raw carry variation; from 40 rows it switches to the residual of
    // the carry regression.
    const auto shots39 = consistency_shots(39, false);
    const ConsistencyEntry raw = consistency_by_club(shot_refs(shots39)).at("7 Iron");
    EXPECT_EQ(raw.form, "RAW");
    EXPECT_EQ(raw.count, 39u);
    // 39 shots are already enough for the ESTABLISHED tier.
    EXPECT_EQ(raw.confidence, ConfidenceTier::ESTABLISHED);

    const auto shots40 = consistency_shots(40, false);
    const ConsistencyEntry residual = consistency_by_club(shot_refs(shots40)).at("7 Iron");
    EXPECT_EQ(residual.form, "RESIDUAL");
    EXPECT_EQ(residual.count, 40u);
    // Carry here is almost all explained by speed and spin: the residual spread is the noise.
    EXPECT_LT(residual.cv, 0.01);
    EXPECT_GT(raw.cv, 0.02);
}

TEST(Consistency, RegressionRecoversAnExactFitAndRefusesASingularOne) {
    std::vector<CarryRow> exact;
    for (int i = 0; i < 40; ++i) {
        const double speed = 100 + i % 7, launch = 15 + i % 3, spin = 5000 + 37 * (i % 11);
        // Carry is an exact linear function of speed, launch and spin, so the fitted residual
        // spread must vanish.
        exact.push_back({3.0 + 1.5 * speed + 0.5 * launch - 0.002 * spin, speed, launch, spin});
    }
    EXPECT_LT(*residual_sd(exact), 1e-9);

    const auto identical = consistency_shots(40, true);
    // Constant inputs make the regression singular, so the club is left out instead of reported.
    EXPECT_FALSE(consistency_by_club(shot_refs(identical)).contains("7 Iron"));
}

TEST(Consistency, ReadsOnlyTheImperialCarry) {
    auto shots = consistency_shots(5, false);
    for (Json& shot : shots) {
        // Only the top-level carry is set. With the nested imperial carry erased, the test expects
        // no club in the result.
        shot["carry"] = 150.0;
        shot["open_golf_coach"]["us_customary_units"].erase("carry_distance_yards");
    }
    EXPECT_TRUE(consistency_by_club(shot_refs(shots)).empty());
}

TEST(Composite, BlendsEfficiencyAndShapeByCategory) {
    const AttributeEntry efficiency{0.9, 35, ConfidenceTier::ESTABLISHED};
    const AttributeEntry shape{0.8, 35, ConfidenceTier::ESTABLISHED};
    const Composite woods = composite_of(efficiency, shape, ClubCategory::woods);
    // Woods weigh the two attributes differently from wedges, whose score below is the plain mean
    // 0.85 scaled by 99.
    EXPECT_NEAR(woods.score, 85.8, 1e-12);
    EXPECT_EQ(woods.confidence, ConfidenceTier::ESTABLISHED);
    EXPECT_NEAR(composite_of(efficiency, shape, ClubCategory::wedges).score, 0.85 * 99, 1e-12);
    // An efficiency above 1 does not lift the score past the 99 ceiling.
    EXPECT_EQ(composite_of({1.2, 30, ConfidenceTier::ESTABLISHED}, {1.0, 30, ConfidenceTier::ESTABLISHED},
                           ClubCategory::irons)
                  .score,
              99.0);
    // The composite takes the weaker confidence: a single PROVISIONAL input at 20 shots makes it
    // PROVISIONAL.
    EXPECT_EQ(
        composite_of(efficiency, {0.8, 20, ConfidenceTier::PROVISIONAL}, ClubCategory::irons).confidence,
        ConfidenceTier::PROVISIONAL);
}

TEST(BagSummary, CardsCarryEveryAttributeButCompositesOnlyForCategorisedClubs) {
    std::vector<Json> shots;
    for (const char* club : {"7 Iron", "Putter", "Chipper"}) {
        for (int i = 0; i < 32; ++i) {
            shots.push_back(spec_shot(
                {.club = club, .ball_mph = 105.0 + i % 5, .spin = 6500.0 + 20 * i, .axis = (i % 5) - 2.0},
                static_cast<int>(shots.size())));
        }
    }
    // Twelve of the iron's shots lose their spin axis: Shape has 20 shots while Efficiency has 32.
    for (int i = 0; i < 12; ++i)
        shots[static_cast<size_t>(i)].erase("spin_axis_degrees");
    const BagSummary summary = bag_index_summary(shot_refs(shots), false);

    const ClubCard& iron = summary.at("7 Iron");
    ASSERT_TRUE(iron.efficiency && iron.shape && iron.spin_control && iron.consistency && iron.composite);
    EXPECT_EQ(iron.efficiency->count, 32u);
    EXPECT_EQ(iron.shape->count, 20u);
    // Shape's 20 shots make the iron's composite PROVISIONAL, as in the composite test.
    EXPECT_EQ(iron.composite->confidence, ConfidenceTier::PROVISIONAL);
    // The putter never passes the gate; an unrecognised club is measured but never composed.
    EXPECT_FALSE(summary.contains("Putter"));
    const ClubCard& chipper = summary.at("Chipper");
    EXPECT_TRUE(chipper.efficiency && chipper.shape);
    EXPECT_FALSE(chipper.spin_control);
    EXPECT_FALSE(chipper.composite);

    // In JSON an absent composite drops the key, an absent attribute is written as null, and the
    // confidence tier is written as an integer.
    const Json card = to_json(chipper);
    EXPECT_FALSE(card.contains("composite"));
    EXPECT_TRUE(card["spin_control"].is_null());
    EXPECT_EQ(card["efficiency"]["confidence"], 2);
}

} // namespace
} // namespace twk
