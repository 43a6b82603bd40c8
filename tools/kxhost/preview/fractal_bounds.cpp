#include "fractal_bounds.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Measured on kxhost's copy of the estimator at nine powers across each
// range and every limit from 1 to 16, 20000 points a power and limit with
// 0.9 <= |p| <= 3.3 (up to 8 for powers up to 10), with 0.02 added to the
// largest surface radius seen and 0.05 to the largest radius the
// empty-space rule needed. Each range holds its upper end; the bounds
// shrink as the power grows. Below a power of about 3 the empty-space rule
// needs a sphere larger than the one marching starts in, and spares
// little.
struct MeasuredBounds {
    double upToPower;
    FractalBounds bounds;
};
const MeasuredBounds kMeasuredBounds[] = {
    {2.5, {2.03, 4.54}}, {3, {1.56, 3.28}}, {3.5, {1.38, 2.67}}, {4, {1.32, 2.32}},  {5, {1.28, 2.09}},
    {6, {1.21, 1.81}},   {7, {1.17, 1.64}}, {8, {1.14, 1.55}},   {10, {1.12, 1.48}}, {12, {1.10, 1.46}},
    {16, {1.09, 1.46}},  {24, {1.08, 1.45}}, {32, {1.06, 1.45}}, {64, {1.05, 1.45}},
};

} // namespace

FractalBounds fractalBoundsFor(double power)
{
    // The node's own holding of N: not a number and below 2 are 2, above
    // 64 is 64.
    const double held = std::isnan(power) ? 2.0 : std::clamp(power, 2.0, 64.0);
    for (const MeasuredBounds& range : kMeasuredBounds) {
        if (held <= range.upToPower) return range.bounds;
    }
    return kMeasuredBounds[std::size(kMeasuredBounds) - 1].bounds;
}
