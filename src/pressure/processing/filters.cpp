/*
 * Holds the smoothing and summary stages of the pressure pipeline: an exponential low-pass, a
 * windowed mean, a second-order Butterworth biquad, a body-weight estimator and a sway and path
 * tracker. Each object keeps its own state between update calls and shares nothing with the
 * others. Resetting clears the history but keeps the settings, such as the alpha, the window or
 * the Butterworth coefficients.
 */
#include "pressure/processing/filters.h"

#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace twk {

double LowPassFilter::update(double x) {
    // The first call has no earlier output, so it takes x as it is. After that, with alpha 0.1, a
    // previous output of 50 and an input of 60, the result is 51.
    value_ = value_ ? alpha_ * x + (1.0 - alpha_) * *value_ : x;
    return *value_;
}

double MovingAverage::update(double x) {
    values_.push_back(x);
    // The new value is added before trimming, so the deque never keeps more than window_ values
    // once this returns.
    if (values_.size() > window_) values_.pop_front();
    // Summed afresh each time: a running sum would drift over a long session.
    return std::accumulate(values_.begin(), values_.end(), 0.0) / static_cast<double>(values_.size());
}

ButterworthLowPass::ButterworthLowPass(double cutoff_hz, double sample_rate_hz) {
    if (!(cutoff_hz > 0.0) || !(sample_rate_hz > 0.0) || !(cutoff_hz < sample_rate_hz / 2.0))
        throw std::invalid_argument("Butterworth cut-off must lie between 0 and half the sample rate");
    const double w0 = 2.0 * std::numbers::pi * cutoff_hz / sample_rate_hz;
    const double k = std::tan(w0 / 2.0);
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
    // The numerator coefficients sum to the same value as 1 + a1 + a2, so the DC gain is one. With
    // the defaults, k = tan(0.3π) ≈ 1.376: 4·b0 ≈ 1.565 and 1 + 0.369 + 0.196 ≈ 1.565.
    b0_ = k * k * norm;
    b1_ = 2.0 * b0_;
    b2_ = b0_;
    a1_ = 2.0 * (k * k - 1.0) * norm;
    a2_ = (1.0 - std::numbers::sqrt2 * k + k * k) * norm;
}

double ButterworthLowPass::update(double x) {
    if (!initialised_) {
        // Filling the past inputs and outputs with x makes a constant input a fixed point, because
        // the DC gain is one.
        x1_ = x2_ = y1_ = y2_ = x;
        initialised_ = true;
        return x;
    }
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void ButterworthLowPass::reset() {
    x1_ = x2_ = y1_ = y2_ = 0.0;
    initialised_ = false;
}

std::optional<double> ButterworthLowPass::value() const {
    if (!initialised_) return std::nullopt;
    return y1_;
}

void BodyWeightNormalizer::feed(double total_kg) {
    // Once a body weight is known, from feeding or from calibrate(), totals are ignored until
    // reset().
    if (calibrated_) return;
    totals_.push_back(total_kg);
    if (totals_.size() < QUIET_STANDING_SAMPLES) return;
    // Feeding stops as soon as the count is reached, so this is the mean of exactly
    // QUIET_STANDING_SAMPLES totals.
    bodyweight_kg_ =
        std::accumulate(totals_.begin(), totals_.end(), 0.0) / static_cast<double>(totals_.size());
    calibrated_ = true;
}

void BodyWeightNormalizer::calibrate(double bodyweight_kg) {
    bodyweight_kg_ = bodyweight_kg;
    calibrated_ = true;
}

double BodyWeightNormalizer::normalize(double total_kg) const {
    // The negated test also rejects a NaN weight and a zero or negative weight passed to
    // calibrate().
    if (!calibrated_ || !(bodyweight_kg_ > 0.0)) return 0.0;
    return total_kg / bodyweight_kg_;
}

void BodyWeightNormalizer::reset() {
    totals_.clear();
    bodyweight_kg_ = 0.0;
    calibrated_ = false;
}

void CoPStabilityMetric::update(double cop_x, double cop_y) {
    // The path adds every step since reset(), including steps from points the window has since
    // dropped.
    if (!xs_.empty()) path_length_mm_ += std::hypot(cop_x - xs_.back(), cop_y - ys_.back());
    xs_.push_back(cop_x);
    ys_.push_back(cop_y);
    if (xs_.size() > window_) {
        xs_.pop_front();
        ys_.pop_front();
    }
}

void CoPStabilityMetric::reset() {
    xs_.clear();
    ys_.clear();
    path_length_mm_ = 0.0;
}

double CoPStabilityMetric::rms_sway_mm() const {
    const std::size_t n = xs_.size();
    if (n < 2) return 0.0;
    const double count = static_cast<double>(n);
    const double mx = std::accumulate(xs_.begin(), xs_.end(), 0.0) / count;
    const double my = std::accumulate(ys_.begin(), ys_.end(), 0.0) / count;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (xs_[i] - mx) * (xs_[i] - mx) + (ys_[i] - my) * (ys_[i] - my);
    // Divides by n, not n − 1. For (0,0) and (2,0) the mean is (1,0), the sum is 2 and the sway is
    // 1.
    return std::sqrt(sum / count);
}

} // namespace twk
