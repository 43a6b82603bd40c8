// Vector arithmetic on the estimator's Vector (three doubles). Each
// function is the plain formula, every operation rounded on its own, so a
// caller that writes the same formula by hand gets the same bits.
#pragma once

#include <cmath>

#include "vector.h"

inline Vector addVectors(const Vector& a, const Vector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vector subtractVectors(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vector scaleVector(const Vector& v, double s)
{
    return {v.x * s, v.y * s, v.z * s};
}

// Grouped as (x*x' + y*y') + z*z', like the estimator's squared lengths.
inline double dotProduct(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-handed: x cross y is z.
inline Vector crossProduct(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The square root of the squared length: exact to rounding for lengths
// between about 1e-154 and 1e154, where the square neither underflows nor
// overflows.
inline double vectorLength(const Vector& v)
{
    return std::sqrt(dotProduct(v, v));
}

// v scaled to length 1, by the reciprocal of its length. The zero vector
// has no direction and is returned as it is.
inline Vector normalizeVector(const Vector& v)
{
    const double length = vectorLength(v);
    if (length == 0.0) return v;
    return scaleVector(v, 1.0 / length);
}
