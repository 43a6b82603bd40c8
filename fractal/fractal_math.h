// The double-precision library functions the estimator is built on, behind
// one set of names so that every build of the estimator draws on the same
// implementation. Arguments are double; a float argument widens exactly.
#pragma once

#include <cmath>

inline double fractalPow(double base, double exponent) { return std::pow(base, exponent); }
inline double fractalSqrt(double value) { return std::sqrt(value); }
inline double fractalAcos(double value) { return std::acos(value); }
inline double fractalAtan2(double y, double x) { return std::atan2(y, x); }
inline double fractalSin(double angle) { return std::sin(angle); }
inline double fractalCos(double angle) { return std::cos(angle); }
inline double fractalLog(double value) { return std::log(value); }
