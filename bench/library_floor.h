// The floor the math library sets under the estimator: the very library
// calls that the estimator makes for a set of points (same functions, same
// arguments, same number of steps), replayed without its own arithmetic.
#pragma once

#include <cstdint>
#include <vector>

#include "mandelbulb_distance.h"

// The arguments of one step's calls, in the estimator's order.
struct StepCallArguments {
    double powBase, powExponent;  // pow(r2, h)
    double sqrtArgument;          // sqrt of the squared length
    double acosArgument;          // acos(zy / r)
    double powR, powN;            // pow(r, n)
    double atan2Y, atan2X;        // atan2(zx, zz)
    double theta, phi;            // sine and cosine of each (one sincos)
};

struct PointCallArguments {
    std::vector<StepCallArguments> steps;
    double finalR2;  // log and sqrt of it
};

// Records what the estimator would call for each point.
std::vector<PointCallArguments> recordLibraryCalls(const std::vector<Vector>& points, double power, int32_t limit);

// Makes the recorded calls and nothing else. The calls do not wait on each
// other's results, so the processor may overlap them more than the
// estimator's data flow allows: a true floor. Returns a checksum.
double replayLibraryCalls(const std::vector<PointCallArguments>& calls);
