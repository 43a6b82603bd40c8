// The correctly rounded two-lane sine and cosine, in every build (the
// Windows one under Wine): a table of hard and edge arguments with their
// correctly rounded results (tests/fractal/data/rounded_sincos_cases.txt,
// from mpmath), random angles against libquadmath's 113-bit sinq and cosq,
// the lanes against each other, the scalar function's bits where the pair
// hands over to it, and the pieces (table, reduction constants,
// polynomials, the fast path's error and how often the slow path runs)
// against their own bounds. The proof on every covered argument is
// rounded_sincos_exhaustive_tests (slow, outside CI).
//
// rounded_sincos_tests [gtest options] CASES_FILE
#include <gtest/gtest.h>

#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "file_argument_main.h"
#include "seeded_random.h"
#include "two_lane_sincos_rounded.h"

namespace {

std::string casesPath;
constexpr double kPi = 3.14159265358979323846;
constexpr int kRandomPairs = 300000;

// The bits, with every not-a-number as one.
uint64_t valueBits(double v)
{
    return std::isnan(v) ? 0x7ff8000000000000ull : bitsOf(v);
}

struct Lanes {
    double sine[2], cosine[2];
};

Lanes pair(double a, double b)
{
    __m128d s, c;
    kx_sincos_rounded_pair(_mm_set_pd(b, a), &s, &c);
    Lanes out;
    _mm_storeu_pd(out.sine, s);
    _mm_storeu_pd(out.cosine, c);
    return out;
}

// Counts failures and keeps the first few.
class Failures {
public:
    void add(const char* what, double x, double got, double expected)
    {
        if (count_++ < 5) {
            char text[160];
            std::snprintf(text, sizeof text, "%s(%a): %a, expected %a\n", what, x, got, expected);
            examples_ += text;
        }
    }
    void expect(const char* what, double x, double got, double expected)
    {
        if (valueBits(got) != valueBits(expected)) add(what, x, got, expected);
    }
    int count() const { return count_; }
    const std::string& examples() const { return examples_; }

private:
    int count_ = 0;
    std::string examples_;
};

struct Case {
    double x, sine, cosine;
};

std::vector<Case> readCases(const std::string& path)
{
    std::vector<Case> cases;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return cases;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        Case c;
        if (std::sscanf(line, "%la %la %la", &c.x, &c.sine, &c.cosine) == 3) cases.push_back(c);
    }
    std::fclose(f);
    return cases;
}

TEST(RoundedSinCos, HardAndEdgeArgumentsHaveTheirCorrectlyRoundedResults)
{
    const std::vector<Case> cases = readCases(casesPath);
    ASSERT_GE(cases.size(), 50u) << casesPath << ": cannot read, or too few cases";
    const double partners[] = {0.5, -3.0, 1023.0, 0x1.921fb6p+0};
    Failures failures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const double partner = partners[i % 4];
        const Lanes first = pair(c.x, partner), second = pair(partner, c.x);
        failures.expect("sin, lane 0", c.x, first.sine[0], c.sine);
        failures.expect("cos, lane 0", c.x, first.cosine[0], c.cosine);
        failures.expect("sin, lane 1", c.x, second.sine[1], c.sine);
        failures.expect("cos, lane 1", c.x, second.cosine[1], c.cosine);
    }
    EXPECT_EQ(failures.count(), 0) << failures.examples();
}

struct Random : SeededRandom {
    Random() : SeededRandom(kPairedMathSeed ^ 0x51C05ull) {}
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
};

// Single-precision angles: the estimator's (n times an angle of at most
// pi), any bit pattern below 1024, a few steps from a multiple of pi/2 or
// of the table's step pi/1024, tiny ones.
float drawAngle(Random& random)
{
    switch (random.next() % 5) {
    case 0:
        return static_cast<float>(random.uniform(0.0, kPi) * random.uniform(2.0, 64.0));
    case 1:
        return static_cast<float>(random.uniform(-64.0 * kPi, 64.0 * kPi));
    case 2: {
        const uint32_t bits = static_cast<uint32_t>(random.next() % 0x44800000u);
        return floatFromBits(bits | ((random.next() & 1) ? 0x80000000u : 0u));
    }
    case 3: {
        const double step = (random.next() & 1) ? kPi / 2 : kPi / 1024;
        const float near = static_cast<float>(random.between(-650 * 512, 650 * 512) * step / ((step > 1) ? 512 : 1));
        uint32_t bits;
        std::memcpy(&bits, &near, sizeof bits);
        return floatFromBits(bits + static_cast<uint32_t>(random.between(-3, 3)));
    }
    default:
        return static_cast<float>(((random.next() & 1) ? -1.0 : 1.0) * random.logUniform(1e-44, 1e-2));
    }
}

double roundedSine(float x)
{
    return x == 0.0f ? static_cast<double>(x) : static_cast<double>(sinq(static_cast<__float128>(x)));
}

double roundedCosine(float x)
{
    return static_cast<double>(cosq(static_cast<__float128>(x)));
}

