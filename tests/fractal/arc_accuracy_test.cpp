// The arc functions' accuracy against glibc's long double acosl and atan2l
// (64-bit significands: a reference within about 2^-11 of an ulp of a
// double), on a million seeded random arguments a function over the ranges
// the estimator feeds them: the largest error in ulps and the share of
// results that are the reference rounded to double. The bounds are the
// measured figures (docs/arithmetic.md) with a small margin, so that a
// change of a coefficient or a constant that costs accuracy shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "arc_cosine.h"
#include "arc_tangent2.h"
#include "seeded_random.h"

namespace {

struct Accuracy {
    long count = 0, rounded = 0;
    double worst = 0.0;
    double worstFirst = 0.0, worstSecond = 0.0;

    void add(double result, long double reference, double first, double second)
    {
        ++count;
        const double nearest = static_cast<double>(reference);
        rounded += result == nearest;
        const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
        const double error = static_cast<double>(std::fabs(static_cast<long double>(result) - reference) / ulp);
        if (error > worst) {
            worst = error;
            worstFirst = first;
            worstSecond = second;
        }
    }
    double share() const { return static_cast<double>(rounded) / static_cast<double>(count); }
};

TEST(ArcAccuracy, ArcCosineWithinBoundsOnMinusOneToOne)
{
    SeededRandom random(kPortableMathSeed);
    Accuracy a;
    for (int k = 0; k < 1000000; ++k) {
        const double x = random.uniform(-1.0, 1.0);
        a.add(kx_arc_cosine(x), acosl(static_cast<long double>(x)), x, 0.0);
    }
    std::printf("acos: max %.4f ulp at %a, %.3f %% correctly rounded\n", a.worst, a.worstFirst, 100.0 * a.share());
    EXPECT_LE(a.worst, 0.55);
    EXPECT_GE(a.share(), 0.995);
}

TEST(ArcAccuracy, ArcTangentWithinBoundsInEveryQuadrant)
{
    SeededRandom random(kPortableMathSeed);
    Accuracy a;
    for (int k = 0; k < 1000000; ++k) {
        const double x = ((random.next() & 1) ? -1.0 : 1.0) * random.logUniform(1e-3, 1e3);
        const double y = ((random.next() & 1) ? -1.0 : 1.0) * std::fabs(x) * random.logUniform(1e-6, 1e6);
        a.add(kx_arc_tangent2(y, x), atan2l(static_cast<long double>(y), static_cast<long double>(x)), y, x);
    }
    std::printf("atan2: max %.4f ulp at (%a, %a), %.3f %% correctly rounded\n", a.worst, a.worstFirst, a.worstSecond,
                100.0 * a.share());
    EXPECT_LE(a.worst, 0.52);
    EXPECT_GE(a.share(), 0.999);
}

}  // namespace
