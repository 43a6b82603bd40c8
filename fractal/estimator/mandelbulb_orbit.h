// The Zuzevidovi orbit behind mandelbulbDistance, exposed so that its
// end state (the values the estimate is formed from) can be inspected.
#pragma once

#include <cstdint>

#include "fractal_math.h"
#include "mandelbulb_distance.h"

// Where an orbit stopped: the last squared length and running derivative,
// both exactly as stored in single precision, and the number of steps made.
struct MandelbulbOrbitEnd {
    float r2;
    float dr;
    int32_t steps;
};

// One step of the running derivative: dr' = (r2^(n/2) * n) * dr + 1, the
// products in that order and rounded to single precision once. A step of
// its own so that its rounding can be pinned alone; inline, so the orbit
// compiles to the same instructions as with the expression written there.
inline float mandelbulbDerivativeStep(double r2ToH, double n, float dr)
{
    return static_cast<float>(((r2ToH * n) * dr) + 1.0);
}

// The working values declared `float` are stored in single precision after
// each computation, and that rounding is part of the estimate's definition:
// it decides the digits of the result. Every operation is evaluated in
// double (a float operand widens exactly) and rounded on its own; the build
// forbids contraction into fused multiply-adds. Do not reorder the
// arithmetic, and keep squared lengths grouped as (x*x + y*y) + z*z.
//
// Inline so that mandelbulbDistance pays no call for it. `Math` is the set
// of library functions (fractal_math.h); the plug-in uses PortableMath.
template <typename Math = PortableMath>
inline MandelbulbOrbitEnd iterateMandelbulbOrbit(const Vector& point, double power, int32_t limit)
{
    const double px = point.x;
    const double py = point.y;
    const double pz = point.z;
    const double n = power;

    double zx = px;
    double zy = py;
    double zz = pz;
    float r2 = static_cast<float>((px * px + py * py) + pz * pz);
    float dr = 1.0f;
    const float h = static_cast<float>(n * 0.5);

    // The starting point is never tested against the bailout: a point far
    // outside still makes its first step.
    int32_t step = 0;
    while (step < limit) {
        // Taken afresh from the orbit point, not from r2: near the y axis
        // the single-precision r may fall below |zy| and acos then gives
        // not a number, which is the defined outcome there.
        const float r = static_cast<float>(Math::sqrt((zx * zx + zy * zy) + zz * zz));

        // polar = acos(zy / r), the quotient formed in double with r
        // widened; azimuth = atan2(zx, zz).
        // The long dependency chains start first (atan2 and acos, then the
        // powers, then the sines and cosines that wait on all of them): the
        // values are the same in any order, but the processor's window of
        // overlapping work is finite.
        double polar, azimuth;
        Math::stepAngles(zx, zy, zz, r, polar, azimuth);
        double r2ToH, rToN;
        Math::stepPowers(r2, h, r, n, r2ToH, rToN);

        // r2 is the squared length before this step, so r2^(n/2) is the
        // length to the power n, not n - 1 as in the textbook derivative.
        dr = mandelbulbDerivativeStep(r2ToH, n, dr);
        const float theta = static_cast<float>(polar * n);
        const float rn = static_cast<float>(rToN);
        const float phi = static_cast<float>(azimuth * n);
        const StepSinesCosines sc = Math::stepSinesCosines(theta, phi);
        const double s = sc.sinTheta * rn;

        zx = sc.sinPhi * s + px;
        zy = sc.cosTheta * rn + py;
        zz = sc.cosPhi * s + pz;

        r2 = static_cast<float>((zx * zx + zy * zy) + zz * zz);
        ++step;

        // Strict, and on the single-precision value: exactly 256 goes on,
        // and not a number never stops the orbit early.
        if (r2 > 256.0f) {
            break;
        }
    }
    return MandelbulbOrbitEnd{r2, dr, step};
}

// 0.5 * ln|z| * |z| / dr, written as ln(r2) / 4 * sqrt(r2) / dr.
template <typename Math = PortableMath>
inline double estimateDistanceFromOrbit(const MandelbulbOrbitEnd& end)
{
    const double r2 = end.r2;
    return ((Math::log(r2) * 0.25) * Math::sqrt(r2)) / static_cast<double>(end.dr);
}
