// The fixed workload of the benchmarks: points with |p| <= 1.5, where a
// renderer marching the power-8 fractal spends its evaluations.
#pragma once

#include <cstddef>
#include <vector>

#include "mandelbulb_distance.h"

constexpr std::size_t kBenchPointCount = 4096;

// Deterministic: the same points on every run and every platform.
std::vector<Vector> benchPoints();

// The estimator computed with the C library's functions instead of the
// portable ones (glibc natively, MinGW-w64's in the Windows build): the
// row the portable math is measured against.
double mandelbulbDistanceWithSystemMath(const Vector& point, double power, int32_t limit);

// The estimator on the portable math one call at a time: the bits of the
// plug-in's estimator, without the two-lane pairs.
double mandelbulbDistanceWithScalarPortableMath(const Vector& point, double power, int32_t limit);
