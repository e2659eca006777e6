/*
 * Turns successive centre-of-pressure samples into a velocity by differencing each against the
 * previous one, and smooths only the speed through a LowPassFilter; reset clears both the baseline
 * and the filter.
 */
#include "pressure/processing/velocity.h"

#include <cmath>

namespace twk {

std::optional<CoPVelocity> VelocityCalculator::update(const CoPSample& sample) {
    const std::optional<CoPSample> earlier = previous_;
    previous_ = sample;
    if (!earlier) return std::nullopt;

    const double dt = sample.timestamp - earlier->timestamp;
    // The negated comparison also rejects a NaN dt. previous_ was already replaced, so the sample
    // after a gap becomes the new baseline.
    if (!(dt > 0.0) || dt > MAX_DT) {
        speed_filter_.reset();
        return std::nullopt;
    }
    const double dx_dt = (sample.cop_x - earlier->cop_x) / dt;
    const double dy_dt = (sample.cop_y - earlier->cop_y) / dt;
    const double speed = speed_filter_.update(std::hypot(dx_dt, dy_dt));
    return CoPVelocity{.dx_dt = dx_dt, .dy_dt = dy_dt, .speed = speed, .timestamp = sample.timestamp};
}

void VelocityCalculator::reset() {
    speed_filter_.reset();
    previous_.reset();
}

} // namespace twk
