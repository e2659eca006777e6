#pragma once

#include "pressure/processing/cop.h"
#include "pressure/processing/filters.h"
#include "pressure/processing/swing.h"
#include "pressure/processing/velocity.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace twk {

// How hard the golfer pushed into the ground at the peak of the swing.
struct CompressionResult {
    // Peak filtered load over the address baseline.
    double peak_force_ratio = 0.0;
    // Direction the centre of pressure moved at the peak: 0 towards the right, 90 the toes.
    double angle_deg = 0.0;
    double timestamp = 0.0;
};

enum class CompressionState { IDLE, CALIBRATING, TRACKING, DONE };

// "idle", "calibrating", "tracking", "done".
std::string_view compression_state_value(CompressionState state);

// Learns the golfer's standing load at address, follows the filtered load through the swing and
// reports its peak when the swing reaches follow-through.
class CompressionCalculator {
public:
    static constexpr std::size_t MIN_BASELINE_SAMPLES = 10;
    static constexpr std::size_t BASELINE_WINDOW = 50;

    explicit CompressionCalculator(double filter_alpha = 0.15) : load_filter_(filter_alpha) {}

    // A result only on the sample that completes a swing.
    std::optional<CompressionResult> update(const CoPSample& sample, SwingPhase phase,
                                            const std::optional<CoPVelocity>& velocity);
    std::optional<CompressionResult> result() const { return result_; }
    CompressionState state() const { return state_; }
    void reset();

private:
    void start_calibrating();

    MovingAverage baseline_average_{BASELINE_WINDOW};
    LowPassFilter load_filter_;
    CompressionState state_ = CompressionState::IDLE;
    double baseline_kg_ = 0.0;
    std::size_t baseline_count_ = 0;
    double peak_kg_ = 0.0;
    std::optional<CoPVelocity> peak_velocity_;
    double peak_timestamp_ = 0.0;
    std::optional<CompressionResult> result_;
};

} // namespace twk
