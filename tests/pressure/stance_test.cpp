#include "pressure/processing/stance.h"

#include <cmath>
#include <gtest/gtest.h>

namespace twk {
namespace {

CoPSample foot_load(double t, double pct_left, double cop_x) {
    return {.cop_x = cop_x,
            .total_kg = 80.0,
            .pct_left = pct_left,
            .pct_right = 100.0 - pct_left,
            .timestamp = t};
}

class Stance : public ::testing::Test {
protected:
    StanceCalibrator calibrator;
    double t = 50.0;

    // Samples every 0.1 s from t over the given span, both ends included; t then moves on to
    // a whole second well past the end, so every span starts on an exact value.
    void hold(double pct_left, double cop_x, double seconds) {
        const int steps = static_cast<int>(seconds * 10.0 + 0.5);
        for (int i = 0; i <= steps; ++i)
            calibrator.update(foot_load(t + i * 0.1, pct_left, cop_x));
        t = std::floor(t + seconds) + 2.0;
    }
};

TEST_F(Stance, MeasuresTheDistanceBetweenTheTwoHeldPositions) {
    EXPECT_EQ(calibrator.instruction(), "");
    calibrator.start();
    EXPECT_EQ(calibrator.state(), CalibrationState::WAITING_LEFT);
    EXPECT_EQ(calibrator.instruction(), "Shift weight to LEFT foot (>85%)");
    // Exactly 85.0 counts as loaded; the positions average to -100.
    calibrator.update(foot_load(t, 85.0, -90.0));
    calibrator.update(foot_load(t + 0.5, 90.0, -110.0));
    calibrator.update(foot_load(t + 1.0, 95.0, -100.0));
    EXPECT_EQ(calibrator.state(), CalibrationState::WAITING_RIGHT);
    EXPECT_DOUBLE_EQ(calibrator.left_position_mm(), -100.0);
    EXPECT_EQ(calibrator.instruction(), "Shift weight to RIGHT foot (>85%)");

    t += 2.0;
    hold(5.0, 110.0, 1.0); // 95 % on the right foot
    ASSERT_EQ(calibrator.state(), CalibrationState::DONE);
    ASSERT_TRUE(calibrator.stance_width_mm());
    EXPECT_DOUBLE_EQ(*calibrator.stance_width_mm(), 210.0);
    EXPECT_EQ(calibrator.instruction(), "Calibration complete!");

    // Done stays done.
    hold(95.0, -300.0, 2.0);
    EXPECT_EQ(calibrator.state(), CalibrationState::DONE);
    EXPECT_DOUBLE_EQ(*calibrator.stance_width_mm(), 210.0);
    EXPECT_DOUBLE_EQ(calibrator.left_position_mm(), -100.0);
}

TEST_F(Stance, AHoldMustBeUnbroken) {
    calibrator.start();
    hold(90.0, -100.0, 0.9);                          // 50.0 to 50.9
    calibrator.update(foot_load(51.0, 80.0, -100.0)); // the dip
    for (int i = 1; i <= 10; ++i)
        calibrator.update(foot_load(51.0 + i * 0.1, 90.0, -120.0)); // 0.9 s
    EXPECT_EQ(calibrator.state(), CalibrationState::WAITING_LEFT);
    calibrator.update(foot_load(52.1, 90.0, -120.0)); // 1.0 s into the second hold
    EXPECT_EQ(calibrator.state(), CalibrationState::WAITING_RIGHT);
    // Only the second hold's positions count.
    EXPECT_DOUBLE_EQ(calibrator.left_position_mm(), -120.0);
}

TEST_F(Stance, IdleIgnoresSamplesAndStartOrResetForgetTheWidth) {
    hold(95.0, -100.0, 2.0);
    EXPECT_EQ(calibrator.state(), CalibrationState::IDLE);
    EXPECT_FALSE(calibrator.stance_width_mm());

    calibrator.start();
    hold(95.0, -100.0, 1.0);
    hold(5.0, 100.0, 1.0);
    ASSERT_TRUE(calibrator.stance_width_mm());
    calibrator.start();
    EXPECT_EQ(calibrator.state(), CalibrationState::WAITING_LEFT);
    EXPECT_FALSE(calibrator.stance_width_mm());

    hold(95.0, -100.0, 1.0);
    calibrator.reset();
    EXPECT_EQ(calibrator.state(), CalibrationState::IDLE);
    EXPECT_DOUBLE_EQ(calibrator.left_position_mm(), 0.0);
    EXPECT_EQ(calibration_state_name(CalibrationState::WAITING_RIGHT), "waiting_right");
}

} // namespace
} // namespace twk
