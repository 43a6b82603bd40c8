// kxhost's own statement of what the node must hand back for a sample, to
// compare a plug-in against. Only the estimator is shared with the plug-in;
// the input rules are written out here again on purpose.
#pragma once

#include <cmath>
#include <cstdint>

#include "mandelbulb_distance.h"
#include "node_contract.h"
#include "stand_in_host.h"

inline int32_t referenceIterationLimit(bool connected, double value)
{
    if (!connected) return 3;
    if (std::isnan(value) || value < 0.0) return 1;
    const double rounded = std::floor(value + 0.5);
    if (rounded > 16.0) return 16;
    if (rounded < 1.0) return 1;
    return static_cast<int32_t>(rounded);
}

inline double referencePower(bool connected, double value)
{
    if (!connected) return 8.0;
    if (std::isnan(value) || value < 2.0) return 2.0;
    if (value > 64.0) return 64.0;
    return value;
}

inline double referenceDistance(const HostSample& sample, bool powerConnected, bool iterationsConnected)
{
    const Vector point{sample.position[0], sample.position[1], sample.position[2]};
    const double d = mandelbulbDistance(point, referencePower(powerConnected, sample.power),
                                        referenceIterationLimit(iterationsConnected, sample.iterations));
    return std::isfinite(d) ? d : node_contract::kNonFiniteDistance;
}
