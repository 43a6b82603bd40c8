// The sine/cosine pair of an orbit step alone: the correctly rounded pair
// (two_lane_sincos_rounded.h), newlib's two-lane pair it replaced
// (two_lane_sincos.h) and glibc's (or MinGW's) sin and cos four times, on
// the angles (theta, phi) the estimator really gives at power 8 on the
// bench points, limit 16.
//
// sincos_pair_timing [ROUNDS]      latency (each call waits for the one
//                                  before) and throughput (independent
//                                  calls), ns per pair, best of ROUNDS
//                                  interleaved rounds (default 30)
// sincos_pair_timing count VARIANT one pass of VARIANT (none, rounded,
//                                  newlib, system) at latency, for counting
//                                  instructions under callgrind: subtract
//                                  "none" and divide by the pairs printed
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_points.h"
#include "fractal_math.h"
#include "mandelbulb_orbit.h"
#include "two_lane_sincos.h"
#include "two_lane_sincos_rounded.h"

namespace {

std::vector<float> recordedAngles;  // theta, phi, theta, phi, ...

struct RecordingAngles : PortableMath {
    static StepSinesCosines stepSinesCosines(float theta, float phi)
    {
        recordedAngles.push_back(theta);
        recordedAngles.push_back(phi);
        return PortableMath::stepSinesCosines(theta, phi);
    }
};

void recordAngles()
{
    for (const Vector& p : benchPoints()) iterateMandelbulbOrbit<RecordingAngles>(p, 8.0, 16);
}

// Zero that the compiler cannot see: the next argument waits for the
// previous result without changing.
__m128d opaqueZero()
{
    __m128d zero = _mm_setzero_pd();
    __asm__("" : "+x"(zero));
    return zero;
}

enum class Variant { None, Rounded, Newlib, System };

inline void pairOf(Variant v, __m128d x, __m128d* s, __m128d* c)
{
    switch (v) {
    case Variant::Rounded:
        kx_sincos_rounded_pair(x, s, c);
        return;
    case Variant::Newlib:
        kx_sincos_pair(x, s, c);
        return;
    case Variant::System: {
        const double a = kx_lane0(x), b = kx_lane1(x);
        *s = _mm_set_pd(std::sin(b), std::sin(a));
        *c = _mm_set_pd(std::cos(b), std::cos(a));
        return;
    }
    case Variant::None:
        *s = x;
        *c = x;
        return;
    }
}

// Flattened, as in the estimator's step, where the pairs are inline.
template <Variant V>
__attribute__((flatten)) double run(bool dependent)
{
    const __m128d zero = opaqueZero();
    __m128d carry = _mm_setzero_pd();
    __m128d sum = _mm_setzero_pd();
    const std::size_t pairs = recordedAngles.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        __m128d x = kx_lanes_of_floats(recordedAngles[2 * i], recordedAngles[2 * i + 1]);
        if (dependent) x = _mm_or_pd(x, _mm_and_pd(carry, zero));
        __m128d s, c;
        pairOf(V, x, &s, &c);
        carry = _mm_add_pd(s, c);
        sum = _mm_add_pd(sum, carry);
    }
    return kx_lane0(sum) + kx_lane1(sum);
}

using Runner = double (*)(bool);

double nanosecondsPerPair(Runner runner, bool dependent, volatile double& sink)
{
    const auto start = std::chrono::steady_clock::now();
    sink = sink + runner(dependent);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / static_cast<double>(recordedAngles.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    recordAngles();
    const std::size_t pairs = recordedAngles.size() / 2;
    if (argc == 3 && std::strcmp(argv[1], "count") == 0) {
        Runner runner = nullptr;
        if (std::strcmp(argv[2], "none") == 0) runner = run<Variant::None>;
        if (std::strcmp(argv[2], "rounded") == 0) runner = run<Variant::Rounded>;
        if (std::strcmp(argv[2], "newlib") == 0) runner = run<Variant::Newlib>;
        if (std::strcmp(argv[2], "system") == 0) runner = run<Variant::System>;
        if (runner == nullptr) {
            std::fprintf(stderr, "sincos_pair_timing: no variant %s (none, rounded, newlib, system)\n", argv[2]);
            return 2;
        }
        std::printf("%zu pairs %g\n", pairs, runner(true));
        return 0;
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: sincos_pair_timing [ROUNDS] | sincos_pair_timing count VARIANT\n");
        return 2;
    }
    const int rounds = argc == 2 ? std::atoi(argv[1]) : 30;
    if (rounds <= 0) {
        std::fprintf(stderr, "sincos_pair_timing: ROUNDS must be a positive number, not %s\n", argv[1]);
        return 2;
    }
    const struct {
        const char* name;
        Runner runner;
    } variants[] = {
        {"rounded", run<Variant::Rounded>}, {"newlib", run<Variant::Newlib>}, {"system", run<Variant::System>}};
    double best[3][2];
    for (auto& b : best) b[0] = b[1] = 1e30;
    volatile double sink = 0.0;
    for (int r = 0; r < rounds; ++r) {
        for (int v = 0; v < 3; ++v) {
            for (int dependent = 0; dependent < 2; ++dependent) {
                best[v][dependent] =
                    std::fmin(best[v][dependent], nanosecondsPerPair(variants[v].runner, dependent, sink));
            }
        }
    }
    std::printf(
        "sine and cosine of two angles (theta, phi of power 8, limit 16, %zu pairs), ns per pair, best of %d rounds:\n",
        pairs, rounds);
    for (int v = 0; v < 3; ++v) {
        std::printf("%-8s latency %6.2f  throughput %6.2f\n", variants[v].name, best[v][1], best[v][0]);
    }
    std::printf("rounded / newlib: latency %.3f, throughput %.3f\n", best[0][1] / best[1][1], best[0][0] / best[1][0]);
    return 0;
}
