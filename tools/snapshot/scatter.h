#pragma once

#include <cmath>

namespace twk::snapshot {

// Deterministic scatter in [-1, 1], bunched towards 0 like a golfer's misses: the mean of two
// hashed values, so neighbouring shots are unrelated and no pattern shows in the plots.
inline double hashed(int seed, int salt) {
    const double x = std::sin(seed * 12.9898 + salt * 78.233) * 43758.5453;
    return 2.0 * (x - std::floor(x)) - 1.0;
}
inline double wobble(int seed, int salt) {
    return 0.5 * (hashed(seed, salt) + hashed(seed + 7919, salt + 31));
}

} // namespace twk::snapshot
