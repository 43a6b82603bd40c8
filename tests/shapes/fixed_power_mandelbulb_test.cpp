#include <gtest/gtest.h>

#include <cmath>

#include "fixed_power_mandelbulb.h"
#include "mandelbulb_distance.h"
#include "mandelbulb_orbit.h"
#include "seeded_random.h"

namespace {

struct OrbitCase {
    const char* what;
    Vector point;
    int32_t limit;
    Vector z;  // the last orbit point, worked by hand
    double dr;
    int32_t steps;
};

template <int N>
void expectOrbits(const OrbitCase* cases, std::size_t count, double tolerance)
{
    for (std::size_t i = 0; i < count; ++i) {
        const OrbitCase& c = cases[i];
        const FixedPowerOrbitEnd end = iterateFixedPowerOrbit<N>(c.point, c.limit);
        EXPECT_NEAR(c.z.x, end.z.x, tolerance) << "N = " << N << ", " << c.what;
        EXPECT_NEAR(c.z.y, end.z.y, tolerance) << "N = " << N << ", " << c.what;
        EXPECT_NEAR(c.z.z, end.z.z, tolerance) << "N = " << N << ", " << c.what;
        EXPECT_EQ(c.dr, end.dr) << "N = " << N << ", " << c.what;
        EXPECT_EQ(c.steps, end.steps) << "N = " << N << ", " << c.what;
        const double r2 = (c.z.x * c.z.x + c.z.y * c.z.y) + c.z.z * c.z.z;
        EXPECT_NEAR(r2, end.r2, 1e-15 * r2 + tolerance * 2 * std::sqrt(r2)) << "N = " << N << ", " << c.what;
        // The estimate from the worked end state, with the C library's log.
        const double expected = std::log(r2) * 0.25 * std::sqrt(r2) / c.dr;
        EXPECT_NEAR(expected, fixedPowerMandelbulbDistance<N>(c.point, c.limit), 1e-14 * std::fabs(expected))
            << "N = " << N << ", " << c.what;
    }
}

// Worked by hand as complex powers: (zy + i rho)^N and ((zz + i zx)/rho)^N.
// Where every product is of small integers the floating-point orbit is
// exact as well.
TEST(FixedPowerMandelbulb, WorkedOrbitsPowerEight)
{
    const double s2 = std::sqrt(2.0);
    const OrbitCase cases[] = {
        // (2i)^8 = 256, (i)^8 = 1: one step to (2, 256, 0), then r2 > 256.
        {"(2, 0, 0): 4 pi is a whole number of turns", {2, 0, 0}, 16, {2, 256, 0}, 2049, 1},
        {"(0, 0, 2): the same, from +z", {0, 0, 2}, 16, {0, 256, 2}, 2049, 1},
        {"(0, 2, 0): on the +y axis, phi is 0", {0, 2, 0}, 16, {0, 258, 0}, 2049, 1},
        {"(0, -2, 0): on the -y axis", {0, -2, 0}, 16, {0, 254, 0}, 2049, 1},
        // (i)^8 = 1 to (1, 1, 0); (1 + i)^8 = 16 to (1, 16, 0): r2 = 257.
        {"(1, 0, 0): two steps, r2 = 257 ends it", {1, 0, 0}, 16, {1, 16, 0}, 1153, 2},
        {"(1, 0, 0), limit 1", {1, 0, 0}, 1, {1, 1, 0}, 9, 1},
        // (1 + i sqrt 2)^8 = 17 + 56 sqrt(2) i, ((1 + i) / sqrt 2)^8 = 1.
        {"(1, 1, 1)", {1, 1, 1}, 16, {1, 18, 1 + 56 * s2}, 649, 1},
        {"no step", {2, 0, 0}, 0, {2, 0, 0}, 1, 0},
        {"negative limit, no step", {2, 0, 0}, -3, {2, 0, 0}, 1, 0},
        // A point beyond the bailout still makes its first step.
        {"(17, 0, 0), limit 1", {17, 0, 0}, 1, {17, 6975757441.0, 0}, 8 * 6975757441.0 + 1, 1},
    };
    expectOrbits<8>(cases, std::size(cases), 1e-12);
}

TEST(FixedPowerMandelbulb, WorkedOrbitsOddAndSmallPowers)
{
    // Power 3 from (2, 0, 0): (2i)^3 = -8i, (i)^3 = -i, so zx = (-1)(-8) + 2
    // = 10; then (10i)^3 = -1000i: zx = 1002. dr: 4^(3/2) * 3 + 1 = 25, then
    // 100^(3/2) * 3 * 25 + 1 = 75001 (r2^(N/2) for an odd N is r^N).
    const OrbitCase power3[] = {
        {"(2, 0, 0), limit 1", {2, 0, 0}, 1, {10, 0, 0}, 25, 1},
        {"(2, 0, 0), limit 16", {2, 0, 0}, 16, {1002, 0, 0}, 75001, 2},
    };
    expectOrbits<3>(power3, std::size(power3), 1e-12);

    // Power 2 from (0, 0, 1): (i)^2 = -1 gives (0, -1, 1); (-1 + i)^2 = -2i
    // with phi = 0 gives (0, 0, -1); (i)^2 = -1 with phi = pi gives (0, -1, 1)
    // again: a bounded orbit of period two. dr = 3, 13, 27, 109.
    const OrbitCase power2[] = {
        {"(0, 0, 1), limit 1", {0, 0, 1}, 1, {0, -1, 1}, 3, 1},
        {"(0, 0, 1), limit 2", {0, 0, 1}, 2, {0, 0, -1}, 13, 2},
        {"(0, 0, 1), limit 3", {0, 0, 1}, 3, {0, -1, 1}, 27, 3},
        {"(0, 0, 1), limit 4", {0, 0, 1}, 4, {0, 0, -1}, 109, 4},
    };
    expectOrbits<2>(power2, std::size(power2), 1e-15);
}

// Where the general estimator's single-precision stores are the only
// difference: the end states agree to about what those stores (relative
// 6e-8 a value, the angles times N) and the orbit's growth make of it.
struct AgreementCase {
    Vector point;
    int32_t limit;
    double relativeTolerance;
};

template <int N>
void expectAgreement(const AgreementCase* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const AgreementCase& c = cases[i];
        const MandelbulbOrbitEnd general = iterateMandelbulbOrbit(c.point, N, c.limit);
        const FixedPowerOrbitEnd fixed = iterateFixedPowerOrbit<N>(c.point, c.limit);
        const double expected = mandelbulbDistance(c.point, N, c.limit);
        const double actual = fixedPowerMandelbulbDistance<N>(c.point, c.limit);
        EXPECT_EQ(general.steps, fixed.steps) << "N = " << N << " at row " << i;
        EXPECT_NEAR(general.dr, fixed.dr, c.relativeTolerance * general.dr) << "N = " << N << " at row " << i;
        EXPECT_NEAR(general.r2, fixed.r2, c.relativeTolerance * general.r2) << "N = " << N << " at row " << i;
        EXPECT_NEAR(expected, actual, c.relativeTolerance * std::fabs(expected)) << "N = " << N << " at row " << i;
        // Not the same bits: the fixed power is no copy of the general one.
        if (c.limit > 0) {
            EXPECT_NE(expected, actual) << "N = " << N << " at row " << i;
        }
    }
}

