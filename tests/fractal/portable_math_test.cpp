// The portable math library against the C library (glibc here), on the
// argument ranges the estimator feeds each function and on the special
// values: at most one unit in the last place apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "node_contract.h"
#include "portable_math.h"
#include "seeded_random.h"

namespace {

using node_contract::kInf;
using node_contract::kNaN;

// Distance in units in the last place, counting along the ordered doubles;
// 0 when both are NaN, huge when only one is.
uint64_t ulpsApart(double a, double b)
{
    // NaN sign and payload are ignored. A NaN on one side only gives UINT64_MAX, which fails the
    // one-ulp bound.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    if (a == b) return 0;  // also +0 and -0
    // Doubles are sign and magnitude, so negative bit patterns read as integers run backwards.
    // Subtracting them from INT64_MIN turns them round: -0.0 maps to 0 and the smallest negative
    // subnormal to -1, next to +0.0 at 0 and the smallest positive at 1.
    auto ordered = [](double v) {
        int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits < 0 ? INT64_MIN - bits : bits;
    };
    const int64_t x = ordered(a), y = ordered(b);
    // The subtraction is unsigned because the distance between large values of opposite sign, such
    // as -inf and +inf, overflows int64_t but fits in uint64_t.
    return x > y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                 : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

struct Random : SeededRandom {
    Random() : SeededRandom(kPortableMathSeed) {}
};

constexpr int kSamples = 200000;

// draw is a plain function pointer, so the lambdas passed for it must capture nothing. The C
// library side comes wrapped in a lambda because std::acos and its like are overloaded and could
// not be deduced as G.
template <typename F, typename G>
void expectWithinOneUlp(const char* name, F portable, G system, double (*draw)(Random&))
{
    Random random;
    uint64_t worst = 0;
    double worstAt = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double x = draw(random);
        const uint64_t apart = ulpsApart(portable(x), system(x));
        // Only the worst sample is kept, and the strict comparison keeps the first argument that
        // reached it, so a failing function reports once instead of up to 200000 times.
        if (apart > worst) {
            worst = apart;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, 1u) << name << ": " << worst << " ulps apart at " << worstAt;
}

TEST(PortableMath, PowOfSquaredLengthToHalfPowerAndOfLengthToPower)
{
    Random random;
    uint64_t worst = 0;
    std::string where;
    for (int i = 0; i < kSamples; ++i) {
        // pow(r2, h): r2 up to the bailout and beyond, h = n / 2 in [1, 32];
        // pow(r, n): r up to a few hundred, n in [2, 64].
        const bool halfPower = i % 2 == 0;
        const double base = halfPower ? random.logUniform(1e-12, 1e6) : random.logUniform(1e-6, 300.0);
        // Both branches have type double, but the half power is rounded to single precision first,
        // while the full power keeps all its bits.
        const double exponent =
            halfPower ? static_cast<float>(random.uniform(2.0, 64.0) * 0.5) : random.uniform(2.0, 64.0);
        const uint64_t apart = ulpsApart(kx_newlib_pow(base, exponent), std::pow(base, exponent));
        if (apart > worst) {
            worst = apart;
            where = std::to_string(base) + " ^ " + std::to_string(exponent);
        }
    }
    EXPECT_LE(worst, 1u) << "pow: " << worst << " ulps apart at " << where;
}

// The range reaches slightly past 1 on both sides. There acos has no real value, and NaN from both
// libraries counts as 0 ulps apart.
TEST(PortableMath, AcosOfTheCosineQuotient)
{
    expectWithinOneUlp(
        "acos", kx_newlib_acos, [](double x) { return std::acos(x); },
        [](Random& r) { return r.uniform(-1.0000002, 1.0000002); });
}

TEST(PortableMath, Atan2OfTheAzimuth)
{
    Random random;
    uint64_t worst = 0;
    for (int i = 0; i < kSamples; ++i) {
        // Every seventh y shrinks to at most 3e-7 in size, which puts the point almost on the x
        // axis, where the angle is close to 0 or to pi in size.
        const double y = random.uniform(-300, 300) * (i % 7 == 0 ? 1e-9 : 1.0);
        const double x = random.uniform(-300, 300);
        const uint64_t apart = ulpsApart(kx_newlib_atan2(y, x), std::atan2(y, x));
        worst = apart > worst ? apart : worst;
    }
    EXPECT_LE(worst, 1u) << "atan2";
}

TEST(PortableMath, SineAndCosineOfAnglesUpToSixtyFourPi)
{
    // theta and phi are n times an angle in [-pi, pi], stored in single
    // precision: |angle| <= 64 pi, about 201.
    expectWithinOneUlp(
        "sin", kx_newlib_sin, [](double x) { return std::sin(x); },
        [](Random& r) { return static_cast<double>(static_cast<float>(r.uniform(-206, 206))); });
    // A new Random starts again from the same seed, so cosine is checked on the angles that sine
    // was.
    expectWithinOneUlp(
        "cos", kx_newlib_cos, [](double x) { return std::cos(x); },
        [](Random& r) { return static_cast<double>(static_cast<float>(r.uniform(-206, 206))); });
}

TEST(PortableMath, SincosGivesTheBitsOfSinAndCos)
{
    Random random;
    const double specials[] = {0.0, -0.0, 0.785, 0.786, 1e-300, 3e5, 1e22, kInf, -kInf, kNaN};
    // The first ten rounds take the special values, so the 10 here and in the next line must match
    // the length of the array.
    for (int i = 0; i < kSamples + 10; ++i) {
        const double x = i < 10 ? specials[i] : random.uniform(-210, 210) * (i % 11 == 0 ? 1e6 : 1.0);
        double s, c;
        kx_newlib_sincos(x, &s, &c);
        const double separateSin = kx_newlib_sin(x), separateCos = kx_newlib_cos(x);
        // Comparing bytes is stricter than ulpsApart: it tells -0.0 from +0.0, and it lets
        // identical NaNs match, which == would not.
        ASSERT_EQ(std::memcmp(&s, &separateSin, sizeof s), 0) << "sin of " << x;
        ASSERT_EQ(std::memcmp(&c, &separateCos, sizeof c), 0) << "cos of " << x;
    }
}

// The draws are rounded to single precision. The upper limit 3e38 stays below the largest float,
// about 3.4e38, so none becomes infinite.
TEST(PortableMath, LogOfTheFinalSquaredLength)
{
    expectWithinOneUlp(
        "log", kx_newlib_log, [](double x) { return std::log(x); },
        [](Random& r) { return static_cast<double>(static_cast<float>(r.logUniform(1e-38, 3e38))); });
}

TEST(PortableMath, SpecialValues)
{
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               kInf,
                               -kInf,
                               kNaN,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               0.5,
                               2.0,
                               256.0};
    for (double x : specials) {
        SCOPED_TRACE(testing::Message() << "x = " << x);
        EXPECT_LE(ulpsApart(kx_newlib_acos(x), std::acos(x)), 1u) << "acos";
        EXPECT_LE(ulpsApart(kx_newlib_sin(x), std::sin(x)), 1u) << "sin";
        EXPECT_LE(ulpsApart(kx_newlib_cos(x), std::cos(x)), 1u) << "cos";
        EXPECT_LE(ulpsApart(kx_newlib_log(x), std::log(x)), 1u) << "log";
        for (double y : specials) {
            SCOPED_TRACE(testing::Message() << "y = " << y);
            EXPECT_LE(ulpsApart(kx_newlib_atan2(y, x), std::atan2(y, x)), 1u) << "atan2";
            // The pairs include pow(NaN, 0) and pow(1, NaN), which the C standard defines as 1, so
            // returning NaN there fails.
            EXPECT_LE(ulpsApart(kx_newlib_pow(x, y), std::pow(x, y)), 1u) << "pow";
        }
    }
    // Signed zeros keep their sign where the C standard says so.
    EXPECT_TRUE(std::signbit(kx_newlib_sin(-0.0)));
    // The sign needs its own check because ulpsApart treats +0 and -0 as equal.
    EXPECT_TRUE(std::signbit(kx_newlib_atan2(-0.0, 1.0)));
    // Exact equality, since the one-ulp check above would also accept the smallest subnormal.
    EXPECT_EQ(kx_newlib_acos(1.0), 0.0);
}

}  // namespace
