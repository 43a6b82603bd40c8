// The one seeded generator of the tests, the benchmarks and kxhost's checks:
// xorshift64 (shifts 13, 7, 17), the same sequence on every platform, so a
// failure names a case that anyone can reproduce. The identity test's
// inputs, and with them its expected hashes, follow from this sequence:
// changing it is changing that file.
#pragma once

#include <cmath>
#include <cstdint>

struct SeededRandom {
    uint64_t state;

    explicit SeededRandom(uint64_t seed) : state(seed) {}

    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    // In [0, 1), from the top 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // In [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // In [lo, hi) on a logarithmic scale: spread evenly over the binades.
    double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
};

// The seeds, one per reader, so that a failure anywhere names a sequence
// anyone can replay. Changing one changes which cases its reader draws
// (the identity test's changes its expected hashes).
constexpr uint64_t kPortableMathSeed = 0x243F6A8885A308D3ull;      // portable math against glibc
constexpr uint64_t kPairedMathSeed = 0x5DEECE66Dull;               // two-lane functions against scalar
constexpr uint64_t kEstimatorIdentitySeed = 0xC0FFEE123456789ull;  // the identity test's inputs
constexpr uint64_t kBenchPointsSeed = 0x9E3779B97F4A7C15ull;       // the benchmarks' fixed points
// kxhost's random sweep: one sequence per connection state, from this seed on.
constexpr uint64_t kRandomSweepSeed = 0x5eed0000u;
