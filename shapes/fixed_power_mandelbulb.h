// The fractal's orbit and distance estimate for one integer power N fixed
// at compile time, the way a build specialised by hand for that power
// would compute them: the same iteration, bailout, derivative and estimate
// as mandelbulbDistance, but every value in double precision and no
// trigonometric function. Equal to the general estimate in exact
// arithmetic, not in bits; nothing in the plug-in calls it.
//
// In spherical terms a step raises the orbit point's length r to the power
// N and multiplies its polar angle theta (from +y) and its azimuth phi (in
// the z-x plane, from +z towards +x) by N. With rho = sqrt(zx^2 + zz^2),
// cos theta = zy / r, sin theta = rho / r, cos phi = zz / rho and
// sin phi = zx / rho, the powers are complex ones:
//   r^N (cos N theta, sin N theta) = (zy + i rho)^N
//   (cos N phi, sin N phi)         = ((zz + i zx) / rho)^N
// each by repeated squaring. On the y axis (rho = 0) phi is 0, as
// atan2(0, 0) gives in the general estimate.
#pragma once

#include <cmath>
#include <cstdint>

#include "portable_math.h"
#include "vector.h"

// Where a fixed-power orbit stopped.
struct FixedPowerOrbitEnd {
    Vector z;       // the last orbit point
    double r2;      // its squared length
    double dr;      // the running derivative
    int32_t steps;  // steps made
};

struct ComplexNumber {
    double re, im;
};

inline ComplexNumber multiplyComplex(const ComplexNumber& a, const ComplexNumber& b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// base^N by repeated squaring: about log2(N) products.
template <int N>
inline ComplexNumber complexPower(const ComplexNumber& base)
{
    static_assert(N >= 1, "the power is a positive integer");
    if constexpr (N == 1) {
        return base;
    } else {
        const ComplexNumber half = complexPower<N / 2>(base);
        const ComplexNumber square = multiplyComplex(half, half);
        if constexpr (N % 2 == 1) {
            return multiplyComplex(square, base);
        } else {
            return square;
        }
    }
}

template <int N>
inline double realPower(double base)
{
    static_assert(N >= 0, "the power is a non-negative integer");
    if constexpr (N == 0) {
        return 1.0;
    } else if constexpr (N == 1) {
        return base;
    } else {
        const double half = realPower<N / 2>(base);
        if constexpr (N % 2 == 1) {
            return half * half * base;
        } else {
            return half * half;
        }
    }
}

// r2^(N/2), the length to the power N: for an odd N the half-integer power
// is r2^((N-1)/2) times the length.
template <int N>
inline double squaredLengthToHalfPower(double r2)
{
    if constexpr (N % 2 == 0) {
        return realPower<N / 2>(r2);
    } else {
        return realPower<N / 2>(r2) * std::sqrt(r2);
    }
}

inline double squaredLengthOf(double x, double y, double z)
{
    return (x * x + y * y) + z * z;
}

// At most `limit` steps (0 or less makes none); the first step is always
// made, and the orbit ends after the step whose squared length exceeds 256.
template <int N>
inline FixedPowerOrbitEnd iterateFixedPowerOrbit(const Vector& point, int32_t limit)
{
    static_assert(N >= 2, "the fractal's power is at least 2");
    constexpr double n = N;
    const double px = point.x;
    const double py = point.y;
    const double pz = point.z;

    double zx = px;
    double zy = py;
    double zz = pz;
    double r2 = squaredLengthOf(px, py, pz);
    double dr = 1.0;

    int32_t step = 0;
    while (step < limit) {
        // From the squared length before this step: the length to the
        // power N, not N - 1.
        dr = squaredLengthToHalfPower<N>(r2) * n * dr + 1.0;

        const double rho = std::sqrt(zx * zx + zz * zz);
        const ComplexNumber polar = complexPower<N>(ComplexNumber{zy, rho});
        const ComplexNumber azimuth =
            rho > 0.0 ? complexPower<N>(ComplexNumber{zz / rho, zx / rho}) : ComplexNumber{1.0, 0.0};
        // polar.re is r^N cos(N theta), polar.im is r^N sin(N theta).
        zx = azimuth.im * polar.im + px;
        zy = polar.re + py;
        zz = azimuth.re * polar.im + pz;

        r2 = squaredLengthOf(zx, zy, zz);
        ++step;
        if (r2 > 256.0) {
            break;
        }
    }
    return FixedPowerOrbitEnd{{zx, zy, zz}, r2, dr, step};
}

// ln(r2) / 4 * sqrt(r2) / dr, that is 0.5 ln|z| |z| / dr, with the portable
// logarithm, so that the Linux and the Windows builds agree.
template <int N>
inline double fixedPowerMandelbulbDistance(const Vector& point, int32_t limit)
{
    const FixedPowerOrbitEnd end = iterateFixedPowerOrbit<N>(point, limit);
    return ((kx_newlib_log(end.r2) * 0.25) * std::sqrt(end.r2)) / end.dr;
}
