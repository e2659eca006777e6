/*
 * Checks the swing-phase detector, the torque and centre-of-pressure velocity calculators and the
 * compression calculator by feeding them hand-built CoPSample values and checking each output. The
 * Swing and Compression fixtures each keep a running timestamp t that every helper call advances,
 * so samples within a test stay in order and each step is exactly what the helper adds. Detector
 * tests read the phase after each update. Compression tests pair every sample with a phase and an
 * optional velocity chosen by the test.
 */
#include "pressure/processing/compression.h"
#include "pressure/processing/swing.h"
#include "pressure/processing/torque.h"
#include "pressure/processing/velocity.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace twk {
namespace {

// A sample with the given right-foot share and total; the filter's first input is its output,
// so a detector fed this first sees exactly this share.
CoPSample sample_at(double t, double pct_right, double total_kg = 80.0) {
    // Only the shares and the total vary; the position stays at the origin, so velocity tests move
    // cop_x and cop_y themselves.
    return {.cop_x = 0.0,
            .cop_y = 0.0,
            .total_kg = total_kg,
            .pct_left = 100.0 - pct_right,
            .pct_right = pct_right,
            .timestamp = t};
}

// Each phase must map to its text and back again. The lowercase spelling of Follow-through gives a
// result that tests false, so parsing is case-sensitive.
TEST(SwingPhaseValues, RoundTripTheirTexts) {
    const std::vector<std::pair<SwingPhase, const char*>> values{
        {SwingPhase::IDLE, "Idle"},
        {SwingPhase::ADDRESS, "Address"},
        {SwingPhase::BACKSWING, "Backswing"},
        {SwingPhase::TRANSITION, "Transition"},
        {SwingPhase::DOWNSWING, "Downswing"},
        {SwingPhase::IMPACT, "Impact"},
        {SwingPhase::FOLLOW_THROUGH, "Follow-through"}};
    for (const auto& [phase, text] : values) {
        EXPECT_EQ(swing_phase_value(phase), text);
        EXPECT_EQ(parse_swing_phase(text), phase);
    }
    EXPECT_FALSE(parse_swing_phase("follow-through"));
}

TEST(SwingDetector, ThirtyKilogramsExactlyNeitherEntersNorLeavesAddress) {
    SwingDetector detector;
    EXPECT_EQ(detector.update(sample_at(1.0, 50.0, 30.0)), SwingPhase::IDLE);
    EXPECT_EQ(detector.update(sample_at(1.01, 50.0, 80.0)), SwingPhase::ADDRESS);
    EXPECT_EQ(detector.update(sample_at(1.02, 50.0, 30.0)), SwingPhase::ADDRESS);
    EXPECT_EQ(detector.update(sample_at(1.03, 50.0, 29.9)), SwingPhase::IDLE);
}

TEST(SwingDetector, BackswingNeedsTheShareAboveFiftySixForASustainedMoment) {
    struct Case {
        const char* name;
        double hold;
        SwingPhase expected;
    };
    // The two cases bracket the hold: with the share at 60 from 10.01, the sample 0.14 s later is
    // still address and the sample 0.15 s later reaches backswing.
    for (const Case& c :
         {Case{"0.14 s", 0.14, SwingPhase::ADDRESS}, Case{"0.15 s", 0.15, SwingPhase::BACKSWING}}) {
        SwingDetector detector;
        detector.update(sample_at(10.0, 60.0)); // enters address; the share is noted from the next sample
        EXPECT_EQ(detector.update(sample_at(10.01, 60.0)), SwingPhase::ADDRESS) << c.name;
        // The sample just before the deadline checks that nothing changes early.
        EXPECT_EQ(detector.update(sample_at(10.01 + c.hold - 0.01, 60.0)), SwingPhase::ADDRESS) << c.name;
        EXPECT_EQ(detector.update(sample_at(10.01 + c.hold, 60.0)), c.expected) << c.name;
    }

    // Dropping to 56 or below forgets the noted time; the 0.15 s start again.
    SwingDetector detector;
    detector.update(sample_at(10.0, 60.0));
    detector.update(sample_at(10.01, 60.0));
    detector.update(sample_at(10.10, 20.0)); // filtered share falls to 56.0: not above
    // The 100 % sample lifts the filtered share back above 56, so the noted time restarts at
    // 10.11: 10.20 is 0.09 s later and stays address, while 10.26 is 0.15 s later and starts the
    // backswing.
    detector.update(sample_at(10.11, 100.0));
    EXPECT_EQ(detector.update(sample_at(10.20, 100.0)), SwingPhase::ADDRESS);
    EXPECT_EQ(detector.update(sample_at(10.26, 100.0)), SwingPhase::BACKSWING);
}

// One detector and one clock t are shared across the helpers; each helper advances t, so a test
// continues from wherever the last call left it.
class Swing : public ::testing::Test {
protected:
    SwingDetector detector;
    double t = 100.0;

