// The two-lane and the branch-free functions against the scalar ones they
// stand for: each lane's result has exactly the bits of the scalar function
// on that lane's argument, on the ranges the estimator feeds them and on
// edge cases that take every path of the scalar code and every fallback.
// The two lanes get different arguments, so a lane mixed up with the other
// shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bit_patterns.h"
#include "branch_free_acos.h"
#include "branch_free_acos_atan2_pair.h"
#include "branch_free_atan2.h"
#include "lane_constants.h"
#include "node_contract.h"
#include "portable_math.h"
#include "seeded_random.h"
#include "two_lane_pow.h"
#include "two_lane_sincos.h"

namespace {

using node_contract::kInf;
using node_contract::kNaN;
constexpr double kPi = 3.14159265358979323846;
constexpr int kRandomPairs = 1000000;  // two arguments each

struct Random : SeededRandom {
    Random() : SeededRandom(kPairedMathSeed) {}
    double sign() { return (next() & 1) ? -1.0 : 1.0; }
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
};

// Counts the lanes whose bits differ from the scalar function's and keeps
// the first few, so that a failure names its arguments.
class Mismatches {
public:
    void check(const char* what, const std::string& arguments, double lane, double scalar)
    {
        if (bitsOf(lane) == bitsOf(scalar)) return;
        if (count_++ < 5) {
            char text[160];
            std::snprintf(text, sizeof text, "%s(%s): lane %a, scalar %a\n", what, arguments.c_str(), lane, scalar);
            examples_ += text;
        }
    }
    int count() const { return count_; }
    const std::string& examples() const { return examples_; }

private:
    int count_ = 0;
    std::string examples_;
};

std::string hex(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

void checkSinCosPair(double a, double b, Mismatches& mismatches)
{
    __m128d sines, cosines;
    kx_sincos_pair(_mm_set_pd(b, a), &sines, &cosines);
    double lanes[2][2];
    _mm_storeu_pd(lanes[0], sines);
    _mm_storeu_pd(lanes[1], cosines);
    const double angles[2] = {a, b};
    for (int lane = 0; lane < 2; ++lane) {
        double sine, cosine;
        kx_newlib_sincos(angles[lane], &sine, &cosine);
        const std::string where = hex(angles[lane]) + ", lane " + std::to_string(lane);
        mismatches.check("sin", where, lanes[0][lane], sine);
        mismatches.check("cos", where, lanes[1][lane], cosine);
    }
}

void checkPowPair(double base0, double exponent0, double base1, double exponent1, Mismatches& mismatches)
{
    double lanes[2];
    _mm_storeu_pd(lanes, kx_pow_pair(_mm_set_pd(base1, base0), _mm_set_pd(exponent1, exponent0)));
    mismatches.check("pow", hex(base0) + ", " + hex(exponent0) + ", lane 0", lanes[0], kx_newlib_pow(base0, exponent0));
    mismatches.check("pow", hex(base1) + ", " + hex(exponent1) + ", lane 1", lanes[1], kx_newlib_pow(base1, exponent1));
}

// Arguments of sine and cosine: the estimator's angles (n times an angle
// of at most pi, rounded to single precision), then the regions where the
// scalar code changes path.
double drawAngle(Random& random)
{
    switch (random.next() % 6) {
    case 0:
    case 1:
        return static_cast<float>(random.uniform(-64.0 * kPi, 64.0 * kPi));
    case 2: {  // a few units in the last place from a multiple of pi/2, where bits cancel
        const double multiple = random.between(-160, 160) * (kPi / 2);
        const double near = random.next() & 1 ? static_cast<float>(multiple) : multiple;
        return fromBits(bitsOf(near) + static_cast<uint64_t>(random.between(-64, 64)));
    }
    case 3:  // tiny, down to the subnormals
        return random.sign() * random.logUniform(1e-310, 1.0);
    case 4:  // out to and beyond the medium range (2^19 pi/2, about 823550)
        return random.sign() * random.logUniform(1.0, 4e6);
    default:  // huge
        return random.sign() * random.logUniform(1e6, 1e308);
    }
}

TEST(SinCosPair, EveryLaneHasTheScalarBitsOnRandomAngles)
{
    Random random;
    Mismatches mismatches;
    for (int i = 0; i < kRandomPairs; ++i) {
        const double a = drawAngle(random);
        checkSinCosPair(a, drawAngle(random), mismatches);
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

TEST(SinCosPair, EveryLaneHasTheScalarBitsOnEdgeCases)
{
    const float halfPiBelow = 1.57079625129699707f, halfPiAbove = 1.57079637050628662f;
    const std::vector<double> edges = {
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::min(),
        0x1p-27,
        std::nextafter(0x1p-27, 0.0),  // the kernels' tiny threshold
        fromBits(0x3fe921fbffffffffull),
        fromBits(0x3fe921fc00000000ull),  // last unreduced, first reduced
        0.3,
        0.78125,
        0.7853981633974483,  // the cosine kernel's thresholds, pi/4
        halfPiBelow,
        halfPiAbove,
        -halfPiAbove,
        kPi / 2,
        -kPi / 2,  // the high word of pi/2: the special case
        fromBits(0x4002d97c00000000ull),
        std::nextafter(fromBits(0x4002d97c00000000ull), 0.0),  // 3pi/4
        kPi,
        2 * kPi,
        15.5 * kPi,
        16 * kPi,
        16 * kPi + 1e-12,
        64 * kPi,
        -64 * kPi,  // n around 32, the range
        static_cast<float>(16 * kPi),
        static_cast<float>(31.5 * kPi),
        static_cast<float>(50 * kPi),
        fromBits(0x413921fbffffffffull),
        fromBits(0x413921fc00000000ull),  // the end of the medium range
        1e22,
        std::numeric_limits<double>::max(),
        kInf,
        -kInf,
        kNaN,
        // The doubles closest to a multiple of pi/2 in the medium range (a
        // search over every multiple): so much cancels that the reduction
        // needs its third correction step.
        0x1.39c6fd67805a7p+18,
        0x1.39c6fd67805a7p+19,
        0x1.93c05c9ed3cbcp+18,
        0x1.edb9bbd6273d1p+18,
        0x1.23d98d86bd573p+19,
        0x1.bf9b3c6059d24p+17,
        0x1.4fb46d48435dbp+19,
        0x1.7dd2ecbe10c88p+19,
        0x1.65a1dd290660fp+16,
        -0x1.65a1dd290660fp+17,
    };
    Mismatches mismatches;
    for (double a : edges) {
        for (double b : edges) {
            checkSinCosPair(a, b, mismatches);
        }
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// Angles within a relative 2^-12 to 2^-20 of a multiple of pi/2 across
// the medium range (n up to 2^19), where the reduction decides between
// its short path and its second and third steps; n = 32, where the short
// path ends, comes up often.
double drawAngleNearHalfPiMultiple(Random& random)
{
    const int n = random.next() % 4 == 0 ? random.between(30, 34) : random.between(1, 1 << 19);
    const double multiple = n * (kPi / 2);
    const double offset = random.sign() * random.uniform(0.5, 1.0) * std::ldexp(1.0, -random.between(12, 20));
    const double angle = random.sign() * multiple * (1.0 + offset);
    return random.next() % 4 == 0 ? static_cast<double>(static_cast<float>(angle)) : angle;
}

TEST(SinCosPair, EveryLaneHasTheScalarBitsNearMultiplesOfHalfPi)
{
    Random random;
    Mismatches mismatches;
    for (int i = 0; i < kRandomPairs; ++i) {
        const double a = drawAngleNearHalfPiMultiple(random);
        checkSinCosPair(a, drawAngleNearHalfPiMultiple(random), mismatches);
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// Angles on which one slip in the reduction moves a bit: the second step
// skipped at 17 bits of cancellation instead of 16, the short path taken
// for n = 32 (just below 16 pi), a wrong last digit of the second tail of
// pi/2. Each in either lane, beside angles of every path.
TEST(SinCosPair, EveryLaneHasTheScalarBitsOnReductionWitnesses)
{
    const double witnesses[] = {0x1.f15192458d9a1p+16,  0x1.921f5cebaff84p+5,  0x1.6f2f98027e8bep+15,
                                -0x1.f15192458d9a1p+16, -0x1.921f5cebaff84p+5, -0x1.6f2f98027e8bep+15};
    const double partners[] = {0.5, 3.0, 100.0, 0x1.65a1dd290660fp+16, kNaN};
    Mismatches mismatches;
    for (double witness : witnesses) {
        for (double partner : partners) {
            checkSinCosPair(witness, partner, mismatches);
            checkSinCosPair(partner, witness, mismatches);
        }
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// Bases and exponents of pow as the estimator gives them: pow(r2, h) with
// r2 a squared length and h half a power, both single precision, and
// pow(r, n) with r a single-precision length and n a double power; then
// bases near 1 and spread over many binades.
void drawPowArguments(Random& random, double& base, double& exponent)
{
    switch (random.next() % 5) {
    case 0:
        base = static_cast<float>(random.uniform(0.0, 256.0));
        exponent = static_cast<float>(random.uniform(2.0, 64.0) * 0.5);
        return;
    case 1:
        base = static_cast<float>(random.uniform(0.0, 256.0));
        exponent = random.uniform(0.5, 64.0);
        return;
    case 2:  // bases within a few single-precision steps of 1
        base = 1.0 + random.between(-2000, 2000) * 0x1p-24;
        exponent = random.uniform(0.5, 64.0);
        return;
    case 3:  // bases within a few double steps of 1: the result's exponent nearly 0
        base = 1.0 + random.between(-2000, 2000) * 0x1p-53;
        exponent = random.uniform(0.5, 64.0);
        return;
    default:  // many binades, including overflow and underflow
        base = random.logUniform(1e-300, 1e300);
        exponent = random.uniform(0.5, 64.0);
        return;
    }
}

TEST(PowPair, EveryLaneHasTheScalarBitsOnRandomArguments)
{
    Random random;
    Mismatches mismatches;
    for (int i = 0; i < kRandomPairs; ++i) {
        double base0, exponent0, base1, exponent1;
        drawPowArguments(random, base0, exponent0);
        drawPowArguments(random, base1, exponent1);
        checkPowPair(base0, exponent0, base1, exponent1, mismatches);
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// Arguments on which rounding the high part of the log's split down
// instead of to nearest moves the last bit: pow(0x1.9d13ecp+2, 64) becomes
// 0x1.21782183599a5p+172 then. Each in either lane.
TEST(PowPair, EveryLaneHasTheScalarBitsOnLogSplitWitnesses)
{
    EXPECT_EQ(bitsOf(kx_newlib_pow(0x1.9d13ecp+2, 64.0)), bitsOf(0x1.21782183599a6p+172));
    const std::pair<double, double> witnesses[] = {{0x1.9d13ecp+2, 64.0}, {0x1.89f09ap+6, 16.0}, {0x1.c7f55cp-2, 64.0}};
    const std::pair<double, double> partners[] = {{1.5, 4.0}, {255.0, 8.3}, {-1.0, 2.0}};
    Mismatches mismatches;
    for (const auto& witness : witnesses) {
        for (const auto& partner : partners) {
            checkPowPair(witness.first, witness.second, partner.first, partner.second, mismatches);
            checkPowPair(partner.first, partner.second, witness.first, witness.second, mismatches);
        }
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

TEST(PowPair, EveryLaneHasTheScalarBitsOnEdgeCases)
{
    const std::vector<double> bases = {
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::nextafter(1.0, 0.0),
        1.0,
        std::nextafter(1.0, 2.0),
        0.5,
        2.0,
        256.0,
        1e300,
        std::numeric_limits<double>::max(),
        -1.0,
        -2.0,
        kInf,
        -kInf,
        kNaN,
    };
    const std::vector<double> exponents = {
        0.0,    -0.0, 0x1p-66, 0x1p-65, 0.5,  1.0,   2.0,  4.150000095367432, 32.0, 64.0, -1.0,
        1000.0, 1e10, 0x1p62,  0x1p63,  kInf, -kInf, kNaN,
    };
    std::vector<std::pair<double, double>> arguments;
    for (double base : bases)
        for (double exponent : exponents) arguments.push_back({base, exponent});
    Mismatches mismatches;
    for (const auto& lane0 : arguments)
        for (const auto& lane1 : arguments)
            checkPowPair(lane0.first, lane0.second, lane1.first, lane1.second, mismatches);
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// The branch-free acos and atan2 against the scalar functions. Arguments of
// acos: the estimator's zy / r (in [-1, 1], a little beyond near the y
// axis), then each of the library's cases and their borders.
double drawAcosArgument(Random& random)
{
    switch (random.next() % 6) {
    case 0:
    case 1:
        return random.uniform(-1.0, 1.0);
    case 2:  // a few units in the last place from +-0.5 and +-1
        return fromBits(bitsOf(random.sign() * (random.next() & 1 ? 0.5 : 1.0)) +
                        static_cast<uint64_t>(random.between(-64, 64)));
    case 3:  // tiny, down to the subnormals
        return random.sign() * random.logUniform(1e-310, 0.5);
    case 4:  // near +-1, where 1 - |x| cancels
        return random.sign() * (1.0 - random.logUniform(1e-17, 1e-2));
    default:  // beyond: not a number
        return random.sign() * random.logUniform(1.0, 1e10);
    }
}

// Arguments of atan2: the estimator's (zx, zz), then quotients in each of
// atan's ranges and at their borders, and the pairs the library treats
// apart (zeros, infinities, not a number, x = 1, exponents far apart).
void drawAtan2Arguments(Random& random, double& y, double& x)
{
    switch (random.next() % 6) {
    case 0:
    case 1:
        y = random.uniform(-20.0, 20.0);
        x = random.uniform(-20.0, 20.0);
        return;
    case 2: {  // |y/x| a few units in the last place from a border of atan's ranges
        const double borders[] = {0x1p-29, 7.0 / 16, 11.0 / 16, 19.0 / 16, 39.0 / 16, 0x1p66};
        x = random.sign() * random.logUniform(1e-3, 1e3);
        y = random.sign() * std::fabs(x) *
            fromBits(bitsOf(borders[random.next() % 6]) + static_cast<uint64_t>(random.between(-8, 8)));
        return;
    }
    case 3:  // exponents far apart, around the 60 binades where the library stops dividing
        x = random.sign() * random.logUniform(1e-150, 1e150);
        y = random.sign() * std::fabs(x) * std::ldexp(random.uniform(1.0, 2.0), random.between(-70, 70));
        return;
    case 4:  // anything, subnormals to huge
        y = random.sign() * random.logUniform(1e-310, 1e308);
        x = random.sign() * random.logUniform(1e-310, 1e308);
        return;
    default: {
        const double specials[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, std::numeric_limits<double>::denorm_min()};
        y = random.next() & 1 ? specials[random.next() % 8] : random.uniform(-2.0, 2.0);
        x = random.next() & 1 ? specials[random.next() % 8] : random.uniform(-2.0, 2.0);
        return;
    }
    }
}

TEST(BranchFreeAcos, HasTheScalarBitsOnRandomArguments)
{
    Random random;
    Mismatches mismatches;
    for (int i = 0; i < 2 * kRandomPairs; ++i) {
        const double x = drawAcosArgument(random);
        mismatches.check("acos", hex(x), kx_acos_branch_free(x), kx_newlib_acos(x));
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

TEST(BranchFreeAcos, HasTheScalarBitsOnEdgeCases)
{
    const double edges[] = {
        0.0,
        -0.0,
        0x1p-57,
        std::nextafter(0x1p-57, 1.0),
        0x1.0000000000001p-57,
        -0x1.0000000000001p-57,
        std::nextafter(0.5, 0.0),
        0.5,
        std::nextafter(0.5, 1.0),
        -std::nextafter(0.5, 0.0),
        -0.5,
        -std::nextafter(0.5, 1.0),
        std::nextafter(1.0, 0.0),
        1.0,
        std::nextafter(1.0, 2.0),
        -std::nextafter(1.0, 0.0),
        -1.0,
        -std::nextafter(1.0, 2.0),
        0.699999988079071 / 0.7,
        kInf,
        -kInf,
        kNaN,
        std::numeric_limits<double>::denorm_min(),
    };
    Mismatches mismatches;
    for (double x : edges) mismatches.check("acos", hex(x), kx_acos_branch_free(x), kx_newlib_acos(x));
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

TEST(BranchFreeAtan2, HasTheScalarBitsOnRandomArguments)
{
    Random random;
    Mismatches mismatches;
    for (int i = 0; i < 2 * kRandomPairs; ++i) {
        double y, x;
        drawAtan2Arguments(random, y, x);
        mismatches.check("atan2", hex(y) + ", " + hex(x), kx_atan2_branch_free(y, x), kx_newlib_atan2(y, x));
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

TEST(BranchFreeAtan2, HasTheScalarBitsOnEdgeCases)
{
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.4375,
                             0.6875,
                             1.1875,
                             2.4375,
                             0x1p-29,
                             0x1p66,
                             0x1p60,
                             0x1p-60,
                             3.0,
                             -7.5,
                             1e-300,
                             1e300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             kInf,
                             -kInf,
                             kNaN};
    Mismatches mismatches;
    for (double y : values)
        for (double x : values)
            mismatches.check("atan2", hex(y) + ", " + hex(x), kx_atan2_branch_free(y, x), kx_newlib_atan2(y, x));
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// The two angles of a step at once: acos of a quotient the pair forms
// itself and atan2, each against the scalar function.
void checkAcosAtan2Pair(double numerator, double denominator, double y, double x, Mismatches& mismatches)
{
    double arcCosine, arcTangent;
    kx_acos_atan2_pair(numerator, denominator, y, x, &arcCosine, &arcTangent);
    mismatches.check("acos", hex(numerator) + " / " + hex(denominator), arcCosine,
                     kx_newlib_acos(numerator / denominator));
    mismatches.check("atan2", hex(y) + ", " + hex(x), arcTangent, kx_newlib_atan2(y, x));
}

TEST(AcosAtan2Pair, BothHaveTheScalarBitsOnRandomArguments)
{
    Random random;
    Mismatches mismatches;
    for (int i = 0; i < kRandomPairs; ++i) {
        double numerator, denominator;
        if (random.next() & 1) {
            numerator = drawAcosArgument(random);
            denominator = 1.0;
        } else {  // zy over a single-precision length near |zy|, as the estimator forms it
            numerator = random.uniform(-2.0, 2.0);
            denominator = static_cast<float>(std::fabs(numerator) * (1.0 + random.logUniform(1e-9, 4.0)));
        }
        double y, x;
        drawAtan2Arguments(random, y, x);
        checkAcosAtan2Pair(numerator, denominator, y, x, mismatches);
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

TEST(AcosAtan2Pair, BothHaveTheScalarBitsOnEdgeCases)
{
    const double cosines[] = {0.0,
                              -0.0,
                              0x1p-57,
                              0x1.0000000000001p-57,
                              std::nextafter(0.5, 0.0),
                              0.5,
                              -0.5,
                              std::nextafter(1.0, 0.0),
                              1.0,
                              -1.0,
                              std::nextafter(1.0, 2.0),
                              kInf,
                              kNaN};
    const double values[] = {0.0,    -0.0,    1.0,    -1.0,  0.6875,
                             2.4375, 0x1p-29, 0x1p66, 1e300, std::numeric_limits<double>::denorm_min(),
                             kInf,   -kInf,   kNaN};
    Mismatches mismatches;
    for (double c : cosines)
        for (double y : values)
            for (double x : values) checkAcosAtan2Pair(c, 1.0, y, x, mismatches);
    // The origin: 0 / 0.
    checkAcosAtan2Pair(0.0, 0.0, 0.0, 0.0, mismatches);
    EXPECT_EQ(mismatches.count(), 0) << mismatches.examples();
}

// The pairs' copy of pow's coefficients, against the library's tables.
TEST(LaneConstants, PowCoefficientsAreTheLibrarys)
{
    EXPECT_EQ(kx_lane_constants_mismatches(), 0);
}

}  // namespace
