#include "library_floor.h"

#include <cstdlib>

#include "branch_free_acos_atan2_pair.h"
#include "fractal_math.h"
#include "mandelbulb_orbit.h"
#include "two_lane_pow.h"
#include "two_lane_sincos.h"

namespace {

enum class Function { Pow, Sqrt, Acos, Atan2, Sincos, Log };

struct Recording {
    std::vector<RecordedLibraryCalls::Arguments>* arguments;
    std::vector<Function> functions;
};

// Where RecordingMath writes; one recording at a time per thread.
thread_local Recording* recording = nullptr;

void note(Function function, double a, double b = 0.0)
{
    recording->arguments->push_back({a, b});
    recording->functions.push_back(function);
}

// The estimator's own functions, noting each call on the way: running the
// real orbit with it gives exactly the arguments the estimator uses. A
// pair counts as two calls of its function.
struct RecordingMath {
    static double sqrt(double value)
    {
        note(Function::Sqrt, value);
        return PortableMath::sqrt(value);
    }
    static void stepAngles(double zx, double zy, double zz, float r, double& polar, double& azimuth)
    {
        note(Function::Atan2, zx, zz);
        note(Function::Acos, zy / r);
        PortableMath::stepAngles(zx, zy, zz, r, polar, azimuth);
    }
    static void stepPowers(float r2, float h, float r, double n, double& r2ToH, double& rToN)
    {
        note(Function::Pow, r2, h);
        note(Function::Pow, r, n);
        PortableMath::stepPowers(r2, h, r, n, r2ToH, rToN);
    }
    static StepSinesCosines stepSinesCosines(float theta, float phi)
    {
        note(Function::Sincos, theta);
        note(Function::Sincos, phi);
        return PortableMath::stepSinesCosines(theta, phi);
    }
    static double log(double value)
    {
        note(Function::Log, value);
        return PortableMath::log(value);
    }
};

constexpr int kCallsPerStep = 7;
const Function kStep[kCallsPerStep] = {Function::Sqrt, Function::Atan2,  Function::Acos,  Function::Pow,
                                       Function::Pow,  Function::Sincos, Function::Sincos};

double sumOfLanes(__m128d v)
{
    return kx_lane0(v) + kx_lane1(v);
}

// The two-lane pow and sine/cosine replayed as calls, one a step's pair of
// arguments, so that the floor keeps counting a call for each as it
// always has; the arcs' pair is inline, as in the estimator.
__attribute__((noinline)) __m128d powPairCall(__m128d bases, __m128d exponents)
{
    return kx_pow_pair(bases, exponents);
}

__attribute__((noinline)) void sincosPairCall(__m128d angles, __m128d* sines, __m128d* cosines)
{
    kx_sincos_pair(angles, sines, cosines);
}

}  // namespace

RecordedLibraryCalls recordLibraryCalls(const std::vector<Vector>& points, double power, int32_t limit)
{
    RecordedLibraryCalls calls;
    Recording record{&calls.arguments, {}};
    recording = &record;
    for (const Vector& p : points) {
        const MandelbulbOrbitEnd end = iterateMandelbulbOrbit<RecordingMath>(p, power, limit);
        estimateDistanceFromOrbit<RecordingMath>(end);
        calls.stepsPerPoint.push_back(end.steps);
    }
    recording = nullptr;

    // The replay relies on this order; an estimator that calls differently
    // must be met by a different replay, not measured against a wrong one.
    std::size_t i = 0;
    for (int32_t steps : calls.stepsPerPoint) {
        for (int32_t s = 0; s < steps; ++s)
            for (Function f : kStep)
                if (record.functions[i++] != f) std::abort();
        // log and sqrt of the same r2, in either order: they replay the same.
        for (int k = 0; k < 2; ++k) {
            const Function got = record.functions[i++];
            if (got != Function::Log && got != Function::Sqrt) std::abort();
        }
    }
    return calls;
}

double replayLibraryCalls(const RecordedLibraryCalls& calls)
{
    double sum = 0.0;
    const RecordedLibraryCalls::Arguments* a = calls.arguments.data();
    __m128d sines, cosines;
    for (int32_t steps : calls.stepsPerPoint) {
        for (int32_t s = 0; s < steps; ++s, a += kCallsPerStep) {
            sum += PortableMath::sqrt(a[0].a);
            // The quotient as recorded, over 1: exactly itself.
            double polar, azimuth;
            kx_acos_atan2_pair(a[2].a, 1.0, a[1].a, a[1].b, &polar, &azimuth);
            sum += polar + azimuth;
            sum += sumOfLanes(powPairCall(_mm_set_pd(a[4].a, a[3].a), _mm_set_pd(a[4].b, a[3].b)));
            sincosPairCall(_mm_set_pd(a[6].a, a[5].a), &sines, &cosines);
            sum += sumOfLanes(sines) + sumOfLanes(cosines);
        }
        sum += PortableMath::log(a[0].a);
        sum += PortableMath::sqrt(a[1].a);
        a += 2;
    }
    return sum;
}
