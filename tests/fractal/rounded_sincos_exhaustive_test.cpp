// The slow proof: the correctly rounded two-lane sine and cosine on every
// single-precision angle they cover (|x| < 1024, both signs: 2^31.1
// arguments), against sinq and cosq of libquadmath (113 bits), on several
// threads. Minutes: registered with CTest only when configured with
// -DKX_SLOW_TESTS=ON; run by hand as
//   build/native/tests/fractal/rounded_sincos_exhaustive_tests
// It also measures the fast path's largest error (which the rounding test's
// bound must exceed), how often the slow path runs, whether the slow
// path's own pair ever lies within its error of a rounding boundary, and
// prints the arguments whose results lie closest to one (the hard cases
// the in-CI table is made from).
#include <gtest/gtest.h>

#include <quadmath.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bit_patterns.h"
#include "two_lane_sincos_rounded.h"

namespace {

constexpr uint32_t kFirstUncovered = 0x44800000u;  // 1024.0f
constexpr int kHardCasesKept = 24;

struct HardCase {
    double closeness;  // distance of the exact value from a rounding boundary, in ulps of the result
    float x;
    bool cosine;
};

struct Tally {
    uint64_t arguments = 0;
    uint64_t wrong = 0;
    uint64_t slow = 0;           // results whose fast-path rounding test failed
    uint64_t slowUndecided = 0;  // results whose slow pair lies within 2^-95 of a boundary
    uint64_t referenceUndecided = 0;
    double largestFastError = 0.0;  // relative
    float largestFastErrorAt = 0.0f;
    std::string example;
    std::vector<HardCase> hardest;
};

// The distance of q from the nearest midpoint between doubles, in ulps of
// the double nearest to q.
double closenessToBoundary(__float128 q)
{
    const double d = static_cast<double>(q);
    const double ulp = std::nextafter(std::fabs(d), INFINITY) - std::fabs(d);
    const __float128 offset = (q - static_cast<__float128>(d)) / ulp;  // in [-1/2, 1/2]
    return 0.5 - static_cast<double>(fabsq(offset));
}

bool slowPairDecided(const KxDoubleDouble& v)
{
    return v.hi + v.lo * (1.0 + 0x1p-40) == v.hi;
}

void keepHard(std::vector<HardCase>& hardest, const HardCase& c)
{
    if (static_cast<int>(hardest.size()) == kHardCasesKept && c.closeness >= hardest.back().closeness) return;
    hardest.push_back(c);
    std::sort(hardest.begin(), hardest.end(),
              [](const HardCase& a, const HardCase& b) { return a.closeness < b.closeness; });
    if (static_cast<int>(hardest.size()) > kHardCasesKept) hardest.pop_back();
}

void checkOne(float x, __float128 qs, __float128 qc, double sine, double cosine, const KxSinCosFast& fast, int lane,
              Tally& tally)
{
    const double expectedSine = x == 0.0f ? static_cast<double>(x) : static_cast<double>(qs);
    const double expectedCosine = static_cast<double>(qc);
    if (bitsOf(sine) != bitsOf(expectedSine) || bitsOf(cosine) != bitsOf(expectedCosine)) {
        if (tally.wrong++ == 0) {
            char text[200];
            std::snprintf(text, sizeof text, "x %a: sin %a, correctly rounded %a; cos %a, correctly rounded %a",
                          static_cast<double>(x), sine, expectedSine, cosine, expectedCosine);
            tally.example = text;
        }
    }
    double parts[4][2];
    _mm_storeu_pd(parts[0], fast.sin_hi);
    _mm_storeu_pd(parts[1], fast.sin_lo);
    _mm_storeu_pd(parts[2], fast.cos_hi);
    _mm_storeu_pd(parts[3], fast.cos_lo);
    const __float128 values[2] = {qs, qc};
    for (int f = 0; f < 2; ++f) {
        const double hi = parts[2 * f][lane], lo = parts[2 * f + 1][lane];
        if (values[f] != 0) {
            const double error = static_cast<double>(
                fabsq((static_cast<__float128>(hi) + static_cast<__float128>(lo) - values[f]) / values[f]));
            if (error > tally.largestFastError) {
                tally.largestFastError = error;
                tally.largestFastErrorAt = x;
            }
        }
        if (hi + lo * KX_SINCOS_ROUNDING_TEST != hi) {
            ++tally.slow;
            KxDoubleDouble s, c;
            kx_rounded_sincos_slow(x, &s, &c);
            if (!slowPairDecided(f == 0 ? s : c)) ++tally.slowUndecided;
        }
    }
}

void sweep(uint32_t first, uint32_t last, Tally& tally)
{
    for (uint32_t bits = first; bits < last; ++bits) {
        const float x = floatFromBits(bits);
        __float128 qs, qc;
        sincosq(static_cast<__float128>(x), &qs, &qc);
        // Lane 0 takes x, lane 1 -x: every sign, and lanes that differ.
        __m128d sines, cosines;
        const __m128d arguments = _mm_set_pd(-static_cast<double>(x), x);
        kx_sincos_rounded_pair(arguments, &sines, &cosines);
        const KxSinCosFast fast = kx_rounded_sincos_fast(arguments);
        checkOne(x, qs, qc, kx_lane0(sines), kx_lane0(cosines), fast, 0, tally);
        checkOne(-x, -qs, qc, kx_lane1(sines), kx_lane1(cosines), fast, 1, tally);
        tally.arguments += 2;
        if (x != 0.0f) {
            const double sineCloseness = closenessToBoundary(qs), cosineCloseness = closenessToBoundary(qc);
            // sinq and cosq are good to about 2^-111, 2^-58 of an ulp of a
            // double; nearer a boundary than 2^-52 ulp the reference itself
            // would not decide.
            if (sineCloseness < 0x1p-52 || cosineCloseness < 0x1p-52) ++tally.referenceUndecided;
            keepHard(tally.hardest, {sineCloseness, x, false});
            keepHard(tally.hardest, {cosineCloseness, x, true});
        }
    }
}

TEST(RoundedSinCos, EverySinglePrecisionAngleBelow1024IsCorrectlyRounded)
{
    const auto start = std::chrono::steady_clock::now();
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    // Interleaved blocks, so that every thread gets small and large angles.
    constexpr uint32_t kBlock = 1u << 16;
    const uint32_t blocks = (kFirstUncovered + kBlock - 1) / kBlock;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    std::atomic<uint32_t> done{0};
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([=, &tallies, &done] {
            for (uint32_t b = t; b < blocks; b += threads) {
                sweep(b * kBlock, std::min(kFirstUncovered, (b + 1) * kBlock), tallies[t]);
                const uint32_t finished = ++done;
                if (finished % (blocks / 10) == 0) {
                    std::fprintf(stderr, "%u%% of the arguments checked\n", 100 * finished / blocks);
                }
            }
        });
    }
    Tally total;
    for (unsigned t = 0; t < threads; ++t) {
        workers[t].join();
        const Tally& part = tallies[t];
        total.arguments += part.arguments;
        total.wrong += part.wrong;
        total.slow += part.slow;
        total.slowUndecided += part.slowUndecided;
        total.referenceUndecided += part.referenceUndecided;
        if (part.largestFastError > total.largestFastError) {
            total.largestFastError = part.largestFastError;
            total.largestFastErrorAt = part.largestFastErrorAt;
        }
        if (total.example.empty()) total.example = part.example;
        for (const HardCase& c : part.hardest) keepHard(total.hardest, c);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu arguments (sine and cosine each) on %u threads in %.0f s: %llu not correctly rounded\n",
                static_cast<unsigned long long>(total.arguments), threads, seconds,
                static_cast<unsigned long long>(total.wrong));
    std::printf("fast path: largest error 2^%.2f of the result (at x = %a); slow path for %llu of %llu results "
                "(1 in %.0f)\n",
                std::log2(total.largestFastError), static_cast<double>(total.largestFastErrorAt),
                static_cast<unsigned long long>(total.slow), static_cast<unsigned long long>(2 * total.arguments),
                2.0 * static_cast<double>(total.arguments) / static_cast<double>(std::max<uint64_t>(total.slow, 1)));
    std::printf("slow path undecided at 2^-95: %llu; reference undecided: %llu\n",
                static_cast<unsigned long long>(total.slowUndecided),
                static_cast<unsigned long long>(total.referenceUndecided));
    std::printf("hardest arguments (distance from a rounding boundary in ulps):\n");
    for (const HardCase& c : total.hardest) {
        std::printf("%a # %s, 2^%.2f ulp\n", static_cast<double>(c.x), c.cosine ? "cos" : "sin",
                    std::log2(c.closeness));
    }
    EXPECT_EQ(total.wrong, 0u) << total.example;
    EXPECT_LT(total.largestFastError, 0x1p-67) << "the rounding test's bound no longer covers the fast path";
    EXPECT_EQ(total.referenceUndecided, 0u);
}

}  // namespace
