// Spheres about the origin that hold the fractal, as kxhost's renderer,
// overshoot and mesh take them and the guides quote them. Measured on
// kxhost's copy of the estimator; changing one changes the images and the
// counts that are compared bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>

#include "node_contract.h"

// The spheres of one power, for every Iterations value from 1 to 16 (the
// power held as the node holds it).
struct FractalBounds {
    // No point farther out has a Distance below the renderer's hit
    // distance: the surface the preview shows lies inside.
    double surfaceRadius;
    // At a point p outside this sphere Distance is at least
    // min(sphereDistance(p, emptyBeyond), 0.25), which is all that the
    // marching, the shadows and the ambient occlusion need to know there.
    double emptyBeyond;
};

namespace bounding_spheres {

// A ball that holds the fractal for every power from 2.5 up, with room to
// spare (below that the surface reaches farther: 1.848 at N 2.1). Overshoot
// draws its points from it; the renderer starts marching where a ray
// enters it, or the power's own surface sphere where that is larger.
constexpr double kBallRadius = 1.75;

// Measured at nine powers across each range and every limit from 1 to 16,
// 20000 points a power and limit with 0.9 <= |p| <= 3.3 (up to 8 for
// powers up to 10), with 0.02 added to the largest surface radius seen and
// 0.05 to the largest radius the empty-space rule needed. Each range holds
// its upper end; the bounds shrink as the power grows. Below a power of
// about 3 the empty-space rule needs a sphere larger than kBallRadius, and
// spares little.
struct MeasuredBounds {
    double upToPower;
    FractalBounds bounds;
};
constexpr MeasuredBounds kMeasuredBounds[] = {
    {2.5, {2.03, 4.54}}, {3, {1.56, 3.28}},  {3.5, {1.38, 2.67}}, {4, {1.32, 2.32}},  {5, {1.28, 2.09}},
    {6, {1.21, 1.81}},   {7, {1.17, 1.64}},  {8, {1.14, 1.55}},   {10, {1.12, 1.48}}, {12, {1.10, 1.46}},
    {16, {1.09, 1.46}},  {24, {1.08, 1.45}}, {32, {1.06, 1.45}},  {64, {1.05, 1.45}},
};

}  // namespace bounding_spheres

inline FractalBounds fractalBoundsFor(double power)
{
    using namespace node_contract;
    using bounding_spheres::kMeasuredBounds;
    // The node's own holding of N: not a number and below the lowest power
    // are the lowest, above the highest the highest.
    const double held = std::isnan(power) ? kLowestPower : std::clamp(power, kLowestPower, kHighestPower);
    for (const bounding_spheres::MeasuredBounds& range : kMeasuredBounds) {
        if (held <= range.upToPower) return range.bounds;
    }
    return kMeasuredBounds[std::size(kMeasuredBounds) - 1].bounds;
}
