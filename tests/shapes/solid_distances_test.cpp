/*
 * Checks the signed distances of six solids (negative inside, zero on the surface, positive
 * outside) in three ways. Tables of points worked by hand run first, each passing through
 * expectTable with a lambda that fixes the solid's dimensions. Random points are then compared
 * with references that do not use the formulas under test: a sampled outline for the solids of
 * revolution, clamping to the nearest point for the boxes. The last test needs no expected values
 * and only compares the distances of two points with the gap between them. The tests share nothing
 * but constants and the table helper, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "seeded_random.h"
#include "solid_distances.h"
#include "vector_arithmetic.h"

namespace {

// The roots are the lengths of small whole offsets: (1, 1) beyond an edge gives sqrt 2, (1, 1, 1)
// beyond a corner sqrt 3, and (1, 2) sqrt 5.
const double kSqrt2 = std::sqrt(2.0);
const double kSqrt3 = std::sqrt(3.0);
const double kSqrt5 = std::sqrt(5.0);

// One worked row; expected carries the sign, so a formula that loses the inside case fails even
// where its magnitude is right.
struct DistanceCase {
    const char* where;
    Vector point;
    double expected;
};

// Takes the distance as a function of the point alone, so one loop serves solids with different
// parameters. EXPECT_NEAR does not stop the test, so a wrong row does not hide the ones after it.
void expectTable(const char* solid, const std::function<double(const Vector&)>& distance,
                 const std::vector<DistanceCase>& cases)
{
    for (const DistanceCase& c : cases) {
        // The tolerance, 1.6e-14, is absolute because many rows expect 0, where a relative one
        // would allow no rounding at all.
        EXPECT_NEAR(c.expected, distance(c.point), 1e-15 * 16)
            << solid << ", " << c.where << ": (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")";
    }
}

TEST(SolidDistances, Sphere)
{
    // The rows off the axes use 3-4-5 triangles: (1.2, 0, -1.6) has length 2 and so distance 0,
    // and (3, 0, 4) has length 5 and so distance 3.
    expectTable("sphere of radius 2", [](const Vector& p) { return sphereDistance(p, 2); },
                {
                    {"centre", {0, 0, 0}, -2},
                    {"inside", {-1, 0, 0}, -1},
                    {"on the surface", {2, 0, 0}, 0},
                    {"on the surface, off the axes", {1.2, 0, -1.6}, 0},
                    {"outside on y", {0, 3, 0}, 1},
                    {"outside, off the axes", {3, 0, 4}, 3},
                });
}

TEST(SolidDistances, Box)
{
    const Vector half{1, 2, 3};
    // Inside, the smallest gap to a face counts: at (0.2, 0.1, -2.9) the gaps are 0.8, 1.9 and
    // 0.1, giving -0.1. Outside, only the axes on which the point sticks out add to the length:
    // (2, 3, 0) exceeds by (1, 1, 0), giving sqrt 2.
    expectTable("box 2 x 4 x 6", [&](const Vector& p) { return boxDistance(p, half); },
                {
                    {"centre: the nearest face is x's", {0, 0, 0}, -1},
                    {"inside, nearest x face", {0.5, 0, 0}, -0.5},
                    {"inside, nearest y face", {0, 1.5, 0}, -0.5},
                    {"inside, nearest z face", {0.2, 0.1, -2.9}, -0.1},
                    {"on a face", {1, 0, 0}, 0},
                    {"on an edge", {1, -2, 0}, 0},
                    {"on a corner", {1, 2, 3}, 0},
                    {"outside a face", {2, 0, 0}, 1},
                    {"outside the -x face", {-2, 0, 0}, 1},
                    {"outside the -y face", {0, -2.5, 0}, 0.5},
                    {"beyond an edge", {2, 3, 0}, kSqrt2},
                    {"beyond a corner", {2, 3, 4}, kSqrt3},
                    {"beyond the -x-y-z corner", {-2, -3, -4}, kSqrt3},
                });
}

TEST(SolidDistances, RoundedBox)
{
    const Vector half{1, 2, 3};
    // The edge's arc has its centre at (0.5, 1.5), the half sizes less the radius; a step of 0.5 /
    // sqrt 2 on both axes is 0.5 long and so ends on the arc.
    const double edge = 0.5 / kSqrt2;  // on the rounded edge, 45 degrees out
    // The half sizes include the rounding, so the flat faces stay at 1, 2 and 3 and only edges and
    // corners are cut back. The old corner (1, 2, 3) is (0.5, 0.5, 0.5) from the arc's centre, so
    // it lies 0.866 - 0.5 = 0.366 outside.
    expectTable("box 2 x 4 x 6 rounded by 0.5", [&](const Vector& p) { return roundedBoxDistance(p, half, 0.5); },
                {
                    {"centre", {0, 0, 0}, -1},
                    {"inside near a face", {0.9, 0, 0}, -0.1},
                    {"on a flat face", {1, 0, 0}, 0},
                    {"outside a flat face", {2, 0, 0}, 1},
                    {"on the rounded edge", {0.5 + edge, 1.5 + edge, 0}, 0},
                    {"where the sharp box's edge was", {1, 2, 0}, kSqrt2 * 0.5 - 0.5},
                    {"where the sharp box's corner was", {1, 2, 3}, kSqrt3 * 0.5 - 0.5},
                    {"beyond the rounded edge", {1.5, 2.5, 0}, kSqrt2 - 0.5},
                    {"inside the rounded edge", {0.5, 1.5, 0}, -0.5},
                });
    // Radius 0 is the sharp box; the largest radius rounds the thinnest
    // side into a half cylinder.
    SeededRandom random(41);
    // Compared without a tolerance: with radius 0 the rounded formula must give the same double as
    // the sharp one, inside and outside.
    for (int i = 0; i < 500; ++i) {
        const Vector p{random.uniform(-3, 3), random.uniform(-4, 4), random.uniform(-5, 5)};
        EXPECT_EQ(boxDistance(p, half), roundedBoxDistance(p, half, 0.0)) << i;
    }
    // With radius 1, equal to half.x, the box left after shrinking has no thickness in x. The
    // three checks take a point on the flat part, one on the arc about (0, 1, 0), and the centre,
    // which lies in that flat core and so gets 0 - 1.
    EXPECT_NEAR(0.0, roundedBoxDistance({1, 0, 0}, half, 1.0), 1e-15);
    EXPECT_NEAR(0.0, roundedBoxDistance({std::cos(0.3), 1 + std::sin(0.3), 0}, half, 1.0), 1e-15);
    EXPECT_NEAR(-1.0, roundedBoxDistance({0, 0, 0}, half, 1.0), 1e-15);
}

TEST(SolidDistances, Torus)
{
    // Each value is the distance to the centre circle less 0.5. From (0, 1, 0) that circle is 2
    // out and 1 down, hence sqrt 5 - 0.5; (1.2, 0, -1.6) has radial distance 2 and lies on the
    // circle itself.
    expectTable("torus 2, 0.5", [](const Vector& p) { return torusDistance(p, 2, 0.5); },
                {
                    {"on the centre circle, +x", {2, 0, 0}, -0.5},
                    {"on the centre circle, +z", {0, 0, 2}, -0.5},
                    {"on the centre circle, off the axes", {1.2, 0, -1.6}, -0.5},
                    {"outer equator", {2.5, 0, 0}, 0},
                    {"inner equator", {0, 0, -1.5}, 0},
                    {"top of the tube", {2, 0.5, 0}, 0},
                    {"above the tube", {-2, 1, 0}, 0.5},
                    {"outside, in the plane", {3, 0, 0}, 0.5},
                    {"the centre of the hole", {0, 0, 0}, 1.5},
                    {"on the axis above the hole", {0, 1, 0}, kSqrt5 - 0.5},
                    {"inside the tube, off its centre", {2.3, -0.4, 0}, 0.0},
                });
}

TEST(SolidDistances, Cylinder)
{
    // Side and cap compete inside: at (0.9, 1.95, 0) the side is 0.1 away and the cap 0.05, so the
    // cap decides. Beyond the rim both excesses count: (-1.2, -3, 1.6) has radial distance 2,
    // exceeds by (1, 1) and gives sqrt 2.
    expectTable("cylinder radius 1, half height 2", [](const Vector& p) { return cylinderDistance(p, 1, 2); },
                {
                    {"centre", {0, 0, 0}, -1},
                    {"on the axis, nearer the cap", {0, 1.5, 0}, -0.5},
                    {"on the axis above the cap", {0, 3, 0}, 1},
                    {"on the axis below the base", {0, -2.5, 0}, 0.5},
                    {"on the side", {0.6, 0, 0.8}, 0},
                    {"on the cap", {0.5, 2, 0}, 0},
                    {"on the rim", {0, -2, 1}, 0},
                    {"outside the side", {2, 0, 0}, 1},
                    {"beyond the rim", {2, 3, 0}, kSqrt2},
                    {"beyond the lower rim, off the axes", {-1.2, -3, 1.6}, kSqrt2},
                    {"inside near the rim", {0.9, 1.95, 0}, -0.05},
                });
}

// Radius 3 and height 4: the slanted side is 5 long, its outward normal
// (4, 3) / 5 in the (radial, y) half-plane, its line 4 radial + 3 y = 12.
TEST(SolidDistances, ConeInEveryRegion)
{
    const double inward = 0.5;
    // Where the side is nearest, the value is (4 radial + 3 y - 12) / 5: (0.6, 1.7, 0.8) has
    // radial distance 1, so (4 + 5.1 - 12) / 5 = -0.58. At (0, 1.5, 0) side and base are both 1.5
    // away, the point where the nearest surface changes. (7, 3, 0) is the rim plus 5 times the
    // normal, on the border between the rim's region and the side's.
    expectTable("cone radius 3, height 4", [](const Vector& p) { return coneDistance(p, 3, 4); },
                {
                    {"apex", {0, 4, 0}, 0},
                    {"above the apex on the axis", {0, 6, 0}, 2},
                    {"above the apex, off the axis", {1, 6, 0}, kSqrt5},
                    {"just below the apex", {0, 3.9, 0}, -0.06},
                    {"on the axis, nearer the base", {0, 1, 0}, -1},
                    {"on the axis, as near the base as the side", {0, 1.5, 0}, -1.5},
                    {"on the axis, nearer the side", {0, 2, 0}, -1.2},
                    {"on the axis below the base", {0, -1, 0}, 1},
                    {"below the base, under the disc", {2, -0.5, 0}, 0.5},
                    {"on the base disc", {1, 0, 0}, 0},
                    {"centre of the base", {0, 0, 0}, 0},
                    {"rim", {3, 0, 0}, 0},
                    {"rim, off the axes", {1.8, 0, 2.4}, 0},
                    {"below and beyond the rim", {5, -1, 0}, kSqrt5},
                    {"beyond the rim in the base plane", {4, 0, 0}, 1},
                    {"beyond the rim along the side's normal", {7, 3, 0}, 5},
                    {"middle of the side", {1.5, 2, 0}, 0},
                    {"outside the middle of the side", {1.5 + 1.6, 2 + 1.2, 0}, 2},
                    {"inside the middle of the side", {1.5 - 0.8 * inward, 2 - 0.6 * inward, 0}, -inward},
                    {"inside, nearest the base", {2, 0.1, 0}, -0.1},
                    {"inside, off the axes", {0.6, 1.7, 0.8}, -0.58},
                });
}

// Exact distances, checked against the surface itself: solids of revolution
// are polylines (a circle, for the torus) in the (radial, y) half-plane,
// sampled densely; inside or outside from the shape's own description.
struct HalfPlaneOutline {
    std::vector<std::pair<double, double>> samples;

    // Both ends are included, so adjoining segments repeat their shared corner, which does not
    // change a minimum. count must be positive, since t divides by it.
    void addSegment(double r0, double y0, double r1, double y1, int count)
    {
        for (int i = 0; i <= count; ++i) {
            const double t = static_cast<double>(i) / count;
            samples.push_back({r0 + (r1 - r0) * t, y0 + (y1 - y0) * t});
        }
    }
    // Gives an unsigned distance, since the samples know nothing of inside and outside; the caller
    // adds the sign. An outline without samples gives infinity.
    double distanceFrom(double radial, double y) const
    {
        double nearest = INFINITY;
        for (const auto& s : samples) nearest = std::min(nearest, std::hypot(radial - s.first, y - s.second));
        return nearest;
    }
};

// Pairs the formula under test with its reference. spacing has to be at least the widest gap
// between neighbouring samples, because it also serves as the tolerance of the comparison.
struct RevolutionCase {
    const char* solid;
    std::function<double(const Vector&)> distance;
    HalfPlaneOutline outline;
    std::function<bool(double radial, double y)> inside;
    double spacing;  // between outline samples
};

TEST(SolidDistances, SolidsOfRevolutionAreExactEverywhere)
{
    std::vector<RevolutionCase> cases;
    {
        RevolutionCase cone{"cone 3, 4",
                            [](const Vector& p) { return coneDistance(p, 3, 4); },
                            {},
                            [](double r, double y) { return y > 0 && r / 3 + y / 4 < 1; },
                            0};
        // Only the real surface is traced: the axis bounds the half-plane region but is no part of
        // the solid, and sampling it would give false short distances inside. Base and side both
        // come out at 5e-4 between samples (3 / 6000 and 5 / 10000).
        cone.outline.addSegment(0, 0, 3, 0, 6000);
        cone.outline.addSegment(3, 0, 0, 4, 10000);
        cone.spacing = 5.0 / 10000;
        cases.push_back(cone);
    }
    {
        // A flat, wide cone: its apex angle is far from the 3-4-5 one.
        RevolutionCase cone{"cone 2, 0.5",
                            [](const Vector& p) { return coneDistance(p, 2, 0.5); },
                            {},
                            [](double r, double y) { return y > 0 && r / 2 + y / 0.5 < 1; },
                            0};
        cone.outline.addSegment(0, 0, 2, 0, 8000);
        cone.outline.addSegment(2, 0, 0, 0.5, 8000);
        // The side is sampled more coarsely than the base, about 2.58e-4 against 2.5e-4, so its
        // gap is the one to use.
        cone.spacing = std::hypot(2, 0.5) / 8000;
        cases.push_back(cone);
    }
    {
        RevolutionCase cylinder{"cylinder 1, 2",
                                [](const Vector& p) { return cylinderDistance(p, 1, 2); },
                                {},
                                [](double r, double y) { return r < 1 && std::fabs(y) < 2; },
                                4.0 / 8000};
        // Cap, side and base are all sampled 5e-4 apart (1 / 2000 and 4 / 8000), matching the
        // spacing given above.
        cylinder.outline.addSegment(0, 2, 1, 2, 2000);
        cylinder.outline.addSegment(1, 2, 1, -2, 8000);
        cylinder.outline.addSegment(1, -2, 0, -2, 2000);
        cases.push_back(cylinder);
    }
    {
        RevolutionCase torus{"torus 2, 0.5",
                             [](const Vector& p) { return torusDistance(p, 2, 0.5); },
                             {},
                             [](double r, double y) { return std::hypot(r - 2, y) < 0.5; },
                             0};
        const int count = 8000;
        // Stops before count, because the angle 2 pi would repeat the first sample.
        for (int i = 0; i < count; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / count;
            torus.outline.samples.push_back({2 + 0.5 * std::cos(a), 0.5 * std::sin(a)});
        }
        // The circumference is 2 pi times 0.5, about 3.142; 3.2 rounds it up, so the spacing is
        // not understated.
        torus.spacing = 3.2 / count;
        cases.push_back(torus);
    }

    SeededRandom random(43);
    for (const RevolutionCase& c : cases) {
        for (int i = 0; i < 400; ++i) {
            // A third of the points on or near the axis, where a formula in
            // the radial distance is most easily wrong.
            const bool nearAxis = i % 3 == 0;
            const double spread = nearAxis ? 1e-3 : 4.5;
            // The y range reaches below and above all four solids, the tallest of which ends at 4.
            // The braces fix the order of the three draws as x, y, z.
            const Vector p{random.uniform(-spread, spread), random.uniform(-3, 6), random.uniform(-spread, spread)};
            const double radial = std::hypot(p.x, p.z);
            // The sampling error is largest at the surface and shrinks quickly away from it: with
            // samples 5e-4 apart it is at most 2.5e-4 at distance 0, but only about 3e-8 at
            // distance 1.
            const double unsignedDistance = c.outline.distanceFrom(radial, p.y);
            const double expected = c.inside(radial, p.y) ? -unsignedDistance : unsignedDistance;
            // Sampling the outline overestimates by at most half a spacing.
            EXPECT_NEAR(expected, c.distance(p), c.spacing)
                << c.solid << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
        }
    }
}

TEST(SolidDistances, BoxesAreExactEverywhere)
{
    const Vector half{1, 2, 3};
    SeededRandom random(47);
    for (int i = 0; i < 2000; ++i) {
        const Vector p{random.uniform(-3, 3), random.uniform(-4, 4), random.uniform(-5, 5)};
        // Outside: the distance to the nearest point of the box; inside,
        // the distance to the nearest face.
        const Vector nearest{std::clamp(p.x, -half.x, half.x), std::clamp(p.y, -half.y, half.y),
                             std::clamp(p.z, -half.z, half.z)};
        // Clamping leaves a point inside the box unchanged, so this is exactly 0 there and the
        // test against 0 below picks the right case. For (2, 3, 0) the nearest point is (1, 2, 0),
        // giving sqrt 2.
        const double outside = vectorLength(subtractVectors(p, nearest));
        // Means a distance only when the point is inside; outside, at least one of the three gaps
        // is negative and the value goes unused.
        const double toFace = std::min({half.x - std::fabs(p.x), half.y - std::fabs(p.y), half.z - std::fabs(p.z)});
        const double expected = outside > 0 ? outside : -toFace;
        EXPECT_NEAR(expected, boxDistance(p, half), 1e-15 * 8) << i;

        // Rounded by 0.5: within 0.5 of the box shrunk by 0.5.
        const Vector inner{0.5, 1.5, 2.5};
        const Vector nearestInner{std::clamp(p.x, -inner.x, inner.x), std::clamp(p.y, -inner.y, inner.y),
                                  std::clamp(p.z, -inner.z, inner.z)};
        const double fromInner = vectorLength(subtractVectors(p, nearestInner));
        // Between the shrunk box and the surface the result is still negative: (0.9, 0, 0) is 0.4
        // from the shrunk box, so -0.1. Within the shrunk box fromInner is 0 and says nothing
        // about depth, so the gap to the nearest outer face is used instead.
        const double roundedExpected = fromInner > 0 ? fromInner - 0.5 : -toFace;
        EXPECT_NEAR(roundedExpected, roundedBoxDistance(p, half, 0.5), 1e-15 * 8) << i;
    }
}

// No solid's distance changes faster than the point moves: what lets a
// sphere tracer step by it without passing through the surface.
TEST(SolidDistances, NoneGrowsFasterThanTheDistance)
{
    // std::function lets lambdas of different types share one array. The radius of a rounded box
    // added here must not exceed its smallest half size; this one has 0.3 against 0.4.
    const struct {
        const char* solid;
        std::function<double(const Vector&)> distance;
    } solids[] = {
        {"sphere", [](const Vector& p) { return sphereDistance(p, 1.3); }},
        {"box",
         [](const Vector& p) {
             return boxDistance(p, {1, 0.4, 2});
         }},
        {"rounded box",
         [](const Vector& p) {
             return roundedBoxDistance(p, {1, 0.4, 2}, 0.3);
         }},
        {"torus", [](const Vector& p) { return torusDistance(p, 1.5, 0.4); }},
        {"cylinder", [](const Vector& p) { return cylinderDistance(p, 0.7, 1.1); }},
        {"cone", [](const Vector& p) { return coneDistance(p, 1.2, 2.5); }},
        {"flat cone", [](const Vector& p) { return coneDistance(p, 3, 0.2); }},
    };
    SeededRandom random(53);
    for (const auto& s : solids) {
        for (int i = 0; i < 20000; ++i) {
            const Vector a{random.uniform(-4, 4), random.uniform(-4, 4), random.uniform(-4, 4)};
            // Half the pairs far apart, half close together (where a kink in
            // a wrong formula shows).
            const double reach = i % 2 == 0 ? 4.0 : 1e-3;
            const Vector b = addVectors(
                a, {random.uniform(-reach, reach), random.uniform(-reach, reach), random.uniform(-reach, reach)});
            // Measured from the rounded points rather than from the drawn offset, since the
            // addition may shift b slightly.
            const double apart = vectorLength(subtractVectors(a, b));
            // The fixed 1e-14 allows for rounding in the two distances, which does not shrink with
            // the gap. For points 1e-3 apart the whole allowance is about 1.1e-14, so a slope
            // above 1 by little more than 1e-11 already fails.
            EXPECT_LE(std::fabs(s.distance(a) - s.distance(b)), apart * (1 + 1e-12) + 1e-14)
                << s.solid << " between (" << a.x << ", " << a.y << ", " << a.z << ") and (" << b.x << ", " << b.y
                << ", " << b.z << ")";
        }
    }
}

}  // namespace
