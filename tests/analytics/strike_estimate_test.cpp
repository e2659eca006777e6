/*
 * Tests the strike-location estimate for a shot that has no contact data of its own; the estimate
 * is built from the same club's user marks. The helpers build shots whose only contact information
 * is a user mark, or none at all, so every expectation traces back to the marks given. With no
 * marks the estimate sits at the sweet spot with the widest ring. With marks it takes their median
 * spot. From twenty marks on, a model fitted on spin axis, launch and spin replaces the median
 * when it proves better, and its point is clamped to the playable face.
 */
#include "analytics/strike_estimate.h"
#include "support/analytics_fixtures.h"

#include <gtest/gtest.h>
#include <random>

namespace twk {
namespace {

using testing::spec_shot;

// Both face_impact entries are removed so that reported contact cannot outrank the mark under
// test.
Json marked(double h, double v, int seed, const std::string& club = "7 Iron", double axis = 0,
            double launch = 17, double spin = 6800) {
    Json shot = spec_shot({.club = club, .launch = launch, .spin = spin, .axis = axis}, seed);
    shot.erase("face_impact");
    shot["open_golf_coach"].erase("face_impact");
    shot["marked_contact"] = {{"horizontal_mm", h}, {"vertical_mm", v}, {"source", "user"}};
    return shot;
}

// Reuses marked to get identical features, then drops the mark, leaving a shot with no contact at
// all.
Json unmarked(int seed, double axis = 0, double launch = 17, double spin = 6800) {
    Json shot = marked(0, 0, seed, "7 Iron", axis, launch, spin);
    shot.erase("marked_contact");
    return shot;
}

TEST(StrikeEstimate, NoMarksMeansTheSweetSpotWithTheWidestRing) {
    const Json shot = unmarked(1);
    const StrikeEstimate e = estimate(shot, {});
    EXPECT_EQ(e.basis, "none");
    // 16 mm is the ring used when there is nothing to go on.
    EXPECT_EQ(e.radius_mm, 16.0);
    EXPECT_EQ(e.horizontal_mm, 0.0);
    EXPECT_EQ(e.label(), "EST \u00b7 no marks yet");
}

TEST(StrikeEstimate, OneMarkGivesItsSpotAndTheNarrowestRing) {
    const std::vector<Json> history = {marked(2.0, -1.0, 2)};
    const StrikeEstimate e = estimate(unmarked(1), shot_refs(history));
    EXPECT_EQ(e.horizontal_mm, 2.0);
    EXPECT_EQ(e.vertical_mm, -1.0);
    // A single mark has no spread, so the ring falls to its narrowest size of 5 mm.
    EXPECT_EQ(e.radius_mm, 5.0);
    EXPECT_EQ(e.basis, "median");
    EXPECT_EQ(e.marks, 1u);
    EXPECT_EQ(e.label(), "EST \u00b7 usual spot from 1 mark");
}

// Of the history entries only the first four count. The driver mark belongs to another club, the
// face_impact entry is reported data, one entry lacks a vertical value, same_swing is the shot
// itself, and the string is not a shot.
TEST(StrikeEstimate, MedianSpotAndSpreadOfTheClubsOwnMarks) {
    std::vector<Json> history = {marked(1, 1, 1), marked(3, 2, 2), marked(10, -4, 3), marked(-6, 0, 4),
                                 marked(20, 12, 5, "Driver")};
    history.push_back(marked(9, 9, 6));
    history.back()["face_impact"] = {{"x_mm", 0.0}}; // reported: not a mark
    history.push_back(marked(9, 9, 7));
    history.back()["marked_contact"].erase("vertical_mm"); // incomplete
    const Json shot = unmarked(40);
    // Sharing seed 40 with shot makes this the same swing, and a swing must not feed its own
    // estimate.
    Json same_swing = marked(-20, -15, 40); // the shot itself, stored with a mark
    history.push_back(same_swing);
    history.push_back(Json("junk"));

    const StrikeEstimate e = estimate(shot, shot_refs(history));
    EXPECT_EQ(e.marks, 4u);
    EXPECT_EQ(e.basis, "median");
    EXPECT_EQ(e.horizontal_mm, 2.0); // median of -6, 1, 3, 10
    EXPECT_EQ(e.vertical_mm, 0.5);   // median of -4, 0, 1, 2
    // Distances from (2, 0.5): 1.58, 1.80, 9.18, 8.00 -> median 4.90, times 1.5 -> 7.35.
    const double d1 = std::hypot(-1.0, 0.5), d2 = std::hypot(1.0, 1.5), d3 = std::hypot(8.0, -4.5),
                 d4 = std::hypot(-8.0, -0.5);
    // With four distances the median is the mean of the two middle ones. The two checks below
    // confirm that d2 and d4 are those middle values.
    const double spread = (d2 + d4) / 2.0;
    EXPECT_LT(d1, d2);
    EXPECT_LT(d4, d3);
    // The spread works out to about 4.909. 1.5 times that is about 7.36, and rounding to 0.1 mm
    // via round(15 × spread) / 10 gives 7.4.
    EXPECT_NEAR(e.radius_mm, std::round(15.0 * spread) / 10.0, 1e-12);
    EXPECT_EQ(e.label(), "EST \u00b7 usual spot from 4 marks");
}

// Marks whose position follows the spin axis and launch angle closely.
std::vector<Json> feature_marks(int count) {
    std::mt19937 random(4);
    std::uniform_real_distribution<double> axis(-8, 8), launch(12, 22);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<Json> history;
    for (int i = 0; i < count; ++i) {
        const double a = axis(random), l = launch(random);
        history.push_back(marked(1.5 * a + noise(random), 0.8 * (l - 17) + noise(random), 100 + i, "7 Iron",
                                 a, l, 6800 + 50 * noise(random)));
    }
    return history;
}

// Nineteen marks keep the median, and the twentieth lets the model take over.
TEST(StrikeEstimate, ModelTakesOverOnceTwentyMarksProveIt) {
    const Json shot = unmarked(1, 6.0, 20.0, 6800);
    const auto nineteen = feature_marks(19);
    const StrikeEstimate median = estimate(shot, shot_refs(nineteen));
    EXPECT_EQ(median.basis, "median");

    const auto twenty = feature_marks(20);
    const StrikeEstimate model = estimate(shot, shot_refs(twenty));
    EXPECT_EQ(model.basis, "model");
    EXPECT_EQ(model.label(), "EST \u00b7 model from 20 marks");
    // The law behind the marks gives 1.5 × 6 = 9.0 mm and 0.8 × (20 − 17) = 2.4 mm for this shot.
    EXPECT_NEAR(model.horizontal_mm, 9.0, 0.6);
    EXPECT_NEAR(model.vertical_mm, 2.4, 0.6);
    // The ring still shows the spread of the marks around their median.
    EXPECT_EQ(model.radius_mm, estimate(unmarked(2), shot_refs(twenty)).radius_mm);
    // A shot without its features cannot use the model.
    Json featureless = shot;
    // A textual spin axis leaves the shot without usable features, so the estimate falls back to
    // the median.
    featureless["spin_axis_degrees"] = "n/a";
    EXPECT_EQ(estimate(featureless, shot_refs(twenty)).basis, "median");
}

// These marks are pure noise with no link to the axis, so the model never beats the median, even
// with forty of them.
TEST(StrikeEstimate, RandomMarksKeepTheMedian) {
    std::mt19937 random(8);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::uniform_real_distribution<double> axis(-8, 8);
    std::vector<Json> history;
    for (int i = 0; i < 40; ++i)
        history.push_back(marked(noise(random), noise(random), i, "7 Iron", axis(random)));
    EXPECT_EQ(estimate(unmarked(100, 3.0), shot_refs(history)).basis, "median");
}

TEST(StrikeEstimate, PredictionIsLimitedToThePlayableFace) {
    const auto history = feature_marks(30);
    // An axis far outside the marks extrapolates past the heel edge.
    const StrikeEstimate e = estimate(unmarked(1, 40.0, 17.0), shot_refs(history));
    // The law would predict 1.5 × 40 = 60 mm, and the estimate is clamped to 24 mm.
    ASSERT_EQ(e.basis, "model");
    EXPECT_EQ(e.horizontal_mm, 24.0);
}

// An empty row set cannot be fitted. The 25 rows follow h = 2 + 0.5 × axis and v = −1 + 0.25 ×
// (launch − 15), so for axis 1 and launch 16 the fit should give 2.5 and −0.75.
TEST(StrikeModel, FitFailsOnNoRowsAndRecoversALinearLaw) {
    EXPECT_EQ(fit_strike_model({}), std::nullopt);
    std::vector<ModelRow> rows;
    for (int i = 0; i < 25; ++i) {
        const StrikeFeatures f = {static_cast<double>(i % 7) - 3, 15.0 + i % 5, 6000.0 + 40 * (i % 3)};
        rows.push_back({f, 2.0 + 0.5 * f[0], -1.0 + 0.25 * (f[1] - 15)});
    }
    const auto model = fit_strike_model(rows);
    ASSERT_TRUE(model);
    const auto point = model->predict({1.0, 16.0, 6040.0});
    EXPECT_NEAR(point[0], 2.5, 0.01);
    EXPECT_NEAR(point[1], -0.75, 0.01);
    EXPECT_TRUE(model_beats_median(rows));
    // Cut to 19 rows, the same exact law no longer counts as beating the median, which matches the
    // twenty-mark threshold above.
    rows.resize(19);
    EXPECT_FALSE(model_beats_median(rows));
}

} // namespace
} // namespace twk
