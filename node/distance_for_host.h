// The value the host receives for an estimate.
#pragma once

#include <cmath>

// Handed over where the estimate is not a finite number, so that a network
// always sees a number: far larger than any distance in a scene, it reads
// as "nothing here" to a ray marcher.
constexpr double kNonFiniteDistance = 10000.0;

// Not a number and both infinities become 10000; every finite estimate
// (negative, zero and subnormal included) passes unchanged.
inline double distanceForHost(double estimate)
{
    return std::isfinite(estimate) ? estimate : kNonFiniteDistance;
}
