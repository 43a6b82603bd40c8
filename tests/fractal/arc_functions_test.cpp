// Our arc functions (arc_cosine.h, arc_tangent2.h, arc_pair.h) against a
// table of correctly rounded results (arc_correctly_rounded.txt, from
// mpmath), in every build: every
// result within one step of the correctly rounded double, the conventions
// (signed zeros, infinities, not a number, +-1) exact, and the edge list
// correctly rounded as the measurement says (docs/arithmetic.md). The pair
// of the estimator's step gives the bits of the two functions called alone.
// And the same bits in every build: hashes of both functions over two
// million seeded arguments against arc_functions_identity.expected, which
// every build reads (a change of any coefficient or constant that moves a
// single result shows there, even where it stays within the bounds).
//
// arc_functions_tests [gtest options] TABLE_FILE EXPECTED_FILE
// arc_functions_tests --write EXPECTED_FILE     (writes it afresh)
#include <gtest/gtest.h>

#include <cinttypes>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arc_cosine.h"
#include "arc_pair.h"
#include "arc_tangent2.h"
#include "bit_patterns.h"
#include "seeded_random.h"

namespace {

std::string tablePath;
std::string expectedPath;

struct Row {
    bool atan2;
    bool hard;
    double first, second, rounded;
    std::string line;
};

std::vector<Row> readTable(const std::string& path)
{
    std::vector<Row> rows;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return rows;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        char function[8], kind[8], a[40], b[40], c[40];
        const int fields = std::sscanf(line, "%7s %7s %39s %39s %39s", function, kind, a, b, c);
        Row row;
        row.atan2 = std::strcmp(function, "atan2") == 0;
        row.hard = std::strcmp(kind, "hard") == 0;
        if (fields != (row.atan2 ? 5 : 4)) continue;
        row.first = std::strtod(a, nullptr);
        row.second = row.atan2 ? std::strtod(b, nullptr) : 0.0;
        row.rounded = std::strtod(row.atan2 ? c : b, nullptr);
        row.line = line;
        rows.push_back(row);
    }
    std::fclose(f);
    return rows;
}

// Steps between two doubles of the same sign (not a number: 0 if both are).
uint64_t stepsBetween(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return (std::isnan(a) && std::isnan(b)) ? 0 : UINT64_MAX;
    if (std::signbit(a) != std::signbit(b)) return (a == 0 && b == 0) ? 1 : UINT64_MAX;
    const uint64_t x = bitsOf(a) & 0x7fffffffffffffffull, y = bitsOf(b) & 0x7fffffffffffffffull;
    return x > y ? x - y : y - x;
}

double ours(const Row& row)
{
    return row.atan2 ? kx_arc_tangent2(row.first, row.second) : kx_arc_cosine(row.first);
}

// The values whose results are conventions rather than roundings.
bool isConvention(const Row& row)
{
    const double a = std::fabs(row.first), b = std::fabs(row.second);
    if (row.atan2) return a == 0 || b == 0 || std::isinf(a) || std::isinf(b) || std::isnan(a) || std::isnan(b);
    return a >= 1.0 || std::isnan(a) || a == 0;
}

TEST(ArcFunctions, TableOfCorrectlyRoundedResults)
{
    const std::vector<Row> rows = readTable(tablePath);
    ASSERT_GT(rows.size(), 1000u) << tablePath << ": missing or unreadable";
    int counts[2][2] = {{0, 0}, {0, 0}};  // [hard][correctly rounded]
    int failures = 0;
    for (const Row& row : rows) {
        const double result = ours(row);
        const uint64_t steps = stepsBetween(result, row.rounded);
        counts[row.hard][steps == 0]++;
        const bool wrong = steps > 1 || (steps != 0 && isConvention(row));
        if (wrong && ++failures <= 10) {
            ADD_FAILURE() << row.line << "  gives " << std::hexfloat << result;
        }
    }
    EXPECT_EQ(failures, 0);
    const int edges = counts[0][0] + counts[0][1];
    std::printf("edge rows: %d of %d correctly rounded; hard rows: %d of %d\n", counts[0][1], edges, counts[1][1],
                counts[1][0] + counts[1][1]);
    EXPECT_GE(counts[0][1], edges * 0.99) << "edge rows correctly rounded";
}

