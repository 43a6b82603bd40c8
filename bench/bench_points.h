// The fixed workload of the benchmarks: points with |p| <= 1.5, where a
// renderer marching the power-8 fractal spends its evaluations.
#pragma once

#include <cstddef>
#include <vector>

#include "mandelbulb_distance.h"

constexpr std::size_t kBenchPointCount = 4096;

// Deterministic: the same points on every run and every platform.
std::vector<Vector> benchPoints();
