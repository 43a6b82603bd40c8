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
