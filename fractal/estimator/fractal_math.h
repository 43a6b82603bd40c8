// The double-precision functions the estimator is built on, as sets of the
// same names (math policies). PortableMath is what the plug-in uses in
// every build: the same bits on Linux and Windows, each step's two powers
// and two sine/cosine pairs evaluated two at a time in SSE2 lanes (the
// sines and cosines correctly rounded, two_lane_sincos_rounded.h), acos and
// atan2 our own (arc_pair.h, within 0.55 ulp, without branches on
// their arguments), all of it inline so that a whole orbit step compiles
// into one function.
// ScalarPortableMath is the same library one call at a time, SystemMath
// the C library's, both kept for comparing against (benchmarks, tests).
// The square root is the processor's in all: correctly rounded everywhere.
#pragma once

#include <cmath>

#include <emmintrin.h>

#include "arc_cosine.h"
#include "arc_pair.h"
#include "arc_tangent2.h"
#include "branch_free_acos_atan2_pair.h"
#include "lanes.h"
#include "portable_math.h"
#include "two_lane_pow.h"
#include "two_lane_sincos_rounded.h"

// sin and cos of both angles of one orbit step.
struct StepSinesCosines {
    double sinTheta, cosTheta, sinPhi, cosPhi;
};

struct PortableMath {
    // The instruction itself: std::sqrt also tests for a negative argument
    // to set errno, which the estimator's sums of squares never are.
    static double sqrt(double value) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(value))); }
    static double log(double value) { return kx_newlib_log(value); }

    // acos(zy / r) and atan2(zx, zz): the arc tangent's divisions wait for
    // nothing of the arc cosine's (r's square root, its quotient).
    static void stepAngles(double zx, double zy, double zz, float r, double& polar, double& azimuth)
    {
        kx_arc_pair(zy, r, zx, zz, &polar, &azimuth);
    }

    // pow(r2, h) and pow(r, n).
    static void stepPowers(float r2, float h, float r, double n, double& r2ToH, double& rToN)
    {
        const __m128d exponents = _mm_unpacklo_pd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(h)), _mm_set_sd(n));
        const __m128d powers = kx_pow_pair(kx_lanes_of_floats(r2, r), exponents);
        r2ToH = kx_lane0(powers);
        rToN = kx_lane1(powers);
    }
    static StepSinesCosines stepSinesCosines(float theta, float phi)
    {
        __m128d sines, cosines;
        kx_sincos_rounded_pair(kx_lanes_of_floats(theta, phi), &sines, &cosines);
        return {kx_lane0(sines), kx_lane0(cosines), kx_lane1(sines), kx_lane1(cosines)};
    }
};

// PortableMath with newlib's acos and atan2 (branch-free,
// branch_free_acos_atan2_pair.h) in place of our own: the estimator as it
// was before those, kept for comparing against (tools/numbers/distance_bits,
// benchmarks).
struct NewlibArcsMath : PortableMath {
    static void stepAngles(double zx, double zy, double zz, float r, double& polar, double& azimuth)
    {
        kx_acos_atan2_pair(zy, r, zx, zz, &polar, &azimuth);
    }
};

// The pair operations of a policy whose functions come one at a time.
template <typename Scalar>
struct OneAtATime {
    static void stepAngles(double zx, double zy, double zz, float r, double& polar, double& azimuth)
    {
        azimuth = Scalar::atan2(zx, zz);
        polar = Scalar::acos(zy / r);
    }
    static void stepPowers(float r2, float h, float r, double n, double& r2ToH, double& rToN)
    {
        r2ToH = Scalar::pow(r2, h);
        rToN = Scalar::pow(r, n);
    }
    static StepSinesCosines stepSinesCosines(float theta, float phi)
    {
        StepSinesCosines out;
        Scalar::sincos(theta, out.sinTheta, out.cosTheta);
        Scalar::sincos(phi, out.sinPhi, out.cosPhi);
        return out;
    }
};

// One call at a time: our arcs too stay calls, not compiled into the step.
struct ScalarPortableFunctions {
    static double pow(double base, double exponent) { return kx_newlib_pow(base, exponent); }
    static double sqrt(double value) { return std::sqrt(value); }
    __attribute__((noinline)) static double acos(double value) { return kx_arc_cosine(value); }
    __attribute__((noinline)) static double atan2(double y, double x) { return kx_arc_tangent2(y, x); }
    static void sincos(double angle, double& sine, double& cosine) { kx_newlib_sincos(angle, &sine, &cosine); }
    static double log(double value) { return kx_newlib_log(value); }
};
struct ScalarPortableMath : ScalarPortableFunctions, OneAtATime<ScalarPortableFunctions> {};

struct SystemFunctions {
    static double pow(double base, double exponent) { return std::pow(base, exponent); }
    static double sqrt(double value) { return std::sqrt(value); }
    static double acos(double value) { return std::acos(value); }
    static double atan2(double y, double x) { return std::atan2(y, x); }
    static void sincos(double angle, double& sine, double& cosine)
    {
        sine = std::sin(angle);
        cosine = std::cos(angle);
    }
    static double log(double value) { return std::log(value); }
};
struct SystemMath : SystemFunctions, OneAtATime<SystemFunctions> {};
