#pragma once

#include <map>
#include <string>

namespace twk {

struct SpinNorm {
    double mean_rpm = 0.0;
    double sd_rpm = 0.0;
};

// Published tour-average backspin by club. Only clubs for which both the mean and the spread
// are published are listed; every other club is unrated for Spin Control rather than judged
// against a guess. Keys match a shot's club name exactly.
extern const std::map<std::string, SpinNorm> TOUR_SPIN_RPM_BY_CLUB;

// The same clubs' coefficient of variation (spread over mean).
extern const std::map<std::string, double> TOUR_SPIN_CV_BY_CLUB;

} // namespace twk
