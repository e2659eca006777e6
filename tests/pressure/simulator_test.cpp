/*
 * Drives the simulated board from a manual clock to check that its readings always total 80 kg
 * while the share on each foot swings on a repeating cycle. It also checks that reads are
 * rate-limited and that open restarts the cycle, while close and shutdown stop all output.
 */
#include "helpers/scratch.h"
#include "pressure/hardware/simulator.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ManualClock;

// The share of the total on the two right-hand cells, from 0 to 1.
double right_share(const SensorReading& reading) {
    return (reading.top_right + reading.bottom_right) / reading.total();
}

class Simulator : public ::testing::Test {
protected:
    ManualClock clock;
    // The simulator takes its time from the manual clock, so each test sets the phase and the gaps
    // between reads exactly.
    SimulatorBackend simulator{clock.board_clock()};
};

TEST_F(Simulator, FollowsTheSwingFormula) {
    simulator.open();
    clock.advance(0.9); // phase 0.3: the trail foot's peak
    const auto reading = simulator.read();
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->top_left, 14.826310, 1e-5);
    EXPECT_NEAR(reading->top_right, 30.700401, 1e-5);
    EXPECT_NEAR(reading->bottom_left, 11.226633, 1e-5);
    EXPECT_NEAR(reading->bottom_right, 23.246656, 1e-5);
    EXPECT_DOUBLE_EQ(reading->timestamp, clock.now());
}

TEST_F(Simulator, AlwaysWeighsEightyKilogramsAndSwingsTheWeightAcross) {
    simulator.open();
    double lowest = 1.0;
    double highest = 0.0;
    // Advancing 0.9 s reaches phase 0.3, so a cycle lasts 3 s, and 500 steps of 12 ms span 6 s.
    for (int step = 0; step < 500; ++step) { // two cycles at the pressure worker's 12 ms pace
        const auto reading = simulator.read();
        ASSERT_TRUE(reading) << step;
        EXPECT_NEAR(reading->total(), 80.0, 1e-9);
        EXPECT_GT(
            std::min({reading->top_left, reading->top_right, reading->bottom_left, reading->bottom_right}),
            0.0);
        lowest = std::min(lowest, right_share(*reading));
        highest = std::max(highest, right_share(*reading));
        clock.advance(0.012);
    }
    EXPECT_NEAR(lowest, 0.31, 0.015);
    EXPECT_NEAR(highest, 0.69, 0.015);
}

TEST_F(Simulator, EmitsAtMostOnceEveryTenMilliseconds) {
    simulator.open();
    int emitted = 0;
    for (const double step : {0.0, 0.005, 0.0049, 0.0002, 0.004, 0.007, 0.01}) {
        clock.advance(step);
        if (simulator.read()) ++emitted;
    }
    // Readings at +0, +10.1 and +27.1 ms; the others came too soon after one.
    EXPECT_EQ(emitted, 3);
}

TEST_F(Simulator, OpenRestartsTheCycleAndCloseStopsIt) {
    EXPECT_EQ(simulator.read(), std::nullopt);
    EXPECT_FALSE(simulator.is_open());
    simulator.open();
    clock.advance(1.5);
    simulator.close();
    // A second close is accepted and leaves the backend closed.
    simulator.close();
    EXPECT_FALSE(simulator.is_open());
    EXPECT_EQ(simulator.read(), std::nullopt);

    simulator.open();
    clock.advance(0.9); // the old cycle would be at phase 0.8 here, with the weight on the left
    // Reopening resets the phase, so 0.9 s later it is again the trail foot's peak, with about 69
    // % on the right.
    EXPECT_GT(right_share(*simulator.read()), 0.66);
    simulator.shutdown();
    EXPECT_FALSE(simulator.is_open());
}

} // namespace
} // namespace twk
