/*
 * Iterates the point's orbit first, then estimates the distance from that result alone.
 */
#include "mandelbulb_distance.h"

#include "mandelbulb_orbit.h"

double mandelbulbDistance(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit(iterateMandelbulbOrbit(point, power, limit));
}