TEST(RoundedSinCos, RandomAnglesAreCorrectlyRoundedInEitherLane)
{
    Random random;
    Failures failures;
    for (int i = 0; i < kRandomPairs; ++i) {
        float a = drawAngle(random), b = drawAngle(random);
        if (!(std::fabs(a) < 1024.0f)) a = 1.0f;
        if (!(std::fabs(b) < 1024.0f)) b = -1.0f;
        const Lanes ab = pair(a, b), ba = pair(b, a);
        failures.expect("sin", a, ab.sine[0], roundedSine(a));
        failures.expect("cos", a, ab.cosine[0], roundedCosine(a));
        failures.expect("sin", b, ab.sine[1], roundedSine(b));
        failures.expect("cos", b, ab.cosine[1], roundedCosine(b));
        // The lanes against each other: the same angle in the other lane.
        failures.expect("sin, swapped lanes", a, ba.sine[1], ab.sine[0]);
        failures.expect("cos, swapped lanes", b, ba.cosine[0], ab.cosine[1]);
    }
    EXPECT_EQ(failures.count(), 0) << failures.examples();
}

TEST(RoundedSinCos, UncoveredArgumentsHaveTheScalarFunctionsBits)
{
    const double uncovered[] = {
        1024.0,
        -1024.0,
        1024.0625,
        65536.5,
        0x1.fffffep127,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        0.1,
        kPi,
        -kPi / 2,
        1e-300,
        std::nextafter(1.0, 2.0),  // doubles that are not single precision
        1e300,
        std::numeric_limits<double>::max(),
    };
    Failures failures;
    for (double x : uncovered) {
        for (double partner : {0.25, -700.0}) {
            double s, c;
            kx_newlib_sincos(x, &s, &c);
            const Lanes first = pair(x, partner), second = pair(partner, x);
            failures.expect("sin, lane 0", x, first.sine[0], s);
            failures.expect("cos, lane 0", x, first.cosine[0], c);
            failures.expect("sin, lane 1", x, second.sine[1], s);
            failures.expect("cos, lane 1", x, second.cosine[1], c);
            // The covered partner is not disturbed.
            failures.expect("sin of the partner", partner, first.sine[1], roundedSine(static_cast<float>(partner)));
        }
    }
    EXPECT_EQ(failures.count(), 0) << failures.examples();
}

// The fast path's error stays below the bound the rounding test assumes
// (2^-68 claimed, 2^-67 assumed), the slow path's below 2^-95, the slow
// path runs about once in 8000 results, and where the fast path decides
// the slow path agrees.
TEST(RoundedSinCos, FastPathWithinItsBoundSlowPathRareAndInAgreement)
{
    Random random;
    double largest = 0.0, largestSlow = 0.0;
    int slow = 0, results = 0;
    Failures failures;
    for (int i = 0; i < kRandomPairs; ++i) {
        const float a = drawAngle(random), b = drawAngle(random);
        if (!(std::fabs(a) < 1024.0f) || !(std::fabs(b) < 1024.0f)) continue;
        const KxSinCosFast fast = kx_rounded_sincos_fast(_mm_set_pd(b, a));
        double parts[4][2];
        _mm_storeu_pd(parts[0], fast.sin_hi);
        _mm_storeu_pd(parts[1], fast.sin_lo);
        _mm_storeu_pd(parts[2], fast.cos_hi);
        _mm_storeu_pd(parts[3], fast.cos_lo);
        const float angles[2] = {a, b};
        for (int lane = 0; lane < 2; ++lane) {
            __float128 qs, qc;
            sincosq(static_cast<__float128>(angles[lane]), &qs, &qc);
            KxDoubleDouble slowSine, slowCosine;
            kx_rounded_sincos_slow(angles[lane], &slowSine, &slowCosine);
            const __float128 exact[2] = {qs, qc};
            const double slowHi[2] = {slowSine.hi, slowCosine.hi};
            const KxDoubleDouble slowPairs[2] = {slowSine, slowCosine};
            for (int f = 0; f < 2; ++f) {
                const double hi = parts[2 * f][lane], lo = parts[2 * f + 1][lane];
                ++results;
                if (exact[f] != 0) {
                    const double e =
                        static_cast<double>(fabsq((static_cast<__float128>(hi) + lo - exact[f]) / exact[f]));
                    if (e > largest) largest = e;
                    const double slowError = static_cast<double>(
                        fabsq((static_cast<__float128>(slowPairs[f].hi) + slowPairs[f].lo - exact[f]) / exact[f]));
                    if (slowError > largestSlow) largestSlow = slowError;
                }
                if (hi + lo * KX_SINCOS_ROUNDING_TEST == hi) {
                    if (bitsOf(slowHi[f]) != bitsOf(hi) && angles[lane] != 0.0f)
                        failures.add(f ? "cos, slow path" : "sin, slow path", angles[lane], slowHi[f], hi);
                } else {
                    ++slow;
                    if (bitsOf(slowHi[f]) != bitsOf(static_cast<double>(exact[f])))
                        failures.add(f ? "cos, slow path" : "sin, slow path", angles[lane], slowHi[f],
                                     static_cast<double>(exact[f]));
                }
            }
        }
    }
    EXPECT_LT(largest, 0x1p-68) << "largest fast-path error 2^" << std::log2(largest);
    // The slow path's pair on every angle, not only where it is needed.
    EXPECT_LT(largestSlow, 0x1p-95) << "largest slow-path error 2^" << std::log2(largestSlow);
    EXPECT_EQ(failures.count(), 0) << failures.examples();
    // About 1 in 8000 where |lo| / ulp is spread evenly (2^-13 of its
    // range), fewer for tiny angles (1 in 30832 over every covered
    // argument): a bound much looser or tighter shows here.
    EXPECT_GT(slow, results / 200000) << slow << " of " << results << " results took the slow path";
    EXPECT_LT(slow, results / 2000) << slow << " of " << results << " results took the slow path";
}

