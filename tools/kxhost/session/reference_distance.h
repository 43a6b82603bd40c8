// kxhost's own statement of what the node must hand back for a sample, to
// compare a plug-in against. Only the estimator is shared with the plug-in;
// the input rules are written out here again on purpose, on the contract's
// numbers (the defaults and the ranges of N and Iterations).
#pragma once

#include <cmath>
#include <cstdint>

#include "mandelbulb_distance.h"
#include "node_contract.h"
#include "stand_in_host.h"

inline int32_t referenceIterationLimit(bool connected, double value)
{
    using namespace node_contract;
    if (!connected) return kDefaultIterationLimit;
    if (std::isnan(value) || value < 0.0) return kLowestIterationLimit;
    const double rounded = std::floor(value + 0.5);
    if (rounded > kHighestIterationLimit) return kHighestIterationLimit;
    if (rounded < kLowestIterationLimit) return kLowestIterationLimit;
    return static_cast<int32_t>(rounded);
}

inline double referencePower(bool connected, double value)
{
    using namespace node_contract;
    if (!connected) return kDefaultPower;
    if (std::isnan(value) || value < kLowestPower) return kLowestPower;
    if (value > kHighestPower) return kHighestPower;
    return value;
}

inline double referenceDistance(const HostSample& sample, bool powerConnected, bool iterationsConnected)
{
    const Vector point{sample.position[0], sample.position[1], sample.position[2]};
    const double d = mandelbulbDistance(point, referencePower(powerConnected, sample.power),
                                        referenceIterationLimit(iterationsConnected, sample.iterations));
    return std::isfinite(d) ? d : node_contract::kNonFiniteDistance;
}