TEST(ArcFunctions, StepPairGivesTheBitsOfTheFunctionsAlone)
{
    SeededRandom random(kPairedMathSeed);
    const std::vector<Row> rows = readTable(tablePath);
    int differing = 0;
    auto check = [&differing](double numerator, double denominator, double y, double x) {
        double arcCosine, arcTangent;
        kx_arc_pair(numerator, denominator, y, x, &arcCosine, &arcTangent);
        const double cosineAlone = kx_arc_cosine(numerator / denominator);
        const double tangentAlone = kx_arc_tangent2(y, x);
        if (stepsBetween(arcCosine, cosineAlone) != 0 || stepsBetween(arcTangent, tangentAlone) != 0) {
            if (++differing <= 5) {
                ADD_FAILURE() << std::hexfloat << "pair(" << numerator << ", " << denominator << ", " << y << ", " << x
                              << ") gives " << arcCosine << ", " << arcTangent << "; alone " << cosineAlone << ", "
                              << tangentAlone;
            }
        }
    };
    for (int k = 0; k < 200000; ++k) {
        const double r = random.uniform(0.1, 10.0);
        check(random.uniform(-r, r), r, random.uniform(-10.0, 10.0), random.uniform(-10.0, 10.0));
    }
    // Every edge argument in both places: the arc cosine's as x/1.
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& a = rows[k];
        const Row& b = rows[(k * 7919) % rows.size()];
        check(a.atan2 ? b.first : a.first, 1.0, a.atan2 ? a.first : b.first, a.atan2 ? a.second : b.second);
    }
    EXPECT_EQ(differing, 0);
}

// The sign of y is applied last and exactly.
// Near pi/2 the last bit of the constant's low part decides: arguments
// whose exact acos and atan2 lie within 2^-106 of the midpoint between two
// doubles (found by search, the correctly rounded results from mpmath at
// 300 bits), where a low part one unit in its last place off rounds the
// other way, through the inner path of acos and both octants of atan2 that
// add pi/2.
TEST(ArcFunctions, CorrectlyRoundedNextToTheMidpointsBesidePiOverTwo)
{
    const struct {
        double x;
        double rounded;  // acos(x) and atan2(1, x), correctly rounded
    } cases[] = {
        {0x1.8d313198a2e04p-53, 0x1.921fb54442d17p+0},
        {-0x1.cb3b399d747f5p-55, 0x1.921fb54442d19p+0},
        {-0x1.cb3b399d747f6p-55, 0x1.921fb54442d19p+0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stepsBetween(kx_arc_cosine(c.x), c.rounded), 0) << std::hexfloat << "acos(" << c.x << ")";
        EXPECT_EQ(stepsBetween(kx_arc_tangent2(1.0, c.x), c.rounded), 0) << std::hexfloat << "atan2(1, " << c.x << ")";
        EXPECT_EQ(stepsBetween(kx_arc_tangent2(-1.0, c.x), -c.rounded), 0)
            << std::hexfloat << "atan2(-1, " << c.x << ")";
        EXPECT_EQ(stepsBetween(kx_arc_tangent2(0x1p-3, c.x / 8), c.rounded), 0)
            << std::hexfloat << "atan2(1/8, " << c.x / 8 << ")";
    }
}

