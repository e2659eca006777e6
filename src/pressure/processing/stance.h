#pragma once

#include "pressure/processing/cop.h"

#include <optional>
#include <string_view>
#include <vector>

namespace twk {

enum class CalibrationState { IDLE, WAITING_LEFT, WAITING_RIGHT, DONE };

// "idle", "waiting_left", "waiting_right", "done": the state's name outside this component.
std::string_view calibration_state_name(CalibrationState state);

// Measures the stance width: with nearly all weight on one foot the centre of pressure sits
// under that foot, so the distance between a held left and a held right position is the width.
class StanceCalibrator {
public:
    static constexpr double WEIGHT_THRESHOLD = 85.0;
    static constexpr double HOLD_DURATION = 1.0;

    void start();
    // Ignored unless a measurement is waiting for a foot.
    void update(const CoPSample& sample);
    void reset();

    CalibrationState state() const { return state_; }
    // What to tell the golfer now; empty while idle.
    std::string_view instruction() const;
    std::optional<double> stance_width_mm() const { return stance_width_mm_; }
    double left_position_mm() const { return left_position_mm_; }
    double right_position_mm() const { return right_position_mm_; }

private:
    CalibrationState state_ = CalibrationState::IDLE;
    double hold_start_ = 0.0;
    std::vector<double> held_x_;
    double left_position_mm_ = 0.0;
    double right_position_mm_ = 0.0;
    std::optional<double> stance_width_mm_;
};

} // namespace twk
