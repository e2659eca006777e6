#pragma once

#include "pressure/processing/cop.h"
#include "pressure/processing/filters.h"

#include <optional>
#include <string_view>

namespace twk {

// The phases of a right-hander's swing as the feet show them.
enum class SwingPhase { IDLE, ADDRESS, BACKSWING, TRANSITION, DOWNSWING, IMPACT, FOLLOW_THROUGH };

// "Idle", "Address", "Backswing", "Transition", "Downswing", "Impact", "Follow-through": what
// frames and traces carry.
std::string_view swing_phase_value(SwingPhase phase);
std::optional<SwingPhase> parse_swing_phase(std::string_view value);

// Follows the swing from the smoothed right-foot share. Once a backswing has started the
// detector runs through to follow-through whatever the load does, so a golfer who steps off
// mid-swing still comes back round to address.
class SwingDetector {
public:
    static constexpr double ADDRESS_ENTER_KG = 30.0;
    static constexpr double BACKSWING_THRESHOLD = 56.0;
    static constexpr double TRANSITION_THRESHOLD = 52.0;
    static constexpr double DOWNSWING_THRESHOLD = 50.0;
    static constexpr double IMPACT_THRESHOLD = 42.0;
    static constexpr double FOLLOWTHROUGH_SETTLE = 3.0;
    static constexpr double MIN_PHASE_DURATION = 0.1;
    static constexpr double MIN_IMPACT_DURATION = 0.2;
    static constexpr double FOLLOWTHROUGH_DURATION = 1.0;
    static constexpr double ADDRESS_SUSTAIN = 0.15;
    static constexpr double SHARE_ALPHA = 0.1;

    SwingPhase update(const CoPSample& sample);
    SwingPhase phase() const { return phase_; }
    void reset();

private:
    void enter(SwingPhase phase, double t);

    LowPassFilter share_filter_{SHARE_ALPHA};
    SwingPhase phase_ = SwingPhase::IDLE;
    double phase_start_ = 0.0;
    double previous_share_ = 50.0;
    std::optional<double> above_backswing_since_;
};

} // namespace twk
