#pragma once

#include "pressure/processing/cop.h"
#include "pressure/processing/filters.h"

namespace twk {

// Newton-metres, smoothed. Positive is clockwise seen from above: a right-hander's backswing.
struct TorqueSample {
    double torque_nm = 0.0;
    double timestamp = 0.0;
};

// The twist the feet put into the ground, from the diagonal imbalance of the four cells.
class TorqueCalculator {
public:
    static constexpr double GRAVITY = 9.81;

    explicit TorqueCalculator(double alpha = 0.3, double board_width = BOARD_WIDTH,
                              double board_length = BOARD_LENGTH);

    // Works on the sample's ungated reading: the gate would hide a light heel that still
    // pushes against the twist.
    TorqueSample update(const CoPSample& sample);
    void reset() { filter_.reset(); }

    // Half the board's diagonal, in metres.
    double lever_arm_m() const { return lever_arm_m_; }

private:
    LowPassFilter filter_;
    double lever_arm_m_;
};

} // namespace twk
