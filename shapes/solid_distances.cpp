#include "solid_distances.h"

#include <algorithm>
#include <cmath>

#include "vector_arithmetic.h"

namespace {

// Solids of revolution about y are worked in the half-plane through the
// axis and the point: (distance from the axis, y). By symmetry the nearest
// surface point lies in that same half-plane.
struct HalfPlanePoint {
    double radial, y;
};

HalfPlanePoint halfPlaneOf(const Vector& p)
{
    return {std::sqrt(p.x * p.x + p.z * p.z), p.y};
}

double lengthOf(double a, double b)
{
    return std::sqrt(a * a + b * b);
}

// Distance from q to the segment from `from` to `to` in the half-plane.
double segmentDistance(HalfPlanePoint q, HalfPlanePoint from, HalfPlanePoint to)
{
    const double edgeRadial = to.radial - from.radial;
    const double edgeY = to.y - from.y;
    const double offsetRadial = q.radial - from.radial;
    const double offsetY = q.y - from.y;
    const double along =
        std::clamp((offsetRadial * edgeRadial + offsetY * edgeY) / (edgeRadial * edgeRadial + edgeY * edgeY), 0.0, 1.0);
    return lengthOf(offsetRadial - edgeRadial * along, offsetY - edgeY * along);
}

}  // namespace

double sphereDistance(const Vector& p, double radius)
{
    return vectorLength(p) - radius;
}

// Per axis, how far the point lies beyond the face (negative: inside the
// slab). Outside, the distance is the length of the positive parts (to a
// face, an edge or a corner); inside, the nearest face is the one with the
// largest, least negative, part.
double boxDistance(const Vector& p, const Vector& halfSize)
{
    const double qx = std::fabs(p.x) - halfSize.x;
    const double qy = std::fabs(p.y) - halfSize.y;
    const double qz = std::fabs(p.z) - halfSize.z;
    const Vector beyond{std::max(qx, 0.0), std::max(qy, 0.0), std::max(qz, 0.0)};
    return vectorLength(beyond) + std::min(std::max(qx, std::max(qy, qz)), 0.0);
}

// The points within `radius` of the box shrunk by `radius`: outside and in
// the rounded shell that is the shrunk box's distance less the radius, and
// deeper inside the same holds, since the flat faces lie `radius` beyond
// the shrunk box's faces.
double roundedBoxDistance(const Vector& p, const Vector& halfSize, double radius)
{
    const Vector inner{halfSize.x - radius, halfSize.y - radius, halfSize.z - radius};
    return boxDistance(p, inner) - radius;
}

double torusDistance(const Vector& p, double majorRadius, double minorRadius)
{
    const HalfPlanePoint q = halfPlaneOf(p);
    return lengthOf(q.radial - majorRadius, q.y) - minorRadius;
}

// In the half-plane the cylinder is the rectangle [0, radius] x
// [-halfHeight, halfHeight], of which the edge on the axis is no surface.
double cylinderDistance(const Vector& p, double radius, double halfHeight)
{
    const HalfPlanePoint q = halfPlaneOf(p);
    const double beyondSide = q.radial - radius;
    const double beyondCap = std::fabs(q.y) - halfHeight;
    return lengthOf(std::max(beyondSide, 0.0), std::max(beyondCap, 0.0)) +
           std::min(std::max(beyondSide, beyondCap), 0.0);
}

// In the half-plane the cone is the triangle with corners (0, 0), the rim
// (radius, 0) and the apex (0, height). Its edge on the axis is no surface
// (the solid goes on across the axis), so the surface is the base segment
// and the slanted segment, and the distance is the nearer of the two
// segments' distances: that covers the apex, the rim, below the base and
// the axis alike, inside and out.
double coneDistance(const Vector& p, double radius, double height)
{
    const HalfPlanePoint q = halfPlaneOf(p);
    const HalfPlanePoint centre{0.0, 0.0};
    const HalfPlanePoint rim{radius, 0.0};
    const HalfPlanePoint apex{0.0, height};
    const double toSurface = std::min(segmentDistance(q, centre, rim), segmentDistance(q, rim, apex));
    // Inside: above the base and below the slanted side, whose line is
    // radial / radius + y / height = 1.
    const bool inside = q.y > 0.0 && q.radial * height + q.y * radius < radius * height;
    return inside ? -toSurface : toSurface;
}
