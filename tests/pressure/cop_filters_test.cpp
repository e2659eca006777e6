/*
 * Unit tests pin down the centre-of-pressure calculator and the signal filters that work on its
 * output. Each CoP case builds a four-cell SensorReading through cells() and checks the sample
 * that compute() returns. It checks the lever-scaled position, the per-foot and front/back shares,
 * and which inputs are gated so that no sample comes back at all. The filter cases feed short
 * hand-computed sequences through the low-pass, moving average, Butterworth, body-weight
 * normaliser and stability metric. Each output is checked against the arithmetic, including what
 * reset() clears.
 */
#include "pressure/processing/cop.h"
#include "pressure/processing/filters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace twk {
namespace {

// Cells go in top-left, top-right, bottom-left, bottom-right order. The tests below treat the left
// pair as the left foot and the top pair as the front. The default timestamp of 5.0 lets a test
// see it copied through to the sample.
SensorReading cells(double tl, double tr, double bl, double br, double t = 5.0) {
    return {.top_left = tl, .top_right = tr, .bottom_left = bl, .bottom_right = br, .timestamp = t};
}

TEST(CentreOfPressure, EvenLoadSitsInTheMiddleWithEveryShareHalf) {
    const auto sample = CoPCalculator().compute(cells(10, 10, 10, 10));
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->cop_x, 0.0);
    EXPECT_DOUBLE_EQ(sample->cop_y, 0.0);
    EXPECT_DOUBLE_EQ(sample->total_kg, 40.0);
    for (double share :
         {sample->pct_left, sample->pct_right, sample->pct_front, sample->pct_back, sample->left_pct_front,
          sample->left_pct_back, sample->right_pct_front, sample->right_pct_back})
        EXPECT_DOUBLE_EQ(share, 50.0);
    EXPECT_DOUBLE_EQ(sample->left_kg, 20.0);
    EXPECT_DOUBLE_EQ(sample->right_kg, 20.0);
    EXPECT_DOUBLE_EQ(sample->timestamp, 5.0);
    // No body weight is given to this calculator, and force_bw comes out as zero.
    EXPECT_DOUBLE_EQ(sample->force_bw, 0.0);
}

TEST(CentreOfPressure, AllWeightOnTheRightReachesTheRightEdgeAndLeavesTheLeftFootEmpty) {
    const auto sample = CoPCalculator().compute(cells(0, 20, 0, 20));
    ASSERT_TRUE(sample);
    // 216.5 is the full x lever: (20 + 20 − 0) / 40 = 1, times 216.5, so all load on one side puts
    // the point on that edge.
    EXPECT_DOUBLE_EQ(sample->cop_x, 216.5);
    EXPECT_DOUBLE_EQ(sample->cop_y, 0.0);
    EXPECT_DOUBLE_EQ(sample->pct_right, 100.0);
    EXPECT_DOUBLE_EQ(sample->pct_left, 0.0);
    // The empty left foot has no load to split, and both of its shares come out as zero rather
    // than as the result of a 0/0 division.
    EXPECT_DOUBLE_EQ(sample->left_pct_front, 0.0);
    EXPECT_DOUBLE_EQ(sample->left_pct_back, 0.0);
    EXPECT_DOUBLE_EQ(sample->right_pct_front, 50.0);
}

TEST(CentreOfPressure, UnevenLoadFollowsTheFormula) {
    // Front-left heavy: x = 216.5 * (10 - 30) / 40, y = 119 * (25 - 15) / 40.
    const auto sample = CoPCalculator().compute(cells(20, 5, 10, 5));
    ASSERT_TRUE(sample);
    // The left foot holds 20 + 10 = 30 of 40, giving 75 %. The front holds 20 + 5 = 25, giving
    // 62.5 %. The left front is 20 of 30, giving 66.67 %, and the right back is 5 of 5 + 5, giving
    // 50 %.
    EXPECT_DOUBLE_EQ(sample->cop_x, -108.25);
    EXPECT_DOUBLE_EQ(sample->cop_y, 29.75);
    EXPECT_DOUBLE_EQ(sample->pct_left, 75.0);
    EXPECT_DOUBLE_EQ(sample->pct_front, 62.5);
    EXPECT_NEAR(sample->left_pct_front, 66.6667, 1e-4);
    EXPECT_DOUBLE_EQ(sample->right_pct_back, 50.0);
}