TEST(FixedPowerMandelbulb, AgreesWithTheGeneralEstimateAtIntegerPowers)
{
    // Tolerances a few times the differences these rows show.
    const AgreementCase power8[] = {
        {{0.5, 0.5, 0.5}, 1, 5e-7}, {{0.5, 0.5, 0.5}, 2, 5e-6},  {{0.5, 0.5, 0.5}, 3, 3e-5},
        {{1, 1, 1}, 16, 1e-6},      {{0.1, 0.8, 0.3}, 16, 3e-7}, {{-0.9, 0.2, 0.7}, 16, 2e-5},
    };
    expectAgreement<8>(power8, std::size(power8));
    const AgreementCase power2[] = {
        {{0.2, 0.3, 0.4}, 1, 2e-7},
        {{0.2, 0.3, 0.4}, 4, 1e-6},
        {{1.5, -0.5, 0.25}, 16, 5e-7},
    };
    expectAgreement<2>(power2, std::size(power2));
    const AgreementCase power3[] = {
        {{0.3, -0.6, 0.5}, 3, 2e-6},
        {{1.2, 0.3, -0.4}, 16, 1e-6},
    };
    expectAgreement<3>(power3, std::size(power3));
    const AgreementCase power16[] = {
        {{0.7, 0.4, -0.3}, 2, 2e-6},
        {{1.1, 0.1, 0.2}, 16, 2e-5},
    };
    expectAgreement<16>(power16, std::size(power16));
}

// Step by step the two orbits make the same bailout decisions, wherever no
// squared length comes near 256 (there a single-precision rounding may
// decide) and while the orbits have not drifted apart (bounded orbits are
// chaotic: the stores' differences grow each step).
template <int N>
void compareStepCounts(uint64_t seed, int& compared)
{
    SeededRandom random(seed);
    for (int i = 0; i < 2000; ++i) {
        const Vector p{random.uniform(-1.5, 1.5), random.uniform(-1.5, 1.5), random.uniform(-1.5, 1.5)};
        // Near the y axis the general estimate is not a number by design.
        if (p.x * p.x + p.z * p.z < 1e-4) continue;
        for (int32_t limit = 1; limit <= 16; ++limit) {
            const MandelbulbOrbitEnd general = iterateMandelbulbOrbit(p, N, limit);
            const FixedPowerOrbitEnd fixed = iterateFixedPowerOrbit<N>(p, limit);
            if (!(std::fabs(general.r2 - fixed.r2) <= 1e-3 * general.r2)) break;
            if (std::fabs(general.r2 - 256.0) < 0.01 * 256.0) break;
            ASSERT_EQ(general.steps, fixed.steps)
                << "N = " << N << ", (" << p.x << ", " << p.y << ", " << p.z << "), limit " << limit;
            ++compared;
            if (general.steps < limit) break;  // both have bailed out
        }
    }
}

TEST(FixedPowerMandelbulb, SameBailoutStepsAsTheGeneralEstimate)
{
    int compared = 0;
    compareStepCounts<2>(61, compared);
    compareStepCounts<3>(67, compared);
    compareStepCounts<4>(71, compared);
    compareStepCounts<8>(73, compared);
    compareStepCounts<16>(79, compared);
    // Not vacuous: most points are compared over their first steps.
    EXPECT_GT(compared, 5 * 2000 * 2);
}

// The origin: 0 to any power is 0, the orbit stays there, and ln(0) * 0 is
// not a number, as in the general estimate.
TEST(FixedPowerMandelbulb, OriginIsNotANumber)
{
    EXPECT_TRUE(std::isnan(fixedPowerMandelbulbDistance<8>({0, 0, 0}, 16)));
    EXPECT_TRUE(std::isnan(fixedPowerMandelbulbDistance<2>({0, 0, 0}, 0)));
}

}  // namespace
