// The running derivative's step, pinned on values where its order of
// operations shows in the single-precision result. Each row was found by
// aiming the product at the midpoint of two neighbouring floats: there the
// products taken in another order (a * (n * dr), (a * dr) * n) round to the
// other neighbour. Over whole orbits such steps are too rare to be met by
// chance.
#include <gtest/gtest.h>

#include "mandelbulb_orbit.h"

namespace {

struct StepCase {
    double r2ToH;  // r2^(n/2)
    double n;
    float dr;
    float next;  // ((r2ToH * n) * dr) + 1, rounded once
};

const StepCase kCases[] = {
    {313.63272882214955, 3.0, 464493.75f, 437041312.0f},
    {385.44088560637584, 3.0, 508333.4375f, 587797504.0f},
    {423.5220754801609, 3.0, 191018.046875f, 242701088.0f},
    {145.8632953217664, 5.0, 315961.9375f, 230436240.0f},
    {49.113415326893396, 5.0, 289750.90625f, 71153288.0f},
    {74.73452503238714, 7.0, 766521.625f, 400999392.0f},
    {126.36264797863049, 7.0, 958084.3125f, 847462464.0f},
    {54521.82885015879, 2.5, 1544.39208984375f, 210507712.0f},
    {162.39726416906427, 2.5, 980378.5625f, 398027008.0f},
    // The first product rounded to single precision, or the + 1 added
    // after rounding, would show here.
    {9467.821122726544, 3.0, 3.2459120750427246f, 92196.1484375f},
    {4339.115985732844, 8.0, 1.6915720701217651f, 58720.41796875f},
    {218.22574270203967, 3.0, 792048.6875f, 518536256.0f},
    {58.23361625553428, 8.0, 42890.15234375f, 19981190.0f},
};

TEST(MandelbulbDerivativeStep, RoundsTheProductsInTheirOrderOnce)
{
    for (const StepCase& c : kCases) {
        EXPECT_EQ(mandelbulbDerivativeStep(c.r2ToH, c.n, c.dr), c.next)
            << "r2^h " << c.r2ToH << ", n " << c.n << ", dr " << c.dr;
    }
}

}  // namespace
