/*
 * Turns a vector about one axis by mixing the two other coordinates with the angle's sine and
 * cosine, which one shared helper computes together.
 */
#include "axis_rotations.h"

#include "portable_math.h"

namespace {

struct SineCosine {
    double sine, cosine;
};

SineCosine sineCosineOf(double angle)
{
    SineCosine sc;
    kx_newlib_sincos(angle, &sc.sine, &sc.cosine);
    return sc;
}

}  // namespace

Vector rotateAboutX(const Vector& v, double angle)
{
    const SineCosine a = sineCosineOf(angle);
    return {v.x, v.y * a.cosine - v.z * a.sine, v.y * a.sine + v.z * a.cosine};
}

Vector rotateAboutY(const Vector& v, double angle)
{
    const SineCosine a = sineCosineOf(angle);
    // Here z leads and x follows, so z gets the minus sign: a quarter turn takes (1, 0, 0) to
    // about (0, 0, -1).
    return {v.z * a.sine + v.x * a.cosine, v.y, v.z * a.cosine - v.x * a.sine};
}

Vector rotateAboutZ(const Vector& v, double angle)
{
    const SineCosine a = sineCosineOf(angle);
    return {v.x * a.cosine - v.y * a.sine, v.x * a.sine + v.y * a.cosine, v.z};
}
