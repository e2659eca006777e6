/*
 * Maps swing phases to and from the strings that frames and traces carry, and runs the swing phase
 * state machine. Each update smooths the right-foot share with the low-pass. The current phase
 * then decides whether to move on, using the smoothed share, the gated total and the time since
 * the phase began. enter() is the only place where the phase and its start time change. Samples
 * must arrive in time order, because durations are differences of their timestamps.
 */
#include "pressure/processing/swing.h"

#include <array>
#include <cmath>
#include <utility>

namespace twk {

namespace {

// One table serves both directions, so a written name always parses back. Matching is exact and
// case-sensitive.
constexpr std::array<std::pair<SwingPhase, std::string_view>, 7> PHASE_VALUES{{
    {SwingPhase::IDLE, "Idle"},
    {SwingPhase::ADDRESS, "Address"},
    {SwingPhase::BACKSWING, "Backswing"},
    {SwingPhase::TRANSITION, "Transition"},
    {SwingPhase::DOWNSWING, "Downswing"},
    {SwingPhase::IMPACT, "Impact"},
    {SwingPhase::FOLLOW_THROUGH, "Follow-through"},
}};

} // namespace

std::string_view swing_phase_value(SwingPhase phase) {
    for (const auto& [member, value] : PHASE_VALUES)
        if (member == phase) return value;
    // Only a value outside the enumerators gets here, and it reads as Address.
    return "Address";
}

std::optional<SwingPhase> parse_swing_phase(std::string_view value) {
    for (const auto& [member, text] : PHASE_VALUES)
        if (text == value) return member;
    // Text that differs in any way, such as "impact" in lower case, gives nothing.
    return std::nullopt;
}

void SwingDetector::enter(SwingPhase phase, double t) {
    phase_ = phase;
    phase_start_ = t;
}

SwingPhase SwingDetector::update(const CoPSample& sample) {
    // The filter runs on every sample, even while idle, so the share has already settled by the
    // time address begins.
    const double p = share_filter_.update(sample.pct_right);
    const double t = sample.timestamp;
    const double dt = t - phase_start_;

    switch (phase_) {
    case SwingPhase::IDLE:
        if (sample.total_kg > ADDRESS_ENTER_KG) enter(SwingPhase::ADDRESS, t);
        break;
    case SwingPhase::ADDRESS:
        if (sample.total_kg < ADDRESS_ENTER_KG) {
            above_backswing_since_.reset();
            enter(SwingPhase::IDLE, t);
        } else if (p > BACKSWING_THRESHOLD && !above_backswing_since_) {
            above_backswing_since_ = t;
        } else if (p > BACKSWING_THRESHOLD) {
            // Example: above from 5.00 s, the detector enters backswing at the first sample at or
            // after 5.15 s.
            if (t - *above_backswing_since_ >= ADDRESS_SUSTAIN) {
                above_backswing_since_.reset();
                enter(SwingPhase::BACKSWING, t);
            }
        } else {
            above_backswing_since_.reset();
        }
        break;
    case SwingPhase::BACKSWING:
        // Each threshold is crossed downwards, and the phase must have lasted strictly more than
        // 0.1 s.
        if (p < TRANSITION_THRESHOLD && dt > MIN_PHASE_DURATION) enter(SwingPhase::TRANSITION, t);
        break;
    case SwingPhase::TRANSITION:
        if (p < DOWNSWING_THRESHOLD && dt > MIN_PHASE_DURATION) enter(SwingPhase::DOWNSWING, t);
        break;
    case SwingPhase::DOWNSWING:
        if (p < IMPACT_THRESHOLD && dt > MIN_PHASE_DURATION) enter(SwingPhase::IMPACT, t);
        break;
    case SwingPhase::IMPACT:
        // Impact ends after more than 0.2 s once the smoothed share has moved less than 3 points
        // since the previous sample, for example from 40.0 to 41.5.
        if (dt > MIN_IMPACT_DURATION && std::fabs(p - previous_share_) < FOLLOWTHROUGH_SETTLE)
            enter(SwingPhase::FOLLOW_THROUGH, t);
        break;
    case SwingPhase::FOLLOW_THROUGH:
        // The detector returns to address, not idle. If the board is empty by then, the next
        // update drops it to idle.
        if (dt > FOLLOWTHROUGH_DURATION) enter(SwingPhase::ADDRESS, t);
        break;
    }

    // This is stored after the switch, so the impact test compares against the share of the sample
    // before.
    previous_share_ = p;
    return phase_;
}

void SwingDetector::reset() {
    share_filter_.reset();
    phase_ = SwingPhase::IDLE;
    phase_start_ = 0.0;
    // 50 means an even split between the feet.
    previous_share_ = 50.0;
    above_backswing_since_.reset();
}

} // namespace twk
