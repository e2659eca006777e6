#pragma once

#include <cstddef>
#include <deque>
#include <optional>

namespace twk {

// First-order low-pass: the first input passes unchanged, then each output moves alpha of the
// way towards the input. A larger alpha follows the input more closely.
class LowPassFilter {
public:
    explicit LowPassFilter(double alpha = 0.1) : alpha_(alpha) {}

    double update(double x);
    void reset() { value_.reset(); }
    std::optional<double> value() const { return value_; }
    double alpha() const { return alpha_; }

private:
    double alpha_;
    std::optional<double> value_;
};

// The mean of the last `window` inputs; the first outputs average fewer.
class MovingAverage {
public:
    // A window of 0 would hold nothing to average; it holds one value instead.
    explicit MovingAverage(std::size_t window = 10) : window_(window == 0 ? 1 : window) {}

    double update(double x);
    void reset() { values_.clear(); }
    std::size_t window() const { return window_; }
    std::size_t size() const { return values_.size(); }

private:
    std::size_t window_;
    std::deque<double> values_;
};

// Second-order Butterworth low-pass, a biquad from the bilinear transform. The first input
// fills the history with itself, so a signal that starts away from zero does not ring.
class ButterworthLowPass {
public:
    // Throws std::invalid_argument unless 0 < cutoff_hz < sample_rate_hz / 2: above Nyquist
    // the bilinear warp has no meaning and the coefficients blow up.
    explicit ButterworthLowPass(double cutoff_hz = 18.0, double sample_rate_hz = 60.0);

    double update(double x);
    void reset();
    std::optional<double> value() const;

    double b0() const { return b0_; }
    double b1() const { return b1_; }
    double b2() const { return b2_; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

private:
    double b0_ = 0.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
    bool initialised_ = false;
};

// The golfer's body weight, from 60 quiet-standing totals or set directly, and loads as a
// fraction of it.
class BodyWeightNormalizer {
public:
    static constexpr std::size_t QUIET_STANDING_SAMPLES = 60;

    void feed(double total_kg);
    void calibrate(double bodyweight_kg);
    // total / body weight; 0.0 until a positive body weight is known.
    double normalize(double total_kg) const;
    void reset();

    double bodyweight_kg() const { return bodyweight_kg_; }
    bool is_calibrated() const { return calibrated_; }

private:
    std::deque<double> totals_;
    double bodyweight_kg_ = 0.0;
    bool calibrated_ = false;
};

// How still the golfer stands: RMS sway about the mean over the last `window` points, and the
// path the centre of pressure has travelled since the last reset.
class CoPStabilityMetric {
public:
    explicit CoPStabilityMetric(std::size_t window = 900) : window_(window == 0 ? 1 : window) {}

    void update(double cop_x, double cop_y);
    void reset();

    double rms_sway_mm() const;
    double path_length_mm() const { return path_length_mm_; }
    std::size_t sample_count() const { return xs_.size(); }

private:
    std::size_t window_;
    std::deque<double> xs_;
    std::deque<double> ys_;
    double path_length_mm_ = 0.0;
};

} // namespace twk
