// Signed distances from a point to simple solids: negative inside, zero on
// the surface, positive outside, and in every case the exact Euclidean
// distance to the surface (up to rounding), so that a sphere tracer may
// step by it anywhere and no function grows faster than the distance
// itself. Every solid is centred on the origin; where a solid has an axis
// it is the y axis, the fractal's polar axis. Sizes are finite and at
// least zero; the arguments are not checked.
#pragma once

#include "vector.h"

// The ball of `radius` about the origin.
double sphereDistance(const Vector& p, double radius);

// The axis-aligned box from -halfSize to +halfSize on each axis.
double boxDistance(const Vector& p, const Vector& halfSize);

// The same outer extent as boxDistance's box, its edges and corners
// rounded by `radius` (0 <= radius <= the smallest half size; 0 is the
// sharp box).
double roundedBoxDistance(const Vector& p, const Vector& halfSize, double radius);

// The ring around the y axis whose centre circle has `majorRadius` and
// lies in the plane y = 0, its tube of `minorRadius` (at most majorRadius,
// so that the ring has a hole or just closes it).
double torusDistance(const Vector& p, double majorRadius, double minorRadius);

// The capped cylinder of `radius` around the y axis, from y = -halfHeight
// to y = +halfHeight.
double cylinderDistance(const Vector& p, double radius, double halfHeight);

// The solid right circular cone whose base is the disc of `radius` in the
// plane y = 0 and whose apex is (0, height, 0); both sizes above zero.
double coneDistance(const Vector& p, double radius, double height);
