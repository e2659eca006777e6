#pragma once

#include "pressure/hardware/base.h"
#include "pressure/hardware/clock.h"

#include <mutex>
#include <optional>

namespace twk {

// A synthetic right-handed swing, endlessly repeated, so that every pressure view works
// without a board.
class SimulatorBackend : public BoardBackend {
public:
    static constexpr double SWING_PERIOD = 3.0;
    static constexpr double BASE_LOAD = 20.0;
    static constexpr double EMIT_INTERVAL = 0.01;

    explicit SimulatorBackend(BoardClock clock = {});

    // Starts the swing cycle again from now.
    void open() override;
    void close() override;
    std::optional<SensorReading> read() override;
    bool is_open() const override;

private:
    BoardClock clock_;
    mutable std::mutex mutex_;
    bool running_ = false;
    double start_ = 0.0;
    std::optional<double> last_emitted_;
};

// The simulator's sample at a moment of the cycle that started at start.
SensorReading simulated_reading(double now, double start);

} // namespace twk
