#include "analytics/decimal_round.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace twk {

double round_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // printf rounds the exact binary value correctly, which a scaled nearbyint cannot do.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::strtod(buffer, nullptr);
}

} // namespace twk
