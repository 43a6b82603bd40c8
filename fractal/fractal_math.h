// The double-precision functions the estimator is built on, as two sets
// of the same names. PortableMath is what the plug-in uses in every build:
// the same bits on Linux and Windows. SystemMath is the C library's, kept
// for comparing against (benchmarks, accuracy tests). The square root is
// the processor's in both: correctly rounded everywhere.
#pragma once

#include <cmath>

#include "portable_math.h"

struct PortableMath {
    static double pow(double base, double exponent) { return kx_newlib_pow(base, exponent); }
    static double sqrt(double value) { return std::sqrt(value); }
    static double acos(double value) { return kx_newlib_acos(value); }
    static double atan2(double y, double x) { return kx_newlib_atan2(y, x); }
    static double sin(double angle) { return kx_newlib_sin(angle); }
    static double cos(double angle) { return kx_newlib_cos(angle); }
    static void sincos(double angle, double& sine, double& cosine) { kx_newlib_sincos(angle, &sine, &cosine); }
    static double log(double value) { return kx_newlib_log(value); }
};

struct SystemMath {
    static double pow(double base, double exponent) { return std::pow(base, exponent); }
    static double sqrt(double value) { return std::sqrt(value); }
    static double acos(double value) { return std::acos(value); }
    static double atan2(double y, double x) { return std::atan2(y, x); }
    static double sin(double angle) { return std::sin(angle); }
    static double cos(double angle) { return std::cos(angle); }
    static void sincos(double angle, double& sine, double& cosine)
    {
        sine = std::sin(angle);
        cosine = std::cos(angle);
    }
    static double log(double value) { return std::log(value); }
};
