/*
 * Holds the tour backspin mean and spread for each listed club and derives each club's coefficient
 * of variation from them once, when the program starts.
 */
#include "analytics/spin_benchmarks.h"

namespace twk {

const std::map<std::string, SpinNorm> TOUR_SPIN_RPM_BY_CLUB = {
    {"Driver", {2686.0, 300.0}}, {"3 Wood", {3655.0, 400.0}}, {"5 Iron", {5361.0, 500.0}},
    {"6 Iron", {6231.0, 500.0}}, {"7 Iron", {7097.0, 500.0}}, {"8 Iron", {7998.0, 600.0}},
    {"9 Iron", {8647.0, 600.0}}, {"PW", {9304.0, 700.0}},
};

// Defined after the norms in the same file, so those are already built; Driver gives 300 / 2686,
// about 0.112.
const std::map<std::string, double> TOUR_SPIN_CV_BY_CLUB = [] {
    std::map<std::string, double> cv;
    for (const auto& [club, norm] : TOUR_SPIN_RPM_BY_CLUB)
        cv[club] = norm.sd_rpm / norm.mean_rpm;
    return cv;
}();

} // namespace twk
