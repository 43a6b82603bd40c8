// The fixed-power estimate at the powers and points whose paths no worked
// orbit takes: powers whose half is odd and at least 3 (N 6, 7, 10, 11),
// and orbits whose squared length rounds to exactly 256. The rows were
// worked by fixed_power_rows.py, beside this file, without the C++: the
// bits by replaying the header's double-precision formulas in Python with
// a correctly rounded logarithm, the value in exact arithmetic from the
// spherical form of the step. The bits are exact, so a logarithm one unit
// in the last place off, or any reordered product, shows in the Linux
// build as well as in the Windows one.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixed_power_mandelbulb.h"

namespace {

struct WorkedRow {
    int power;
    Vector point;
    int32_t limit;
    int32_t steps;
    uint64_t bits;           // fixedPowerMandelbulbDistance in double precision
    const char* exactValue;  // the estimate in exact arithmetic, 25 digits
};

// The first step ends on a squared length of exactly 256.0: at limit 1 the
// orbit stops there (the limit), beyond it the orbit goes on.
struct BailoutRow {
    int power;
    Vector point;
    uint64_t bitsAtLimit1;
    int32_t steps;  // at limit 16
    uint64_t bitsAtLimit16;
};

// Written by fixed_power_rows.py.
const WorkedRow kWorkedRows[] = {
    {6, {0.3, -0.4, 0.5}, 1, 1, 0xbfb6352fd055fa5dull, "-0.08674906574558733676987925"},
    {6, {0.3, -0.4, 0.5}, 2, 2, 0xbfb5b35c94883991ull, "-0.08476809145233787761082543"},
    {6, {0.3, -0.4, 0.5}, 3, 3, 0xbfb25e7191576fecull, "-0.07175359533670158044672886"},
    {6, {-0.7, 0.2, -0.35}, 3, 3, 0xbf9ad2fe166e92a0ull, "-0.02619549762643436914819811"},
    {6, {0.9, 0.5, -0.6}, 16, 2, 0x3fa124fea9de7b61ull, "0.03348537276837393981564383"},
    {6, {0.0, 0.8, 0.0}, 4, 3, 0x3f91eb9298bc982dull, "0.01750020081740204384112064"},
    {6, {0.05, -0.95, 0.02}, 5, 5, 0xbfa0962cf5ede5d7ull, "-0.03239574911180982253337319"},
    {6, {1.2, -0.3, 0.1}, 16, 2, 0x3f9b61d6fbf72bd3ull, "0.02674041664958423041161305"},
    {6, {-0.45, -0.55, -0.62}, 8, 3, 0x3f7e9626160f1853ull, "0.00746741177949246990077283"},
    {6, {0.62, 0.71, -0.18}, 16, 3, 0x3f6b059cb8e213d2ull, "0.003298574541136003468908314"},
    {7, {0.3, -0.4, 0.5}, 1, 1, 0xbfb2a2648f502c8cull, "-0.07279041766030242624822663"},
    {7, {0.3, -0.4, 0.5}, 2, 2, 0xbfa5faa18e820081ull, "-0.04292778839681065493883164"},
    {7, {0.3, -0.4, 0.5}, 3, 3, 0xbf9375acb598e466ull, "-0.01900358065015374476580005"},
    {7, {-0.7, 0.2, -0.35}, 3, 3, 0xbfa0dfd292e7da03ull, "-0.03295763057024107372526562"},
    {7, {0.9, 0.5, -0.6}, 16, 2, 0x3f9e8c9424a4d81aull, "0.02983314012200119612265746"},
    {7, {0.0, 0.8, 0.0}, 4, 3, 0x3f90a5e18fbb497bull, "0.01625778617637639570605444"},
    {7, {0.05, -0.95, 0.02}, 5, 2, 0x3fa54f3e5c7a4e07ull, "0.04162020567778418138901751"},
    {7, {1.2, -0.3, 0.1}, 16, 2, 0x3f96a3b2cf3e9059ull, "0.02210883512420056769925193"},
    {7, {-0.45, -0.55, -0.62}, 8, 3, 0x3f6c234513887ef9ull, "0.003434786715175049602883469"},
    {7, {0.62, 0.71, -0.18}, 16, 3, 0x3f67ddd5c7cdec21ull, "0.002913396396647911787904578"},
    {10, {0.3, -0.4, 0.5}, 1, 1, 0xbfb6b22781a0dd9eull, "-0.08865591921573076084842131"},
    {10, {0.3, -0.4, 0.5}, 2, 2, 0xbfb32a3e22f489bcull, "-0.07486332276724898952026361"},
    {10, {0.3, -0.4, 0.5}, 3, 3, 0xbfb19f072ceb8457ull, "-0.06883282515220069260514407"},
    {10, {-0.7, 0.2, -0.35}, 3, 3, 0xbf6dc28fe5b80a83ull, "-0.003632813500872817483971698"},
    {10, {0.9, 0.5, -0.6}, 16, 2, 0x3f8ccc73420bc9efull, "0.0140618328600554348030482"},
    {10, {0.0, 0.8, 0.0}, 4, 4, 0x3f5ff7fd5fba9e55ull, "0.001951215205659460966894924"},
    {10, {0.05, -0.95, 0.02}, 5, 5, 0xbf93372cd7793cceull, "-0.01876516404291522093208227"},
    {10, {1.2, -0.3, 0.1}, 16, 2, 0x3f8840921e042a9dull, "0.01184190897085573399790882"},
    {10, {-0.45, -0.55, -0.62}, 8, 2, 0x3f94f6c20b9834bdull, "0.02047255702750728928727705"},
    {10, {0.62, 0.71, -0.18}, 16, 3, 0x3f617192415ad337ull, "0.002129350333087389997513368"},
    {11, {0.3, -0.4, 0.5}, 1, 1, 0xbfba37ee08e84626ull, "-0.1024159213777911391351922"},
    {11, {0.3, -0.4, 0.5}, 2, 2, 0xbfba4b761327a525ull, "-0.1027139469876102024018934"},
    {11, {0.3, -0.4, 0.5}, 3, 3, 0xbfba3c8fbbf9c296ull, "-0.1024865945744387478254804"},
    {11, {-0.7, 0.2, -0.35}, 3, 3, 0xbfa48fc70157d824ull, "-0.04015943423648617523424096"},
    {11, {0.9, 0.5, -0.6}, 16, 2, 0x3f8aea5da06af42dull, "0.01314232965284575925654892"},
    {11, {0.0, 0.8, 0.0}, 4, 4, 0x3f6cc5da48d6cb1aull, "0.003512312256782296954246324"},
    {11, {0.05, -0.95, 0.02}, 5, 2, 0x3f9a5c98e5a0529aull, "0.0257438554909464742153048"},
    {11, {1.2, -0.3, 0.1}, 16, 2, 0x3f83b67913c9308cull, "0.009625383297269490521062673"},
    {11, {-0.45, -0.55, -0.62}, 8, 8, 0xbf9c2b9ccc7f42b7ull, "-0.02751011846686664324951215"},
    {11, {0.62, 0.71, -0.18}, 16, 2, 0x3f942a010beb7180ull, "0.01969148288013532594615739"},
};
const BailoutRow kExactly256Rows[] = {
    {8,
     {0x1.ab4fcd41888e2p-2, 0x1.16f043e4b7851p+0, -0x1.96c84efdaf793p-1},
     0x3fc655c4ac48b4c2ull,
     2,
     0x3f8655c4ac651850ull},
    {8,
     {0x1.f16755997d8d6p-2, 0x1.f37170028afaep-1, -0x1.c34a518379956p-1},
     0x3fc7a2434eee7abeull,
     2,
     0x3f87a2434ee06cdfull},
    {8,
     {-0x1.5ff25e31ac85bp-1, -0x1.5ca3822f855b5p-1, 0x1.0435599c71a19p+0},
     0x3fc766817fd91d8eull,
     2,
     0x3f8766817fc04df6ull},
    {2,
     {0x1.ed04bb38a08adp+1, 0x1.e699f317c39fdp-2, 0x1.ad304da12c9fcp-1},
     0x3fe5d20b5ec98b65ull,
     2,
     0x3fa619d0977f80a8ull},
    {2,
     {-0x1.a9780cb6c806fp-2, 0x1.0f322b058a1dap+1, 0x1.7f0b1b20117b2p+1},
     0x3fe923bd7abadd7aull,
     2,
     0x3fa8cdd81d5ff220ull},
    {2,
     {-0x1.ad6f444b18ee2p+1, -0x1.900e4b0597f7bp+0, -0x1.4ac108780ec89p-1},
     0x3fe8484d0728e2b7ull,
     2,
     0x3fa7f366f773598bull},
    {6,
     {-0x1.c5cb67828cec7p-3, -0x1.7dcdf5845c426p+0, -0x1.e363cee89c868p-2},
     0x3fce18d7d24cad57ull,
     2,
     0x3f8e18d7a4413713ull},
    {7,
     {0x1.0f5ff6ed55c77p+0, -0x1.3f853e9c937eap-2, -0x1.ff648f45fc7dep-1},
     0x3fc8b6a78aacd617ull,
     2,
     0x3f88b6a78aab56b4ull},
};

uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Result {
    double distance;
    FixedPowerOrbitEnd end;
};

template <int N>
Result evaluate(const Vector& point, int32_t limit)
{
    return {fixedPowerMandelbulbDistance<N>(point, limit), iterateFixedPowerOrbit<N>(point, limit)};
}

Result evaluateAt(int power, const Vector& point, int32_t limit)
{
    switch (power) {
    case 2:
        return evaluate<2>(point, limit);
    case 6:
        return evaluate<6>(point, limit);
    case 7:
        return evaluate<7>(point, limit);
    case 8:
        return evaluate<8>(point, limit);
    case 10:
        return evaluate<10>(point, limit);
    case 11:
        return evaluate<11>(point, limit);
    }
    ADD_FAILURE() << "no row power " << power;
    return {};
}

std::string shown(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g [%016" PRIx64 "]", value, bitsOf(value));
    return text;
}

TEST(FixedPowerRows, PowersWhoseHalfIsOddToTheLastBit)
{
    for (const WorkedRow& row : kWorkedRows) {
        const Result result = evaluateAt(row.power, row.point, row.limit);
        const std::string where = "N " + std::to_string(row.power) + " at (" + std::to_string(row.point.x) + ", " +
                                  std::to_string(row.point.y) + ", " + std::to_string(row.point.z) + "), limit " +
                                  std::to_string(row.limit);
        EXPECT_EQ(row.steps, result.end.steps) << where;
        double expected;
        std::memcpy(&expected, &row.bits, sizeof expected);
        EXPECT_EQ(row.bits, bitsOf(result.distance))
            << where << ": expected " << shown(expected) << ", got " << shown(result.distance);
        // And the formulas themselves, against exact arithmetic: the double
        // orbit of a few steps stays within a few units in the last place.
        const double exact = std::strtod(row.exactValue, nullptr);
        EXPECT_NEAR(exact, result.distance, 1e-13 * std::fabs(exact)) << where;
    }
}

TEST(FixedPowerRows, SquaredLengthOfExactly256GoesOn)
{
    for (const BailoutRow& row : kExactly256Rows) {
        const std::string where = "N " + std::to_string(row.power) + " at (" + shown(row.point.x) + ", " +
                                  shown(row.point.y) + ", " + shown(row.point.z) + ")";
        const Result first = evaluateAt(row.power, row.point, 1);
        ASSERT_EQ(256.0, first.end.r2) << where << ": the row no longer lands on 256";
        EXPECT_EQ(1, first.end.steps) << where;
        EXPECT_EQ(row.bitsAtLimit1, bitsOf(first.distance)) << where << ": got " << shown(first.distance);
        const Result on = evaluateAt(row.power, row.point, 16);
        EXPECT_EQ(row.steps, on.end.steps) << where << ": an r2 of exactly 256 must not end the orbit";
        EXPECT_GT(on.end.r2, 256.0) << where;
        EXPECT_EQ(row.bitsAtLimit16, bitsOf(on.distance)) << where << ": got " << shown(on.distance);
    }
}

}  // namespace
