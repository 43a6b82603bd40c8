/*
 * Checks the distance estimate and the orbit it stands on, calling each separately with the same
 * point, power and step limit. A table drives the main test: the distance is compared as text, and
 * the orbit's final squared length, derivative and step count are compared exactly where a row
 * pins them. Further tests search out a point that lands right on the bailout radius, follow
 * orbits that turn into NaN, and pass in non-finite arguments.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "mandelbulb_distance.h"
#include "mandelbulb_orbit.h"
#include "node_contract.h"
#include "significant_digits.h"

namespace {

using node_contract::kInf;
using node_contract::kNaN;
// Works as a marker because a squared length can't be negative, and dr starts at 1 and only gains
// positive terms for the powers in the table. Rows that end in NaN need it too: NaN is unequal to
// itself, so EXPECT_EQ could never pass.
constexpr float kAny = -1.0f;  // r2 or dr not pinned by this row
constexpr int kAnySteps = -1;

struct WorkedCase {
    const char* rule;
    Vector point;
    double power;
    int32_t limit;
    // The first row fits 0.25 * ln(r2) * sqrt(r2) / dr: 0.25 * 11.0904 * 256.0078 / 2049 is about
    // 0.34642.
    const char* result;  // ten significant digits, or "nan", "+inf"
    float r2;            // exact single-precision value at the end, or kAny
    // Starts at 1. For (2, 0, 0) and power 8, one step gives 4^4 * 8 * 1 + 1 = 2049.
    float dr;
    int steps;
};

// Each row pins one of the estimator's rules; `rule` says which.
const WorkedCase kWorkedCases[] = {
    {"S(4*pi) makes sin(theta) nonzero", {2, 0, 0}, 8, 16, "0.3464169252", 65540.0f, 2049.0f, 1},
    {"symmetric in the z-x plane", {-2, 0, 0}, 8, 16, "0.3464169252", kAny, 2049.0f, 1},
    {"symmetric in the z-x plane", {0, 0, 2}, 8, 16, "0.3464169252", kAny, 2049.0f, 1},
    {"symmetric in the z-x plane", {0, 0, -2}, 8, 16, "0.3464169252", kAny, 2049.0f, 1},
    {"y is the polar axis, +y", {0, 2, 0}, 8, 16, "0.3496006766", 66564.0f, 2049.0f, 1},
    {"y is the polar axis, -y", {0, -2, 0}, 8, 16, "0.3432120312", 64516.0f, 2049.0f, 1},
    {"derivative from the squared length", {0.5, 0.5, 0.5}, 8, 1, "0.0159637855", 1.225878357887268f, 3.53125f, 1},
    {"second step", {0.5, 0.5, 0.5}, 8, 2, "0.005137999955", 2.3735806941986084f, 64.79813385009766f, 2},
    {"ends after the third step", {0.5, 0.5, 0.5}, 8, 3, "0.003324868808", 1002.8341674804688f, 16454.88671875f, 3},
    {"bailout ends the orbit before the limit",
     {0.5, 0.5, 0.5},
     8,
     16,
     "0.003324868808",
     1002.8341674804688f,
     16454.88671875f,
     3},
    {"strict bailout: 256.99993896484375 ends it", {1, 0, 0}, 8, 16, "0.01928847411", 256.99993896484375f, 1153.0f, 2},
    {"one step from (1, 1, 1)", {1, 1, 1}, 8, 16, "0.2792124407", 6756.3896484375f, 649.0f, 1},
    {"a point beyond the bailout still steps", {17, 0, 0}, 8, 1, "1.416606695", kAny, kAny, 1},
    {"limit 0 makes no step", {17, 0, 0}, 8, 0, "24.08231342", 289.0f, 1.0f, 0},
    {"limit 0: ln 2", {2, 0, 0}, 8, 0, "0.6931471806", 4.0f, 1.0f, 0},
    {"negative limit makes no step", {2, 0, 0}, 8, -5, "0.6931471806", 4.0f, 1.0f, 0},
    {"most negative limit makes no step", {2, 0, 0}, 8, INT32_MIN, "0.6931471806", 4.0f, 1.0f, 0},
    // With h unrounded (4.15) dr would be 2616.935546875.
    {"h = S(8.3 * 0.5) = 4.150000095367432", {2, 0, 0}, 8.3, 16, "0.3469808664", 99597.84375f, 2616.93603515625f, 1},
    {"bounded orbit, power 64", {0.5, 0.5, 0.5}, 64, 16, "-0.06191401329", kAny, kAny, 16},
    {"bounded orbit, power 2", {0.2, 0.3, 0.4}, 2, 16, "-0.08144191447", kAny, kAny, 16},
    {"bounded orbit on the y axis", {0, 0.5, 0}, 8, 16, "-0.1668715599", kAny, kAny, 16},
    {"near the y axis, finite after six steps", {0, 0.7, 0.001}, 8, 16, "0.002329187206", kAny, kAny, 6},
    {"near the origin", {1e-10, 0, 0}, 8, 16, "-1.151292529e-09", kAny, kAny, 16},
    {"origin, limit 16", {0, 0, 0}, 8, 16, "nan", kAny, kAny, kAnySteps},
    {"origin, limit 1", {0, 0, 0}, 8, 1, "nan", kAny, kAny, kAnySteps},
    {"origin, no step", {0, 0, 0}, 8, 0, "nan", 0.0f, 1.0f, 0},
    {"origin, power 2", {0, 0, 0}, 2, 3, "nan", kAny, kAny, kAnySteps},
    {"origin, power 64", {0, 0, 0}, 64, 16, "nan", kAny, kAny, kAnySteps},
    {"y axis: S(0.7) < 0.7 makes acos not a number", {0, 0.7, 0}, 8, 16, "nan", kAny, kAny, kAnySteps},
    {"y axis: not a number from the second step", {0, 0.3, 0}, 8, 16, "nan", kAny, kAny, kAnySteps},
    {"very near the y axis", {0, 0.7, 0.0001}, 8, 16, "nan", kAny, kAny, kAnySteps},
    {"squared length 0 in single precision", {1e-30, 0, 0}, 8, 16, "nan", 0.0f, kAny, 16},
    // dr = S(9^32 * 64 + 1), about 2.1975577e32.
    {"infinite r2 over a finite dr", {3, 0, 0}, 64, 16, "+inf", INFINITY, 0x1.5ab6a6p+107f, 1},
    {"infinite r2 over an infinite dr", {4, 0, 0}, 64, 16, "nan", INFINITY, INFINITY, 1},
};

// Text lets one comparison serve every row, since a NaN result could not be matched by value.
std::string resultText(double value)
{
    return std::isfinite(value) ? roundedTo(value, 10) : classOf(value);
}

TEST(MandelbulbDistance, WorkedCasesPinTheRules)
{
    for (const WorkedCase& c : kWorkedCases) {
        SCOPED_TRACE(testing::Message() << c.rule << ": (" << c.point.x << ", " << c.point.y << ", " << c.point.z
                                        << "), power " << c.power << ", limit " << c.limit);
        EXPECT_EQ(resultText(mandelbulbDistance(c.point, c.power, c.limit)), c.result);

        // The distance alone could hide errors in r2 and dr that offset each other, so the end
        // state is checked as well.
        const MandelbulbOrbitEnd end = iterateMandelbulbOrbit(c.point, c.power, c.limit);
        if (c.r2 != kAny) {
            // Exact equality also holds for the INFINITY rows, as equal infinities compare equal.
            EXPECT_EQ(end.r2, c.r2);
        }
        if (c.dr != kAny) {
            EXPECT_EQ(end.dr, c.dr);
        }
        if (c.steps != kAnySteps) {
            EXPECT_EQ(end.steps, c.steps);
        }
    }
}

TEST(MandelbulbDistance, SquaredLengthOfExactly256GoesOn)
{
    // Search (x, 0, 0) for a point whose first step lands on r2 == 256 in
    // single precision: many doubles round to it, so bisection finds one.
    double lo = 1.0;  // first step gives r2 = 4
    // The two ends must stay on opposite sides of 256, or the halving would close in on the wrong
    // place.
    double hi = 2.0;  // first step gives r2 = 65540
    Vector found{0, 0, 0};
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        // A limit of 1 shows r2 right after the first step, whether or not the bailout would have
        // ended the orbit there.
        const float r2 = iterateMandelbulbOrbit({mid, 0, 0}, 8, 1).r2;
        if (r2 == 256.0f) {
            found = {mid, 0, 0};
            break;
        }
        (r2 < 256.0f ? lo : hi) = mid;
    }
    // Must stop the test here: found would still be the origin, whose orbit runs all 16 steps and
    // would pass the check below without testing the boundary.
    ASSERT_NE(found.x, 0.0) << "no point with r2 == 256 after one step";
    const MandelbulbOrbitEnd end = iterateMandelbulbOrbit(found, 8, 16);
    EXPECT_GT(end.steps, 1) << "an r2 of exactly 256 must not end the orbit";
}

// Ordered comparisons with NaN are false, so a bailout asking r2 > 256 lets the orbit run on,
// while a loop continuing only on r2 <= 256 would end it early.
TEST(MandelbulbDistance, NotANumberNeverStopsTheOrbitEarly)
{
    // The origin's orbit is not a number from the first step; it runs to
    // the limit regardless.
    EXPECT_EQ(iterateMandelbulbOrbit({0, 0, 0}, 8, 16).steps, 16);
    // 0.7 over its single-precision length 0.699999988 is just above 1, outside the domain of
    // acos. The different limit shows that the count follows it.
    EXPECT_EQ(iterateMandelbulbOrbit({0, 0.7, 0}, 8, 9).steps, 9);
}

TEST(MandelbulbDistance, NonFiniteArgumentsPassThroughWithoutTrouble)
{
    EXPECT_TRUE(std::isnan(mandelbulbDistance({kNaN, 0, 0}, 8, 3)));
    EXPECT_TRUE(std::isnan(mandelbulbDistance({0.5, 0.5, 0.5}, kNaN, 3)));
    // Accepts either NaN or an infinity; only a finite distance fails.
    EXPECT_FALSE(std::isfinite(mandelbulbDistance({kInf, 0, 0}, 8, 3)));
    // Squaring DBL_MAX overflows to infinity, so finite coordinates also reach the non-finite
    // path.
    EXPECT_FALSE(std::isfinite(mandelbulbDistance({DBL_MAX, -DBL_MAX, DBL_MAX}, 64, 16)));
}

}  // namespace
