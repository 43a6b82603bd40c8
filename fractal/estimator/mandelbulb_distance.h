// Distance estimate to the surface of the power-n Zuzevidovi fractal.
//
// Pure arithmetic on its arguments: no host type, no state, no allocation.
// Any number of calls may run at the same time from any threads.
#pragma once

#include <cstdint>

#include "vector.h"

// Estimates the distance from `point` to the surface of the fractal of
// power `power`, iterating at most `limit` steps (0 or less makes none) or
// until the orbit's squared length exceeds 256. The polar axis is +y.
//
// Nothing is tested: the result may be negative (bounded orbits), zero,
// infinite or not a number (the origin, points on the y axis, huge powers).
// Callers that need a finite value replace the non-finite ones themselves.
double mandelbulbDistance(const Vector& point, double power, int32_t limit);
