// How the scalar inputs become the estimator's power and iteration limit.
#pragma once

#include <cstdint>

constexpr int32_t kDefaultIterationLimit = 3;  // "Iterations" not connected
constexpr int32_t kMinIterationLimit = 1;
constexpr int32_t kMaxIterationLimit = 16;

constexpr double kDefaultPower = 8.0;  // "N" not connected
constexpr double kMinPower = 2.0;
constexpr double kMaxPower = 64.0;

// Rounds halves upward and holds the result in [1, 16]. The bounds are
// applied while the value is still a double, so 1e12, infinity and not a
// number never reach the integer conversion (which would be undefined).
inline int32_t iterationLimitFromInput(double value)
{
    if (!(value >= 0.0)) {  // negative, or not a number
        return kMinIterationLimit;
    }
    const double rounded = value + 0.5;
    if (rounded >= static_cast<double>(kMaxIterationLimit)) {
        return kMaxIterationLimit;
    }
    const int32_t limit = static_cast<int32_t>(rounded);  // in [0, 16): defined
    return limit < kMinIterationLimit ? kMinIterationLimit : limit;
}

// Holds the power in [2, 64], both bounds inclusive; fractional powers pass.
inline double powerFromInput(double value)
{
    if (!(value >= kMinPower)) {  // below range, or not a number
        return kMinPower;
    }
    return value > kMaxPower ? kMaxPower : value;
}
