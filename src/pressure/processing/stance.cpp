/*
 * Gives the calibration states their names and on-screen instructions, and runs the stance-width
 * measurement. start() arms it and each update() feeds one sample. The state moves from a held
 * left-foot load to a held right-foot load and then to done. The width is set only when the right
 * hold completes. reset() goes back to idle and clears both positions.
 */
#include "pressure/processing/stance.h"

#include <cmath>
#include <numeric>

namespace twk {

std::string_view calibration_state_name(CalibrationState state) {
    switch (state) {
    case CalibrationState::IDLE:
        return "idle";
    case CalibrationState::WAITING_LEFT:
        return "waiting_left";
    case CalibrationState::WAITING_RIGHT:
        return "waiting_right";
    case CalibrationState::DONE:
        return "done";
    }
    // Only a value outside the enumerators, such as one cast from an integer, gets here; it is
    // named like idle.
    return "idle";
}

std::string_view StanceCalibrator::instruction() const {
    switch (state_) {
    case CalibrationState::IDLE:
        return "";
    case CalibrationState::WAITING_LEFT:
        return "Shift weight to LEFT foot (>85%)";
    case CalibrationState::WAITING_RIGHT:
        return "Shift weight to RIGHT foot (>85%)";
    case CalibrationState::DONE:
        return "Calibration complete!";
    }
    return "";
}

void StanceCalibrator::start() {
    state_ = CalibrationState::WAITING_LEFT;
    held_x_.clear();
    // Earlier left and right positions stay until a new hold overwrites them.
    stance_width_mm_.reset();
}

void StanceCalibrator::reset() {
    state_ = CalibrationState::IDLE;
    held_x_.clear();
    left_position_mm_ = 0.0;
    right_position_mm_ = 0.0;
    stance_width_mm_.reset();
}

void StanceCalibrator::update(const CoPSample& sample) {
    const bool waiting_left = state_ == CalibrationState::WAITING_LEFT;
    if (!waiting_left && state_ != CalibrationState::WAITING_RIGHT) return;

    const double share = waiting_left ? sample.pct_left : sample.pct_right;
    // Written negated so that a NaN share also counts as not loaded. A share of exactly 85.0
    // counts as loaded.
    if (!(share >= WEIGHT_THRESHOLD)) {
        // The hold must be unbroken: the next loaded sample starts it again.
        held_x_.clear();
        return;
    }
    if (held_x_.empty()) hold_start_ = sample.timestamp;
    held_x_.push_back(sample.cop_x);
    // Example: loaded samples at 10.0, 10.5 and 11.0 s. At 11.0 the elapsed 1.0 s reaches
    // HOLD_DURATION, and the position is the mean of those three cop_x values.
    if (sample.timestamp - hold_start_ < HOLD_DURATION) return;

    const double position =
        std::accumulate(held_x_.begin(), held_x_.end(), 0.0) / static_cast<double>(held_x_.size());
    // Clearing here means the right-foot hold starts fresh instead of inheriting left-foot
    // positions.
    held_x_.clear();
    if (waiting_left) {
        left_position_mm_ = position;
        state_ = CalibrationState::WAITING_RIGHT;
    } else {
        right_position_mm_ = position;
        // The absolute value keeps the width positive whichever side the x axis puts each foot.
        stance_width_mm_ = std::fabs(right_position_mm_ - left_position_mm_);
        state_ = CalibrationState::DONE;
    }
}

} // namespace twk
