// The fixed workload of the benchmarks: points with |p| <= 1.5, where a
// renderer marching the power-8 fractal spends its evaluations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vector.h"

constexpr std::size_t kBenchPointCount = 4096;

// Deterministic: the same points on every run and every platform.
std::vector<Vector> benchPoints();

// One call of the estimator: the mix of powers and limits artists sweep.
struct BenchCall {
    Vector point;
    double power;
    int32_t limit;
};

// Where the points of a mix lie: near the surface (|p| <= 1.5, as
// benchPoints) or far from it (2 <= |p| <= 8, orbits that escape in a step
// or two).
enum class BenchDistance { Near, Far };

// Which powers of a mix: all (integers 2 to 64 and fractional powers
// between them, half each), or only those up to 8, above 8, or fractional.
enum class BenchPowers { All, UpTo8, Above8, Fractional };

// kBenchPointCount calls, powers and limits 1 to 16 drawn independently of
// the points. Deterministic like benchPoints.
std::vector<BenchCall> benchMix(BenchDistance distance, BenchPowers powers);

// The estimator computed with the C library's functions instead of the
// portable ones (glibc natively, MinGW-w64's in the Windows build): the
// row the portable math is measured against.
double mandelbulbDistanceWithSystemMath(const Vector& point, double power, int32_t limit);

// The estimator on the portable math one call at a time: the bits of the
// plug-in's estimator, without the two-lane pairs.
double mandelbulbDistanceWithScalarPortableMath(const Vector& point, double power, int32_t limit);

// The estimator with newlib's acos and atan2 in place of our own (the
// plug-in's estimator before them), for timing the two side by side.
double mandelbulbDistanceWithNewlibArcs(const Vector& point, double power, int32_t limit);
