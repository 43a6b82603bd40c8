// Rotations about the coordinate axes, by an angle in radians,
// counter-clockwise when looking from the positive axis towards the
// origin: a quarter turn about z takes x to y, about x takes y to z, about
// y takes z to x. The sine and cosine are the portable math library's, so
// a rotation gives the same bits in every build.
#pragma once

#include "vector.h"

Vector rotateAboutX(const Vector& v, double angle);
Vector rotateAboutY(const Vector& v, double angle);
Vector rotateAboutZ(const Vector& v, double angle);
