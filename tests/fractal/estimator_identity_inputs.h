// The identity test's inputs: a fixed set of 12800 (point, power, limit)
// from all of the estimator's regimes, in blocks of 100, and the bits a
// result counts with. Shared by the block hashes and the table of rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mandelbulb_distance.h"
#include "seeded_random.h"

namespace estimator_identity {

struct Input {
    Vector point;
    double power;
    int32_t limit;
};

inline constexpr int kBlocks = 128;
inline constexpr int kBlockSize = 100;

// Deterministic inputs: the same on every platform (integer arithmetic
// and exactly representable scalings only).
inline std::vector<Input> identityInputs()
{
    std::vector<Input> inputs;
    SeededRandom random(kEstimatorIdentitySeed);
    auto next = [&random] { return random.next(); };
    auto unit = [&random] { return random.unit() * 2.0 - 1.0; };
    const double powers[] = {2.0, 3.0, 4.0, 5.5, 7.0, 8.0, 8.3, 9.0, 12.0, 16.0, 23.75, 32.0, 48.0, 64.0};
    for (int i = 0; i < kBlocks * kBlockSize; ++i) {
        Input in;
        switch (i % 8) {
        case 0:
        case 1:
        case 2:  // near the surface, where renders spend their time
            in.point = {1.3 * unit(), 1.3 * unit(), 1.3 * unit()};
            break;
        case 3:  // outside, up to well beyond the bailout radius
            in.point = {20.0 * unit(), 20.0 * unit(), 20.0 * unit()};
            break;
        case 4:  // on and near the polar axis
            in.point = {1e-4 * unit() * (i % 3), 1.5 * unit(), 1e-4 * unit() * (i % 5)};
            break;
        case 5:  // near the origin
            in.point = {1e-6 * unit(), 1e-6 * unit(), 1e-6 * unit()};
            break;
        case 6:  // in the coordinate planes
            in.point = {(i % 3 == 0) ? 0.0 : unit(), (i % 3 == 1) ? 0.0 : unit(), (i % 3 == 2) ? 0.0 : unit()};
            break;
        default:  // anywhere in the unit cube
            in.point = {unit(), unit(), unit()};
            break;
        }
        in.power = (i % 5 == 0) ? 2.0 + 62.0 * (0.5 + 0.5 * unit()) : powers[next() % 14];
        in.limit = static_cast<int32_t>(next() % 19) - 1;  // -1 to 17
        inputs.push_back(in);
    }
    return inputs;
}

// The bits of a result, with every not-a-number as one pattern: which NaN
// an operation on two NaNs passes on depends on the order the compiler puts
// the operands in, and no caller can tell them apart (the node hands 10000
// for all of them). Every other value, zeros' signs included, counts to
// the last bit.
inline uint64_t bitsOf(double value)
{
    if (std::isnan(value)) {
        return 0x7ff8000000000000ull;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// FNV-1a over the bits of one block's results, eight bytes each, lowest
// first.
inline uint64_t hashOfBlock(const uint64_t* bits, int count)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int k = 0; k < count; ++k) {
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (bits[k] >> (8 * byte)) & 0xff;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

}  // namespace estimator_identity