// The table's steps, the reduction's constants and the polynomials, in
// 113-bit arithmetic, against their design errors.
TEST(RoundedSinCos, TableConstantsAndPolynomialsMeetTheirBounds)
{
    const KxRoundedSinCosTable* K = kx_rounded_sincos_constants();
    const __float128 step = 4 * atanq(static_cast<__float128>(1)) / 1024;
    int badSteps = 0;
    for (int j = 0; j < 512; ++j) {
        const KxSinCosStep& e = K->steps[j];
        const __float128 exact[2] = {sinq(j * step), cosq(j * step)};
        const double hi[2] = {e.sin_hi, e.cos_hi}, lo[2] = {e.sin_lo, e.cos_lo};
        for (int f = 0; f < 2; ++f) {
            const __float128 pair = static_cast<__float128>(hi[f]) + lo[f];
            const __float128 tail = K->step_tails[j][f];
            // hi + lo good to 2^-78 for the fast path, with a tail to 2^-105
            // for the slow one; hi short enough for exact products.
            if (fabsq(pair - exact[f]) > static_cast<__float128>(0x1p-78) * fabsq(exact[f])) ++badSteps;
            if (fabsq(pair + tail - exact[f]) > static_cast<__float128>(0x1p-105) * fabsq(exact[f])) ++badSteps;
            if ((bitsOf(hi[f]) & ((1ull << 27) - 1)) != 0) ++badSteps;
        }
    }
    EXPECT_EQ(badSteps, 0);

    const double parts[4] = {kx_lane0(K->step1), kx_lane0(K->step2), kx_lane0(K->step3), kx_lane0(K->step4)};
    const __float128 sum = ((static_cast<__float128>(parts[0]) + parts[1]) + parts[2]) + parts[3];
    EXPECT_LT(static_cast<double>(fabsq(sum - step) / step), 0x1p-110);
    EXPECT_EQ(kx_lane0(K->steps_per_radian), static_cast<double>(1 / step));
    // The exactness the reduction relies on: n * step1, n * step2 and
    // n * step3 exact for n below 2^19 (at most 34 significant bits each).
    for (double part : {parts[0], parts[1], parts[2]}) {
        uint64_t mantissa = (bitsOf(part) & ((1ull << 52) - 1)) | (1ull << 52);
        int bits = 53;
        while ((mantissa & 1) == 0) {
            mantissa >>= 1;
            --bits;
        }
        EXPECT_LE(bits, 34) << part;
    }

    // The fitted polynomials on t in [0, pi/2048], against their measured
    // errors: a wrong last digit of a leading coefficient shows.
    // Signed: a fit's error swings both ways, and a wrong digit pushes one
    // of its extremes out whichever way it goes.
    double sineLow = 0.0, sineHigh = 0.0, cosineLow = 0.0, cosineHigh = 0.0;
    for (int i = 1; i <= 4096; ++i) {
        const __float128 t = step / 2 * i / 4096;
        const __float128 z = t * t;
        const __float128 p = static_cast<__float128>(kx_lane0(K->sine_poly[0])) +
                             z * (kx_lane0(K->sine_poly[1]) + z * static_cast<__float128>(kx_lane0(K->sine_poly[2])));
        const __float128 q = static_cast<__float128>(kx_lane0(K->cosine_poly[0])) + z * kx_lane0(K->cosine_poly[1]);
        const double sineError = static_cast<double>((t + t * z * p - sinq(t)) / t);
        const double cosineError = static_cast<double>(1 - z / 2 + z * z * q - cosq(t));
        sineLow = std::fmin(sineLow, sineError);
        sineHigh = std::fmax(sineHigh, sineError);
        cosineLow = std::fmin(cosineLow, cosineError);
        cosineHigh = std::fmax(cosineHigh, cosineError);
    }
    // Measured: sine 0 to 2^-75.28 (the leading coefficient's rounding
    // makes it one-sided), cosine -2^-93.18 to 2^-94.48; a fifth more is
    // allowed.
    EXPECT_GT(sineLow, -0x1p-80);
    EXPECT_LT(sineHigh, 0x1.f8p-76);
    EXPECT_GT(cosineLow, -0x1.1p-93);
    EXPECT_LT(cosineHigh, 0x1.b0p-95);
}

}  // namespace

int main(int argc, char** argv)
{
    return runTestsOnFile(argc, argv, casesPath, "CASES_FILE");
}