TEST(CentreOfPressure, NoiseGateAndMinimumTotal) {
    const CoPCalculator calculator;
    // All four cells at 0.29 fall under the default floor, leaving no load and so no sample.
    EXPECT_FALSE(calculator.compute(cells(0.29, 0.29, 0.29, 0.29)));

    // Two kilograms, all on the front pair, is still accepted and puts cop_y at the full front
    // lever of 119.
    const auto at_minimum = calculator.compute(cells(1.0, 1.0, 0.0, 0.0));
    ASSERT_TRUE(at_minimum);
    EXPECT_DOUBLE_EQ(at_minimum->total_kg, 2.0);
    EXPECT_DOUBLE_EQ(at_minimum->cop_y, 119.0);

    // A cell at exactly the floor passes; one just under it is gated, but raw keeps it.
    const auto gated = calculator.compute(cells(0.3, 0.29, 5.0, 5.0));
    ASSERT_TRUE(gated);
    // 0.3 + 5 + 5 = 10.3, so the 0.29 cell is left out of the total even though the raw copy keeps
    // it.
    EXPECT_DOUBLE_EQ(gated->total_kg, 10.3);
    EXPECT_DOUBLE_EQ(gated->raw.top_right, 0.29);
    EXPECT_EQ(gated->raw, cells(0.3, 0.29, 5.0, 5.0));

    // Negative cells (an evdev device passes them on) carry no load.
    const auto negative = calculator.compute(cells(-4.0, 10, 10, 10));
    ASSERT_TRUE(negative);
    EXPECT_DOUBLE_EQ(negative->total_kg, 30.0);

    // The NaN cell carries no load, leaving 1.0 + 0.5 = 1.5, which is under the 2.0 kg total
    // accepted above, so there is no sample.
    EXPECT_FALSE(calculator.compute(cells(NAN, 1.0, 0.5, 0.0)));
    // With 30 kg on the other cells a sample is made, and the NaN does not leak into the position.
    const auto with_nan = calculator.compute(cells(NAN, 10, 10, 10));
    ASSERT_TRUE(with_nan);
    EXPECT_TRUE(std::isfinite(with_nan->cop_x));
}

TEST(CentreOfPressure, NoiseFloorIsNeverNegativeAndFollowsBodyWeight) {
    // A negative floor, from the constructor or from the setter, is clamped to zero.
    CoPCalculator calculator(-1.0);
    EXPECT_DOUBLE_EQ(calculator.noise_floor_kg(), 0.0);
    calculator.set_noise_floor_kg(-0.5);
    EXPECT_DOUBLE_EQ(calculator.noise_floor_kg(), 0.0);
    // The floor becomes 5 % of the body weight, so 80 kg gives 4.0.
    calculator.set_noise_floor_from_bodyweight(80.0);
    EXPECT_DOUBLE_EQ(calculator.noise_floor_kg(), 4.0);
    // 3.9 is under the 4 kg floor and gated, while 4.0 sits on it and counts: 4 + 10 + 10 = 24.
    const auto sample = calculator.compute(cells(3.9, 4.0, 10, 10));
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->total_kg, 24.0);
    EXPECT_DOUBLE_EQ(CoPCalculator().noise_floor_kg(), CoPCalculator::DEFAULT_NOISE_FLOOR);
}

TEST(CentreOfPressure, PortraitBoardUsesItsOwnLevers) {
    // Passing 238 and 433, the default levers' sizes swapped, makes the x lever half of 238. All
    // load on the right then reaches 119 instead of 216.5.
    const auto sample = CoPCalculator(std::nullopt, 238.0, 433.0).compute(cells(0, 20, 0, 20));
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->cop_x, 119.0);
}

TEST(Filters, LowPassPassesTheFirstInputThenMovesByAlpha) {
    // With alpha 0.1 each output moves a tenth of the way to the input: 0 + 0.1·(10 − 0) = 1.0,
    // then 1 + 0.1·(10 − 1) = 1.9. The first input is taken as is, and value() is empty until
    // then.
    LowPassFilter filter(0.1);
    EXPECT_FALSE(filter.value());
    EXPECT_DOUBLE_EQ(filter.update(0.0), 0.0);
    EXPECT_DOUBLE_EQ(filter.update(10.0), 1.0);
    EXPECT_DOUBLE_EQ(filter.update(10.0), 1.9);
    filter.reset();
    EXPECT_FALSE(filter.value());
    EXPECT_DOUBLE_EQ(filter.update(7.0), 7.0);
}

TEST(Filters, MovingAverageOverTheLastWindowInputs) {
    MovingAverage average(3);
    std::vector<double> outputs;
    for (double x : {3.0, 6.0, 9.0, 12.0})
        outputs.push_back(average.update(x));
    // Until the window fills, the mean is over the inputs so far: 3, (3 + 6) / 2, (3 + 6 + 9) / 3.
    // Then the oldest drops out, giving (6 + 9 + 12) / 3 = 9.
    EXPECT_EQ(outputs, (std::vector<double>{3.0, 4.5, 6.0, 9.0}));
    average.reset();
    EXPECT_DOUBLE_EQ(average.update(1.0), 1.0);
}

