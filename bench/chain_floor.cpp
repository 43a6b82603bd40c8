/*
 * Measures the part of the estimator in which each operation waits for the one before.
 * recordOffPathValues runs the real orbit with RecordingMath, which stores one value per step
 * through a thread-local pointer, and then checks a replay of each call against
 * mandelbulbDistance. replayCriticalPath repeats that replay, feeding each result into the next
 * call. Steps of all calls lie in one flat array, so both walks must advance by stepsPerCall in
 * the order of the calls.
 */
#include "chain_floor.h"

#include <cstdlib>
#include <cstring>

#include "fractal_math.h"
#include "mandelbulb_orbit.h"

namespace {

// Where RecordingMath writes; one recording at a time per thread.
thread_local RecordedOffPathValues* recording = nullptr;

// The plug-in's functions, noting the off-path values of each step.
struct RecordingMath : PortableMath {
    // Hides the base function by name, not by virtual dispatch, so it takes effect only where the
    // math type is named as RecordingMath. The pointer must be set before the orbit runs.
    static void stepPowers(float r2, float h, float r, double n, double& r2ToH, double& rToN)
    {
        PortableMath::stepPowers(r2, h, r, n, r2ToH, rToN);
        recording->steps.push_back({static_cast<float>(rToN)});
    }
};

// Zero, but the compiler cannot know it: or-ing a value masked by it into
// an argument makes that argument wait for the value without changing it.
__m128d opaqueZero()
{
    __m128d zero = _mm_setzero_pd();
    // The template is empty and emits no instruction, but the read-write operand tells the
    // compiler that the register may have changed, so it cannot fold the zero.
    __asm__("" : "+x"(zero));
    return zero;
}

// Works on bits: previous AND zero is all zero bits, and OR leaves the argument as it was.
// Multiplying by zero instead would turn an infinite or NaN previous into NaN.
double dependOn(double argument, double previous, __m128d zero)
{
    return _mm_cvtsd_f64(_mm_or_pd(_mm_set_sd(argument), _mm_and_pd(_mm_set_sd(previous), zero)));
}

uint64_t bitsOf(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Repeats one orbit from its recorded steps, steps pointing at the first entry of this call. With
// a stepCount of 0 the loop is skipped and the estimate rests on the starting point's own r2.
double replayOne(const BenchCall& call, const RecordedOffPathValues::Step* steps, int32_t stepCount, float dr,
                 double previous, __m128d zero)
{
    // Making x wait is enough: the first square root needs it, and everything later follows from
    // that root.
    const double px = dependOn(call.point.x, previous, zero);
    const double py = call.point.y;
    const double pz = call.point.z;
    const double n = call.power;
    double zx = px, zy = py, zz = pz;
    // The grouping of the sum and the rounding to float decide the last bits, so they have to
    // match the estimator or the check in recordOffPathValues aborts.
    float r2 = static_cast<float>((px * px + py * py) + pz * pz);
    for (int32_t s = 0; s < stepCount; ++s) {
        const float r = static_cast<float>(PortableMath::sqrt((zx * zx + zy * zy) + zz * zz));
        double polar, azimuth;
        PortableMath::stepAngles(zx, zy, zz, r, polar, azimuth);
        const float theta = static_cast<float>(polar * n);
        const float phi = static_cast<float>(azimuth * n);
        const float rn = steps[s].rn;
        const StepSinesCosines sc = PortableMath::stepSinesCosines(theta, phi);
        const double sr = sc.sinTheta * rn;
        zx = sc.sinPhi * sr + px;
        zy = sc.cosTheta * rn + py;
        zz = sc.cosPhi * sr + pz;
        r2 = static_cast<float>((zx * zx + zy * zy) + zz * zz);
    }
    return estimateDistanceFromOrbit(MandelbulbOrbitEnd{r2, dr, stepCount});
}

}  // namespace

RecordedOffPathValues recordOffPathValues(const std::vector<BenchCall>& calls)
{
    RecordedOffPathValues recorded;
    recorded.calls = calls;
    recording = &recorded;
    for (const BenchCall& call : calls) {
        const MandelbulbOrbitEnd end = iterateMandelbulbOrbit<RecordingMath>(call.point, call.power, call.limit);
        recorded.stepsPerCall.push_back(end.steps);
        recorded.finalDr.push_back(end.dr);
    }
    // The pointer refers to a local object and must not outlive this function.
    recording = nullptr;

    // The replay must compute what the estimator computes, or it measures
    // something else.
    const RecordedOffPathValues::Step* steps = recorded.steps.data();
    const __m128d zero = opaqueZero();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const double replayed = replayOne(calls[i], steps, recorded.stepsPerCall[i], recorded.finalDr[i], 0.0, zero);
        steps += recorded.stepsPerCall[i];
        // Bits are compared rather than values, so 0.0 and -0.0 differ and identical NaNs agree.
        if (bitsOf(replayed) != bitsOf(mandelbulbDistance(calls[i].point, calls[i].power, calls[i].limit))) {
            std::abort();
        }
    }
    return recorded;
}

double replayCriticalPath(const RecordedOffPathValues& recorded)
{
    const RecordedOffPathValues::Step* steps = recorded.steps.data();
    const __m128d zero = opaqueZero();
    double previous = 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < recorded.calls.size(); ++i) {
        previous = replayOne(recorded.calls[i], steps, recorded.stepsPerCall[i], recorded.finalDr[i], previous, zero);
        steps += recorded.stepsPerCall[i];
        sum += previous;
    }
    return sum;
}
