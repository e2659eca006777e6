#include "pressure/processing/torque.h"

#include <cmath>

namespace twk {

namespace {

// A cell that is not a finite number would poison the filter for the rest of the session.
double newtons(double kg) {
    return std::isfinite(kg) ? kg * TorqueCalculator::GRAVITY : 0.0;
}

} // namespace

TorqueCalculator::TorqueCalculator(double alpha, double board_width, double board_length)
    : filter_(alpha), lever_arm_m_(std::hypot(board_width / 2.0, board_length / 2.0) / 1000.0) {}

TorqueSample TorqueCalculator::update(const CoPSample& sample) {
    const SensorReading& raw = sample.raw;
    const double diagonal = (newtons(raw.top_right) + newtons(raw.bottom_left)) -
                            (newtons(raw.top_left) + newtons(raw.bottom_right));
    const double torque = filter_.update(diagonal * lever_arm_m_ / 2.0);
    return {.torque_nm = torque, .timestamp = sample.timestamp};
}

} // namespace twk