TEST(Filters, ButterworthHoldsAConstantAndDampsFastChanges) {
    ButterworthLowPass steady;
    EXPECT_FALSE(steady.value());
    // Even the first outputs match the constant, so the filter's state starts from its first input
    // rather than ramping up from zero.
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(steady.update(72.5), 72.5, 1e-9) << i;

    // Unity gain at DC: b0 + b1 + b2 == 1 + a1 + a2.
    EXPECT_NEAR(steady.b0() + steady.b1() + steady.b2(), 1.0 + steady.a1() + steady.a2(), 1e-12);

    // A 25 Hz tone, above the 18 Hz cut-off and near Nyquist at 60 Hz, comes out smaller.
    ButterworthLowPass filter;
    double largest = 0.0;
    for (int i = 0; i < 240; ++i) {
        // The tone is sampled at 60 Hz with amplitude 10. Only outputs after the first 60 count
        // toward the peak, which must fall under half the input.
        const double y = filter.update(10.0 * std::sin(2.0 * std::numbers::pi * 25.0 * i / 60.0));
        if (i > 60) largest = std::max(largest, std::fabs(y));
    }
    EXPECT_LT(largest, 5.0);

    filter.reset();
    EXPECT_FALSE(filter.value());
    EXPECT_DOUBLE_EQ(filter.update(3.0), 3.0);
    // A 30 Hz cut-off at a 60 Hz rate sits on the Nyquist limit and is refused.
    EXPECT_THROW(ButterworthLowPass(30.0, 60.0), std::invalid_argument);
}

TEST(Filters, BodyWeightFromSixtyQuietSamplesOrSetDirectly) {
    BodyWeightNormalizer normalizer;
    // Before any body weight is known, normalize returns zero.
    EXPECT_DOUBLE_EQ(normalizer.normalize(80.0), 0.0);
    // i from 0 to 58 gives 30 readings of 79 and 29 of 81, and the sixtieth feed, 80, completes
    // calibration.
    for (int i = 0; i < 59; ++i)
        normalizer.feed(i % 2 == 0 ? 79.0 : 81.0);
    EXPECT_FALSE(normalizer.is_calibrated());
    normalizer.feed(80.0);
    EXPECT_TRUE(normalizer.is_calibrated());
    EXPECT_NEAR(normalizer.bodyweight_kg(), (30 * 79.0 + 29 * 81.0 + 80.0) / 60.0, 1e-12);
    // Once calibrated, further feeds leave the body weight unchanged, even an outlier of 500.
    normalizer.feed(500.0);
    EXPECT_NEAR(normalizer.bodyweight_kg(), (30 * 79.0 + 29 * 81.0 + 80.0) / 60.0, 1e-12);

    normalizer.calibrate(80.0);
    // 100 / 80 = 1.25.
    EXPECT_DOUBLE_EQ(normalizer.normalize(100.0), 1.25);
    normalizer.calibrate(0.0);
    // A zero body weight makes normalize return zero instead of dividing by it.
    EXPECT_DOUBLE_EQ(normalizer.normalize(100.0), 0.0);
    normalizer.reset();
    EXPECT_FALSE(normalizer.is_calibrated());
    EXPECT_DOUBLE_EQ(normalizer.bodyweight_kg(), 0.0);
}

TEST(Filters, StabilityKeepsTheWholePathButSwaysOverTheWindow) {
    CoPStabilityMetric metric(2);
    metric.update(0.0, 0.0);
    EXPECT_DOUBLE_EQ(metric.rms_sway_mm(), 0.0);
    metric.update(3.0, 4.0);
    metric.update(3.0, 8.0);
    // The path adds every step with no window limit: |(3,4) − (0,0)| = 5 plus |(3,8) − (3,4)| = 4.
    // The held count is capped at the window of 2.
    EXPECT_DOUBLE_EQ(metric.path_length_mm(), 9.0);
    EXPECT_EQ(metric.sample_count(), 2u);
    // Only (3,4) and (3,8) are held: each lies 2 mm from their mean.
    EXPECT_DOUBLE_EQ(metric.rms_sway_mm(), 2.0);
    metric.reset();
    EXPECT_DOUBLE_EQ(metric.path_length_mm(), 0.0);
    EXPECT_EQ(metric.sample_count(), 0u);
}

} // namespace
} // namespace twk
