// The shape-distance toolkit: vector arithmetic, rotations about the
// coordinate axes, signed distances to simple solids and the fixed-power
// variants of the fractal's orbit and estimate, all on the estimator's
// Vector. Plain functions with no state: any number of calls may run at
// the same time from any threads.
#pragma once

#include "axis_rotations.h"
#include "fixed_power_mandelbulb.h"
#include "solid_distances.h"
#include "vector_arithmetic.h"
