/*
 * Measures how hard the golfer loads the ground during the swing, relative to their standing load,
 * as a small state machine fed one sample at a time through update. Idle waits for an address
 * sample. Calibrating averages total load while the phase stays at address. Tracking follows a
 * low-pass filtered load through the swing phases. Done holds the result until the next address. A
 * result is returned only on the sample that moves tracking into done.
 */
#include "pressure/processing/compression.h"

#include <cmath>
#include <numbers>

namespace twk {

namespace {

// Address, follow-through and any other phase are not counted as swing.
bool in_swing(SwingPhase phase) {
    return phase == SwingPhase::BACKSWING || phase == SwingPhase::TRANSITION ||
           phase == SwingPhase::DOWNSWING || phase == SwingPhase::IMPACT;
}

} // namespace

std::string_view compression_state_value(CompressionState state) {
    switch (state) {
    case CompressionState::IDLE:
        return "idle";
    case CompressionState::CALIBRATING:
        return "calibrating";
    case CompressionState::TRACKING:
        return "tracking";
    case CompressionState::DONE:
        return "done";
    }
    // Reached only for a value outside the four enumerators.
    return "idle";
}

void CompressionCalculator::start_calibrating() {
    baseline_average_.reset();
    load_filter_.reset();
    baseline_count_ = 0;
    state_ = CompressionState::CALIBRATING;
}

std::optional<CompressionResult> CompressionCalculator::update(const CoPSample& sample, SwingPhase phase,
                                                               const std::optional<CoPVelocity>& velocity) {
    // One sample may move the state on more than once; the new state then handles the same
    // sample, so the first address sample already counts towards the baseline.
    if (state_ == CompressionState::IDLE) {
        if (phase != SwingPhase::ADDRESS) return std::nullopt;
        start_calibrating();
    }

    if (state_ == CompressionState::CALIBRATING) {
        if (phase == SwingPhase::ADDRESS) {
            // The baseline is a moving average over the most recent address samples, up to 50, so
            // it follows the latest standing load.
            baseline_kg_ = baseline_average_.update(sample.total_kg);
            ++baseline_count_;
            return std::nullopt;
        }
        // Any phase that is neither address nor swing, or a swing after fewer than 10 address
        // samples, drops back to idle; the next address then starts a new baseline.
        if (!in_swing(phase) || baseline_count_ < MIN_BASELINE_SAMPLES) {
            state_ = CompressionState::IDLE;
            return std::nullopt;
        }
        peak_kg_ = 0.0;
        peak_velocity_.reset();
        // The filter restarts so the swing's load is not smoothed together with the address
        // values.
        load_filter_.reset();
        state_ = CompressionState::TRACKING;
    }

    if (state_ == CompressionState::TRACKING) {
        if (in_swing(phase)) {
            const double filtered = load_filter_.update(sample.total_kg);
            if (filtered > peak_kg_) {
                peak_kg_ = filtered;
                peak_velocity_ = velocity;
                peak_timestamp_ = sample.timestamp;
            }
            return std::nullopt;
        }
        // Only follow-through closes a swing with a result; any other non-swing phase abandons it.
        // A baseline of 80 kg and a filtered peak of 104 kg give a ratio of 1.3.
        if (phase == SwingPhase::FOLLOW_THROUGH && baseline_kg_ > 0.0 && peak_kg_ > 0.0) {
            // The direction comes from the velocity recorded at the peak, converted from radians
            // to degrees; without a velocity it is 0.
            const double angle = peak_velocity_ ? std::atan2(peak_velocity_->dy_dt, peak_velocity_->dx_dt) *
                                                      180.0 / std::numbers::pi
                                                : 0.0;
            result_ = CompressionResult{.peak_force_ratio = peak_kg_ / baseline_kg_,
                                        .angle_deg = angle,
                                        .timestamp = peak_timestamp_};
            state_ = CompressionState::DONE;
            return result_;
        }
        state_ = CompressionState::IDLE;
        return std::nullopt;
    }

    // Done: the next address starts a fresh baseline from this sample.
    if (phase == SwingPhase::ADDRESS) {
        baseline_average_.reset();
        load_filter_.reset();
        peak_kg_ = 0.0;
        peak_velocity_.reset();
        result_.reset();
        baseline_kg_ = baseline_average_.update(sample.total_kg);
        baseline_count_ = 1;
        state_ = CompressionState::CALIBRATING;
    }
    return std::nullopt;
}

// Unlike start_calibrating, this also clears the baseline value, the peak and the last result.
void CompressionCalculator::reset() {
    baseline_average_.reset();
    load_filter_.reset();
    state_ = CompressionState::IDLE;
    baseline_kg_ = 0.0;
    baseline_count_ = 0;
    peak_kg_ = 0.0;
    peak_velocity_.reset();
    peak_timestamp_ = 0.0;
    result_.reset();
}

} // namespace twk