    // Address at 60 % until the backswing starts at t.
    void into_backswing() {
        detector.update(sample_at(t, 60.0));
        detector.update(sample_at(t += 0.01, 60.0));
        ASSERT_EQ(detector.update(sample_at(t += 0.15, 60.0)), SwingPhase::BACKSWING);
    }
    // Feeds a target share until the filtered share is within a hair of it.
    SwingPhase settle_at(double share, double step = 0.01, int samples = 200, double total = 80.0) {
        // Starts from the current phase, so zero samples return it unchanged. Each sample advances
        // t by step, and only the last phase is returned, not the ones passed through.
        SwingPhase phase = detector.phase();
        for (int i = 0; i < samples; ++i)
            phase = detector.update(sample_at(t += step, share, total));
        return phase;
    }
};

TEST_F(Swing, LeavesTheBackswingOnlyAfterItsLeastDuration) {
    into_backswing();
    // A sharp drop: the filtered share is below 52 % at 0.05 s, yet the phase waits.
    EXPECT_EQ(detector.update(sample_at(t + 0.05, 0.0)), SwingPhase::BACKSWING);
    EXPECT_EQ(detector.update(sample_at(t + 0.10, 0.0)), SwingPhase::BACKSWING);
    // The backswing began at t, so its least duration lies between 0.10 s, when the phase still
    // holds, and 0.11 s, when the drop takes effect.
    EXPECT_EQ(detector.update(sample_at(t + 0.11, 0.0)), SwingPhase::TRANSITION);
}

TEST_F(Swing, RunsThroughEveryPhaseAndBackToAddressWhateverTheLoad) {
    into_backswing();
    std::vector<SwingPhase> seen{SwingPhase::BACKSWING};
    // The golfer steps off during the downswing: the load no longer matters.
    for (int i = 0; i < 600; ++i) {
        // For 100 samples the share sits at 20, then at 35, while the total falls to 5 kg after 30
        // samples; 600 samples of 0.01 s give the swing 6 s to finish and drop from address to
        // idle.
        const double share = i < 100 ? 20.0 : 35.0;
        const double total = i < 30 ? 80.0 : 5.0;
        const SwingPhase phase = detector.update(sample_at(t += 0.01, share, total));
        // Only changes are recorded, so the list gives the order of distinct phases, not how long
        // each lasted.
        if (phase != seen.back()) seen.push_back(phase);
    }
    EXPECT_EQ(seen,
              (std::vector<SwingPhase>{SwingPhase::BACKSWING, SwingPhase::TRANSITION, SwingPhase::DOWNSWING,
                                       SwingPhase::IMPACT, SwingPhase::FOLLOW_THROUGH, SwingPhase::ADDRESS,
                                       SwingPhase::IDLE}));
}

TEST_F(Swing, ImpactWaitsWhileTheShareStillMoves) {
    into_backswing();
    // Gives up after 100 samples, so a detector that never reaches impact fails the ASSERT below
    // instead of looping on.
    for (int i = 0; i < 100 && detector.phase() != SwingPhase::IMPACT; ++i)
        detector.update(sample_at(t += 0.01, 30.0));
    ASSERT_EQ(detector.phase(), SwingPhase::IMPACT);
    // Alternating between extremes moves the filtered share by more than 3 points per sample.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(detector.update(sample_at(t += 0.01, i % 2 == 0 ? 100.0 : 0.0)), SwingPhase::IMPACT) << i;
    // A steady 50 % lets the filtered share stop moving, and within 60 samples impact gives way to
    // follow-through.
    EXPECT_EQ(settle_at(50.0, 0.01, 60), SwingPhase::FOLLOW_THROUGH);
}

TEST(Torque, DiagonalLoadThroughHalfTheDiagonal) {
    TorqueCalculator calculator;
    // The diagonal load below acts through half of this lever arm.
    EXPECT_NEAR(calculator.lever_arm_m(), 0.24705, 1e-5);
    CoPSample sample = sample_at(3.0, 50.0);
    // Ten kilograms on each of two opposite corners makes 20 kg, which is 196.2 N at 9.81. Half
    // the lever arm then gives 196.2 × 0.24705 / 2 ≈ 24.24 N·m, positive for this diagonal.
    sample.raw = {.top_left = 0, .top_right = 10, .bottom_left = 10, .bottom_right = 0, .timestamp = 3.0};
    // The first sample has nothing to blend with, so its torque is the unsmoothed value.
    const TorqueSample first = calculator.update(sample);
    EXPECT_NEAR(first.torque_nm, 196.2 * 0.24705 / 2.0, 1e-3);
    EXPECT_NEAR(first.torque_nm, 24.24, 0.005);
    EXPECT_DOUBLE_EQ(first.timestamp, 3.0);

    // Smoothed with alpha 0.3 towards the opposite twist.
    sample.raw = {.top_left = 10, .top_right = 0, .bottom_left = 0, .bottom_right = 10, .timestamp = 3.01};
    // The opposite diagonal gives −24.24. Keeping 0.7 of the old value and adding 0.3 of the new
    // leaves 0.4 × 24.24 ≈ 9.69.
    EXPECT_NEAR(calculator.update(sample).torque_nm, 0.7 * first.torque_nm - 0.3 * first.torque_nm, 1e-9);
    // reset clears the filter, so the next output is again unsmoothed, here the full negative
    // twist.
    calculator.reset();
    EXPECT_NEAR(calculator.update(sample).torque_nm, -first.torque_nm, 1e-9);

    // An unreadable cell does not poison the filter.
    sample.raw.top_left = NAN;
    EXPECT_TRUE(std::isfinite(calculator.update(sample).torque_nm));
}

// The first sample has no predecessor and gives nothing. Moving 3 and 4 units in 0.01 s then gives
// rates of 300 and 400, and a speed of √(300² + 400²) = 500.
TEST(Velocity, GapsAndStepsBackGiveNothingAndRestartTheFilter) {
    VelocityCalculator velocity;
    CoPSample sample = sample_at(1.0, 50.0);
    EXPECT_FALSE(velocity.update(sample));
    sample.cop_x = 3.0;
    sample.cop_y = 4.0;
    sample.timestamp = 1.01;
    auto moved = velocity.update(sample);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->dx_dt, 300.0, 1e-6);
    EXPECT_NEAR(moved->dy_dt, 400.0, 1e-6);
    EXPECT_NEAR(moved->speed, 500.0, 1e-6);

