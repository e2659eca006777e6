#pragma once

#include "pressure/processing/cop.h"
#include "pressure/processing/filters.h"

#include <optional>

namespace twk {

// How fast the centre of pressure moves, mm/s. The components are raw; the speed is smoothed.
struct CoPVelocity {
    double dx_dt = 0.0;
    double dy_dt = 0.0;
    double speed = 0.0;
    double timestamp = 0.0;
};

class VelocityCalculator {
public:
    // A longer gap is missing data, not slow movement.
    static constexpr double MAX_DT = 0.1;

    explicit VelocityCalculator(double alpha = 0.3) : speed_filter_(alpha) {}

    // Nothing for the first sample and after a gap or a step back in time; the speed filter
    // starts again after such a gap.
    std::optional<CoPVelocity> update(const CoPSample& sample);
    void reset();

private:
    LowPassFilter speed_filter_;
    std::optional<CoPSample> previous_;
};

} // namespace twk
