// The slow sweep: the pow pair against the scalar pow on every
// non-negative single-precision base (the estimator's bases are single
// precision), for a few exponents the estimator uses, two bases a call, on
// several threads. Minutes, not seconds: a test of its own, registered with
// CTest only when configured with -DKX_SLOW_TESTS=ON.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bit_patterns.h"
#include "portable_math.h"
#include "two_lane_pow.h"

namespace {

constexpr uint32_t kBaseCount = 0x80000000u;  // every bit pattern with the sign clear, NaNs included

// Checks bases [first, last): lane 0 takes the base, lane 1 the base from
// the other end of the range, so the lanes never see the same argument.
// Returns the number of mismatches; keeps the first one.
uint64_t sweepRange(double exponent, uint32_t first, uint32_t last, std::string& example)
{
    uint64_t mismatches = 0;
    const __m128d exponents = _mm_set1_pd(exponent);
    for (uint32_t i = first; i < last; ++i) {
        const double base0 = floatFromBits(i);
        const double base1 = floatFromBits(kBaseCount - 1 - i);
        double lanes[2];
        _mm_storeu_pd(lanes, kx_pow_pair(_mm_set_pd(base1, base0), exponents));
        const double bases[2] = {base0, base1};
        for (int lane = 0; lane < 2; ++lane) {
            const double scalar = kx_newlib_pow(bases[lane], exponent);
            if (bitsOf(lanes[lane]) != bitsOf(scalar)) {
                if (mismatches++ == 0) {
                    char text[160];
                    std::snprintf(text, sizeof text, "pow(%a, %a), lane %d: lane %a, scalar %a", bases[lane], exponent,
                                  lane, lanes[lane], scalar);
                    example = text;
                }
            }
        }
    }
    return mismatches;
}

class EveryFloatBase : public testing::TestWithParam<double> {};

TEST_P(EveryFloatBase, EveryLaneHasTheScalarBits)
{
    const double exponent = GetParam();
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    // Lane 1 covers the upper half of the range, lane 0 the lower.
    const uint32_t half = kBaseCount / 2;
    std::vector<std::thread> workers;
    std::vector<uint64_t> counts(threads, 0);
    std::vector<std::string> examples(threads);
    for (unsigned t = 0; t < threads; ++t) {
        const uint32_t first = static_cast<uint32_t>(uint64_t{half} * t / threads);
        const uint32_t last = static_cast<uint32_t>(uint64_t{half} * (t + 1) / threads);
        workers.emplace_back([=, &counts, &examples] { counts[t] = sweepRange(exponent, first, last, examples[t]); });
    }
    uint64_t total = 0;
    std::string example;
    for (unsigned t = 0; t < threads; ++t) {
        workers[t].join();
        total += counts[t];
        if (example.empty()) example = examples[t];
    }
    EXPECT_EQ(total, 0u) << example;
}

// Half powers and powers: 4 and 8 (power 8), 16, 32 and 64 (the top of
// the range), and fractional ones.
INSTANTIATE_TEST_SUITE_P(Exponents, EveryFloatBase,
                         testing::Values(4.0, 8.0, 16.0, 32.0, 64.0, 4.150000095367432, 8.3, 23.75));

}  // namespace