    sample.timestamp = 1.16; // 0.15 s later
    // A 0.15 s gap gives no velocity and drops the filter state.
    EXPECT_FALSE(velocity.update(sample));
    sample.cop_x = 4.0;
    sample.timestamp = 1.17;
    // Moving 1 unit in x over 0.01 s gives 100.
    moved = velocity.update(sample);
    ASSERT_TRUE(moved);
    // The filter restarted: the speed is this sample's own, not blended with 500.
    EXPECT_NEAR(moved->speed, 100.0, 1e-6);

    // A timestamp that does not advance gives nothing, so a zero step never yields a rate.
    sample.timestamp = 1.17;
    EXPECT_FALSE(velocity.update(sample));
}

// Every fed sample has an even 50 % share and a timestamp 0.01 s after the last. The test chooses
// the phase, the total and the optional velocity.
class Compression : public ::testing::Test {
protected:
    CompressionCalculator compression;
    double t = 0.0;

    std::optional<CompressionResult> feed(SwingPhase phase, double total, std::optional<CoPVelocity> v = {}) {
        return compression.update(sample_at(t += 0.01, 50.0, total), phase, v);
    }
};

TEST_F(Compression, ReportsThePeakOverTheAddressBaselineAtFollowThrough) {
    // Ten address samples finish the baseline, yet the state stays CALIBRATING for as long as the
    // phase is address.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(feed(SwingPhase::ADDRESS, 80.0));
    EXPECT_EQ(compression.state(), CompressionState::CALIBRATING);
    // Leaving address with a full baseline switches to TRACKING.
    EXPECT_FALSE(feed(SwingPhase::BACKSWING, 80.0));
    EXPECT_EQ(compression.state(), CompressionState::TRACKING);
    // A velocity with dx 0 and dy 5 points straight along y, which the test expects as 90°. This
    // sample's timestamp becomes the peak time.
    EXPECT_FALSE(feed(SwingPhase::DOWNSWING, 120.0, CoPVelocity{.dx_dt = 0.0, .dy_dt = 5.0}));
    const double peak_time = t;
    EXPECT_FALSE(feed(SwingPhase::IMPACT, 80.0));
    // The result arrives only at follow-through and carries the peak seen while tracking.
    const auto result = feed(SwingPhase::FOLLOW_THROUGH, 80.0);
    ASSERT_TRUE(result);
    // The load filter starts at 80 and moves 0.15 of the way to 120.
    EXPECT_NEAR(result->peak_force_ratio, 86.0 / 80.0, 1e-12);
    EXPECT_NEAR(result->angle_deg, 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(result->timestamp, peak_time);
    EXPECT_EQ(compression.state(), CompressionState::DONE);
    EXPECT_TRUE(compression.result());

    // The next address starts a fresh baseline and forgets the result.
    EXPECT_FALSE(feed(SwingPhase::ADDRESS, 70.0));
    EXPECT_EQ(compression.state(), CompressionState::CALIBRATING);
    EXPECT_FALSE(compression.result());
}

// Nine address samples are one short of a baseline, so the backswing leaves the calculator IDLE
// and nothing later in the swing produces a result.
TEST_F(Compression, AShortAddressGivesNoResult) {
    for (int i = 0; i < 9; ++i)
        feed(SwingPhase::ADDRESS, 80.0);
    EXPECT_FALSE(feed(SwingPhase::BACKSWING, 100.0));
    EXPECT_EQ(compression.state(), CompressionState::IDLE);
    EXPECT_FALSE(feed(SwingPhase::DOWNSWING, 120.0));
    EXPECT_FALSE(feed(SwingPhase::FOLLOW_THROUGH, 80.0));
    EXPECT_FALSE(compression.result());
}

// No velocity comes with the only tracked sample, so the angle falls back to 0.
// compression_state_value spells DONE as lowercase done.
TEST_F(Compression, WithoutAVelocityAtThePeakTheAngleIsZero) {
    for (int i = 0; i < 12; ++i)
        feed(SwingPhase::ADDRESS, 80.0);
    feed(SwingPhase::BACKSWING, 90.0);
    const auto result = feed(SwingPhase::FOLLOW_THROUGH, 80.0);
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->angle_deg, 0.0);
    EXPECT_EQ(compression_state_value(compression.state()), "done");
}

} // namespace
} // namespace twk
