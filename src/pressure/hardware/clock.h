#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace twk {

// Seconds on the process's monotonic clock: every pressure timestamp is on this scale.
double monotonic_seconds();

// Where the board backends take their time from and how they pause between the steps the
// board needs time for. Tests step both by hand instead of sleeping.
struct BoardClock {
    std::function<double()> now = monotonic_seconds;
    std::function<void(std::chrono::milliseconds)> wait = [](std::chrono::milliseconds delay) {
        std::this_thread::sleep_for(delay);
    };
};

} // namespace twk
