// The floor the math library sets under the estimator: the very library
// calls that the estimator makes for a set of points (same functions, same
// arguments, same order), replayed without its own arithmetic.
#pragma once

#include <cstdint>
#include <vector>

#include "vector.h"

struct RecordedLibraryCalls {
    struct Arguments {
        double a;
        double b;  // the second argument of pow and atan2
    };
    // Per step: sqrt, atan2, acos, pow, pow, sincos, sincos (each pair as
    // two entries); per point after its steps: log, sqrt.
    std::vector<Arguments> arguments;
    std::vector<int32_t> stepsPerPoint;
};

// Runs the estimator over the points and records the arguments of every
// library call it makes.
RecordedLibraryCalls recordLibraryCalls(const std::vector<Vector>& points, double power, int32_t limit);

// Makes the recorded calls and nothing else. The calls do not wait on each
// other's results, so the processor may overlap them more than the
// estimator's data flow allows: a true floor. Returns a checksum.
double replayLibraryCalls(const RecordedLibraryCalls& calls);