TEST(ArcFunctions, ArcTangentIsOddInY)
{
    SeededRandom random(kPairedMathSeed);
    int differing = 0;
    for (int k = 0; k < 200000; ++k) {
        const double y = random.logUniform(1e-30, 1e30),
                     x = ((random.next() & 1) ? -1.0 : 1.0) * random.logUniform(1e-30, 1e30);
        if (bitsOf(kx_arc_tangent2(-y, x)) != (bitsOf(kx_arc_tangent2(y, x)) ^ 0x8000000000000000ull)) {
            if (++differing <= 5) ADD_FAILURE() << std::hexfloat << y << ", " << x;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Not a number with any payload gives not a number, and its bits never
// choose a table entry outside the table (the sanitizer build sees a read
// outside it).
TEST(ArcFunctions, NotANumberWithAnyPayload)
{
    for (uint64_t payload : {0x1ull, 0x12345678ull, 0xffffffffull, 0x7ffffffffffffull}) {
        const double nan = fromBits(0x7ff8000000000000ull | payload);
        const double negativeNan = fromBits(0xfff8000000000000ull | payload);
        for (double other : {1.0, -3.0, 0.0, 0x1p-1074, 1e300}) {
            EXPECT_TRUE(std::isnan(kx_arc_tangent2(nan, other))) << payload;
            EXPECT_TRUE(std::isnan(kx_arc_tangent2(other, negativeNan))) << payload;
            double arcCosine, arcTangent;
            kx_arc_pair(nan, other, other, nan, &arcCosine, &arcTangent);
            EXPECT_TRUE(std::isnan(arcCosine) && std::isnan(arcTangent)) << payload;
        }
        EXPECT_TRUE(std::isnan(kx_arc_tangent2(nan, negativeNan)));
        EXPECT_TRUE(std::isnan(kx_arc_cosine(nan)));
    }
}

// FNV-1a over the results' bits (not a number as one pattern), in blocks:
// acos on [-1, 1] and a little beyond, atan2 in every quadrant over
// quotients from 2^-70 to 2^70 and magnitudes from 2^-40 to 2^40, the
// arguments scaled by powers of two only so that every build draws the
// same ones.
constexpr int kHashBlocks = 20;
constexpr int kHashBlockSize = 100000;

std::vector<uint64_t> resultHashes()
{
    SeededRandom random(kPairedMathSeed ^ 0xA2C5ull);
    std::vector<uint64_t> hashes;
    for (int block = 0; block < kHashBlocks; ++block) {
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int k = 0; k < kHashBlockSize; ++k) {
            double result;
            if (block % 2 == 0) {
                result = kx_arc_cosine(random.uniform(-1.0000001, 1.0000001));
            } else {
                const double x = ((random.next() & 1) ? -1.0 : 1.0) *
                                 std::ldexp(random.uniform(1.0, 2.0), static_cast<int>(random.next() % 81) - 40);
                const double y =
                    ((random.next() & 1) ? -1.0 : 1.0) *
                    std::ldexp(std::fabs(x) * random.uniform(1.0, 2.0), static_cast<int>(random.next() % 141) - 70);
                result = kx_arc_tangent2(y, x);
            }
            const uint64_t bits = std::isnan(result) ? 0x7ff8000000000000ull : bitsOf(result);
            for (int byte = 0; byte < 8; ++byte) {
                hash ^= (bits >> (8 * byte)) & 0xff;
                hash *= 0x100000001b3ull;
            }
        }
        hashes.push_back(hash);
    }
    return hashes;
}

TEST(ArcFunctions, SameBitsAsTheExpectedFile)
{
    std::vector<uint64_t> expected;
    std::FILE* f = std::fopen(expectedPath.c_str(), "r");
    ASSERT_NE(f, nullptr) << expectedPath << ": cannot read";
    char line[128];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long long hash;
        int block;
        if (std::sscanf(line, "block %d %llx", &block, &hash) == 2) expected.push_back(hash);
    }
    std::fclose(f);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kHashBlocks)) << expectedPath;
    const std::vector<uint64_t> actual = resultHashes();
    for (int block = 0; block < kHashBlocks; ++block) {
        EXPECT_EQ(actual[block], expected[block])
            << "block " << block << " (" << (block % 2 ? "atan2" : "acos") << ") differs";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        std::FILE* f = std::fopen(argv[2], "w");
        if (f == nullptr) {
            std::fprintf(stderr, "%s: cannot write\n", argv[2]);
            return 2;
        }
        std::fprintf(f,
                     "# FNV-1a hashes of kx_arc_cosine (even blocks) and kx_arc_tangent2 (odd blocks), %d "
                     "seeded arguments a block\n",
                     kHashBlockSize);
        const std::vector<uint64_t> hashes = resultHashes();
        for (int block = 0; block < kHashBlocks; ++block) {
            std::fprintf(f, "block %d %016" PRIx64 "\n", block, hashes[static_cast<size_t>(block)]);
        }
        return std::fclose(f) == 0 ? 0 : 2;
    }
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [gtest options] TABLE_FILE EXPECTED_FILE | --write EXPECTED_FILE\n", argv[0]);
        return 2;
    }
    tablePath = argv[1];
    expectedPath = argv[2];
    return RUN_ALL_TESTS();
}
