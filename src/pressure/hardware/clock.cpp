/*
 * Reads the steady clock as fractional seconds since its epoch.
 */
#include "pressure/hardware/clock.h"

namespace twk {

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace twk
