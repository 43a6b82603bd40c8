// The dependency-chain floor of the estimator: the time of its critical
// path alone (square root, division, acos and atan2 as the estimator's step
// computes them, theta and phi, the sine/cosine pair, the new orbit point,
// and at the end the logarithm), with the values off that path (both powers,
// the running derivative) recorded from a real run and read back, and every
// call waiting for the one before. The arc tangent is computed live: it
// starts from the orbit point as the arc cosine does, and its chain is
// nearly as long, so that a floor without it would flatter the estimator's
// ratio. No estimator whose steps wait on each other can be faster than
// this, on the same functions.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_points.h"

struct RecordedOffPathValues {
    struct Step {
        float rn;
    };
    std::vector<BenchCall> calls;
    std::vector<Step> steps;  // every call's steps, one after the other
    std::vector<int32_t> stepsPerCall;
    std::vector<float> finalDr;
};

// Runs the estimator's orbit on every call and records what the replay
// reads. Aborts if the replay would not give the estimator's bits.
RecordedOffPathValues recordOffPathValues(const std::vector<BenchCall>& calls);

// The critical path of every call, each waiting for the one before.
// Returns the sum of the estimates (the estimator's own bits).
double replayCriticalPath(const RecordedOffPathValues& recorded);
