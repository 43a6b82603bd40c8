/*
 * Checks the vector functions in two ways: on small hand-worked inputs with known results, and, in
 * the last two tests, on 1000 seeded random inputs each, where algebraic identities must hold
 * within rounding. The table-driven tests compute their results while the table is built, then
 * pass each row to one shared comparison whose label tells which row failed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "seeded_random.h"
#include "vector_arithmetic.h"

namespace {

// Equality is exact, with no tolerance, though -0.0 equals 0.0 and a NaN fails. EXPECT rather than
// ASSERT lets one call report all three components.
void expectVector(const Vector& expected, const Vector& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
}

struct VectorCase {
    const char* what;
    Vector expected;
    Vector actual;
};

TEST(VectorArithmetic, ComponentwiseOperations)
{
    const Vector a{1, 2, 3};
    const Vector b{4, -5, 0.5};
    const VectorCase cases[] = {
        {"a + b", {5, -3, 3.5}, addVectors(a, b)},       {"a - b", {-3, 7, 2.5}, subtractVectors(a, b)},
        {"b - a", {3, -7, -2.5}, subtractVectors(b, a)}, {"a * -2", {-2, -4, -6}, scaleVector(a, -2)},
        {"a * 0", {0, 0, 0}, scaleVector(a, 0)},
    };
    for (const VectorCase& c : cases) expectVector(c.expected, c.actual, c.what);
}

TEST(VectorArithmetic, DotProductAndLength)
{
    EXPECT_EQ(-4.5, dotProduct({1, 2, 3}, {4, -5, 0.5}));
    EXPECT_EQ(0.0, dotProduct({1, 0, 0}, {0, 7, -3}));
    EXPECT_EQ(14.0, dotProduct({1, 2, 3}, {1, 2, 3}));
    // 9 + 16 + 144 = 169 is a perfect square, so the root is exactly 13.
    EXPECT_EQ(13.0, vectorLength({3, 4, 12}));
    EXPECT_EQ(13.0, vectorLength({-12, -3, 4}));
    EXPECT_EQ(0.0, vectorLength({0, 0, 0}));
}

// Right-handed: x cross y = z and the cyclic and anti-cyclic orders.
TEST(VectorArithmetic, CrossProductIsRightHanded)
{
    const Vector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    const VectorCase cases[] = {
        {"x cross y", z, crossProduct(x, y)},
        {"y cross z", x, crossProduct(y, z)},
        {"z cross x", y, crossProduct(z, x)},
        {"y cross x", {0, 0, -1}, crossProduct(y, x)},
        {"x cross x", {0, 0, 0}, crossProduct(x, x)},
        {"(1,2,3) cross (4,5,6)", {-3, 6, -3}, crossProduct({1, 2, 3}, {4, 5, 6})},
    };
    for (const VectorCase& c : cases) expectVector(c.expected, c.actual, c.what);
}

TEST(VectorArithmetic, NormalizeGivesUnitLengthAndKeepsDirection)
{
    expectVector({0, 0, 1}, normalizeVector({0, 0, 8}), "(0, 0, 8)");
    expectVector({-1, 0, 0}, normalizeVector({-0.25, 0, 0}), "(-0.25, 0, 0)");
    // 3/5 and 4/5 have no exact binary form, so these two checks allow a few units in the last
    // place.
    const Vector n = normalizeVector({0, 3, 4});
    EXPECT_DOUBLE_EQ(0.6, n.y);
    EXPECT_DOUBLE_EQ(0.8, n.z);
    expectVector({0, 0, 0}, normalizeVector({0, 0, 0}), "the zero vector has no direction");

    SeededRandom random(17);
    for (int i = 0; i < 1000; ++i) {
        const Vector v{random.uniform(-100, 100), random.uniform(-100, 100), random.uniform(-100, 100)};
        const Vector u = normalizeVector(v);
        // Doubles just above 1 are about 2.2e-16 apart, so this admits one step above 1 and three
        // of the half-sized steps below it.
        EXPECT_NEAR(1.0, vectorLength(u), 4e-16) << i;
        // Parallel, same sense: the cross product vanishes, the dot is |v|.
        EXPECT_NEAR(0.0, vectorLength(crossProduct(u, v)), 1e-13 * vectorLength(v)) << i;
        EXPECT_NEAR(vectorLength(v), dotProduct(u, v), 1e-13 * vectorLength(v)) << i;
    }
}

// The cross product is perpendicular to both factors and as long as the
// parallelogram they span: |a x b|^2 = |a|^2 |b|^2 - (a.b)^2.
TEST(VectorArithmetic, CrossProductIdentities)
{
    SeededRandom random(23);
    for (int i = 0; i < 1000; ++i) {
        const Vector a{random.uniform(-2, 2), random.uniform(-2, 2), random.uniform(-2, 2)};
        const Vector b{random.uniform(-2, 2), random.uniform(-2, 2), random.uniform(-2, 2)};
        const Vector c = crossProduct(a, b);
        // Components stay within 2, so those of c stay within 8 and the products summed here
        // within 16; a fixed tolerance is therefore enough.
        EXPECT_NEAR(0.0, dotProduct(c, a), 1e-14) << i;
        EXPECT_NEAR(0.0, dotProduct(c, b), 1e-14) << i;
        const double ab = dotProduct(a, b);
        EXPECT_NEAR(dotProduct(a, a) * dotProduct(b, b) - ab * ab, dotProduct(c, c), 1e-12) << i;
        // Exact despite rounding if each component is a difference of two separately rounded
        // products: swapping the factors only reverses the subtraction, which flips the sign.
        expectVector(scaleVector(c, -1), crossProduct(b, a), "anti-commutative");
    }
}

}  // namespace
