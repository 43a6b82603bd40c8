#include "mandelbulb_distance.h"

#include "mandelbulb_orbit.h"

// Flattened: the orbit, its step's math and the estimate compile into this
// one function (the rare paths stay calls), so that no call or spill
// separates one step's chains from the next's.
__attribute__((flatten)) double mandelbulbDistance(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit(iterateMandelbulbOrbit(point, power, limit));
}
