/*
 * Generates a synthetic four-cell load pattern from sine waves of the time since the cycle start.
 * SimulatorBackend serves it at most once per EMIT_INTERVAL while open and restarts the cycle on
 * each open.
 */
#include "pressure/hardware/simulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace twk {

SensorReading simulated_reading(double now, double start) {
    constexpr double two_pi = 2.0 * std::numbers::pi;
    const double t = std::fmod(now - start, SimulatorBackend::SWING_PERIOD);
    const double phase = t / SimulatorBackend::SWING_PERIOD;
    // The weight walks to the trail foot, then through to the lead foot and back.
    const double shift = 0.35 * std::sin(two_pi * (phase - 0.05));
    const double front_back = 0.15 * std::sin(two_pi * (phase + 0.1)) + 0.05;
    // The noise runs on absolute time, not cycle time, so it does not repeat with each swing.
    const double u = now * 17.0;
    const double noise = 0.02 * std::sin(u) + 0.01 * std::sin(2.7 * u);

    const double right = 1.0 + shift + noise;
    const double left = 1.0 - shift - noise;
    const double front = 1.0 + front_back;
    const double back = 1.0 - front_back;
    // The factors pair up so that, while no cell is clamped, the four loads sum to 4 × BASE_LOAD,
    // which is 80.
    const double base = SimulatorBackend::BASE_LOAD;
    return {
        .top_left = std::max(0.0, base * left * front),
        .top_right = std::max(0.0, base * right * front),
        .bottom_left = std::max(0.0, base * left * back),
        .bottom_right = std::max(0.0, base * right * back),
        .timestamp = now,
    };
}

SimulatorBackend::SimulatorBackend(BoardClock clock) : clock_(std::move(clock)) {}

void SimulatorBackend::open() {
    std::lock_guard lock(mutex_);
    running_ = true;
    start_ = clock_.now();
    last_emitted_.reset();
}

void SimulatorBackend::close() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

std::optional<SensorReading> SimulatorBackend::read() {
    std::lock_guard lock(mutex_);
    if (!running_) return std::nullopt;
    const double now = clock_.now();
    // Because open clears last_emitted_, the first read gives a sample at once; reads less than
    // 0.01 s after the last sample give nothing.
    if (last_emitted_ && now - *last_emitted_ < EMIT_INTERVAL) return std::nullopt;
    last_emitted_ = now;
    return simulated_reading(now, start_);
}

bool SimulatorBackend::is_open() const {
    std::lock_guard lock(mutex_);
    return running_;
}

} // namespace twk
