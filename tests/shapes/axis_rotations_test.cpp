#include <gtest/gtest.h>

#include <cmath>

#include "axis_rotations.h"
#include "seeded_random.h"
#include "vector_arithmetic.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kQuarterTurn = kPi / 2;
// cos(pi/2) in double is about 6.1e-17, not 0.
constexpr double kTolerance = 1e-15;

void expectNear(const Vector& expected, const Vector& actual, double tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

typedef Vector (*Rotation)(const Vector&, double);

struct QuarterTurnCase {
    const char* what;
    Rotation rotate;
    Vector from;
    Vector to;
};

// Counter-clockwise seen from the positive axis: z takes x to y, x takes y
// to z, y takes z to x; the axis itself stays.
const QuarterTurnCase kQuarterTurns[] = {
    {"about z: x to y", rotateAboutZ, {1, 0, 0}, {0, 1, 0}},
    {"about z: y to -x", rotateAboutZ, {0, 1, 0}, {-1, 0, 0}},
    {"about z: z stays", rotateAboutZ, {0, 0, 1}, {0, 0, 1}},
    {"about x: y to z", rotateAboutX, {0, 1, 0}, {0, 0, 1}},
    {"about x: z to -y", rotateAboutX, {0, 0, 1}, {0, -1, 0}},
    {"about x: x stays", rotateAboutX, {1, 0, 0}, {1, 0, 0}},
    {"about y: z to x", rotateAboutY, {0, 0, 1}, {1, 0, 0}},
    {"about y: x to -z", rotateAboutY, {1, 0, 0}, {0, 0, -1}},
    {"about y: y stays", rotateAboutY, {0, 1, 0}, {0, 1, 0}},
    {"about y: a general point", rotateAboutY, {1, 2, 3}, {3, 2, -1}},
};

TEST(AxisRotations, QuarterTurns)
{
    for (const QuarterTurnCase& c : kQuarterTurns) {
        expectNear(c.to, c.rotate(c.from, kQuarterTurn), kTolerance, c.what);
        // A quarter turn back undoes it.
        expectNear(c.from, c.rotate(c.to, -kQuarterTurn), kTolerance, c.what);
    }
}

TEST(AxisRotations, Compositions)
{
    const Vector p{1, 2, 3};
    expectNear({1, 0, 0}, rotateAboutY(rotateAboutX({0, 1, 0}, kQuarterTurn), kQuarterTurn), kTolerance,
               "y to z about x, then z to x about y");
    expectNear({0, 1, 0}, rotateAboutZ(rotateAboutY({0, 0, 1}, kQuarterTurn), kQuarterTurn), kTolerance,
               "z to x about y, then x to y about z");
    expectNear({0, 0, 1}, rotateAboutX(rotateAboutZ({1, 0, 0}, kQuarterTurn), kQuarterTurn), kTolerance,
               "x to y about z, then y to z about x");
    expectNear({-1, 2, -3}, rotateAboutY(rotateAboutY(p, kQuarterTurn), kQuarterTurn), 4 * kTolerance,
               "two quarter turns about y are a half turn");
    expectNear({-1, 2, -3}, rotateAboutY(p, kPi), 4 * kTolerance, "a half turn about y");
    Vector fourTimes = p;
    for (int i = 0; i < 4; ++i) fourTimes = rotateAboutZ(fourTimes, kQuarterTurn);
    expectNear(p, fourTimes, 8 * kTolerance, "four quarter turns about z");
    // The axes are not interchangeable: about x then y differs from y then x.
    const Vector xy = rotateAboutY(rotateAboutX(p, kQuarterTurn), kQuarterTurn);
    const Vector yx = rotateAboutX(rotateAboutY(p, kQuarterTurn), kQuarterTurn);
    expectNear({2, -3, -1}, xy, 4 * kTolerance, "about x, then about y");
    expectNear({3, 1, 2}, yx, 4 * kTolerance, "about y, then about x");
}

// A quarter turn about a coordinate axis a is v -> a x v + (a.v) a: the
// rotations and the cross product agree on what counter-clockwise is.
TEST(AxisRotations, QuarterTurnMatchesTheCrossProduct)
{
    const struct {
        Rotation rotate;
        Vector axis;
    } axes[] = {{rotateAboutX, {1, 0, 0}}, {rotateAboutY, {0, 1, 0}}, {rotateAboutZ, {0, 0, 1}}};
    SeededRandom random(31);
    for (int i = 0; i < 300; ++i) {
        const Vector v{random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3)};
        for (const auto& a : axes) {
            const Vector expected = addVectors(crossProduct(a.axis, v), scaleVector(a.axis, dotProduct(a.axis, v)));
            expectNear(expected, a.rotate(v, kQuarterTurn), 1e-15 * 8, "quarter turn as a cross product");
        }
    }
}

// Any angle: the plane's coordinates turn by (cos, sin), lengths and the
// component along the axis stay, and turning back restores the vector.
TEST(AxisRotations, GeneralAnglesKeepLengthsAndTheAxis)
{
    const double angle = 1.0;
    expectNear({std::cos(angle), std::sin(angle), 0}, rotateAboutZ({1, 0, 0}, angle), 2e-16, "x about z by 1");
    expectNear({0, std::cos(angle), std::sin(angle)}, rotateAboutX({0, 1, 0}, angle), 2e-16, "y about x by 1");
    expectNear({std::sin(angle), 0, std::cos(angle)}, rotateAboutY({0, 0, 1}, angle), 2e-16, "z about y by 1");

    SeededRandom random(37);
    for (int i = 0; i < 1000; ++i) {
        const Vector v{random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3)};
        const double a = random.uniform(-10, 10);
        const Vector rx = rotateAboutX(v, a), ry = rotateAboutY(v, a), rz = rotateAboutZ(v, a);
        EXPECT_EQ(v.x, rx.x) << i;
        EXPECT_EQ(v.y, ry.y) << i;
        EXPECT_EQ(v.z, rz.z) << i;
        EXPECT_NEAR(vectorLength(v), vectorLength(rx), 1e-14) << i;
        EXPECT_NEAR(vectorLength(v), vectorLength(ry), 1e-14) << i;
        EXPECT_NEAR(vectorLength(v), vectorLength(rz), 1e-14) << i;
        expectNear(v, rotateAboutX(rx, -a), 1e-14, "back about x");
        expectNear(v, rotateAboutY(ry, -a), 1e-14, "back about y");
        expectNear(v, rotateAboutZ(rz, -a), 1e-14, "back about z");
    }
}

}  // namespace
