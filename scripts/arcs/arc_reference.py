"""Correctly rounded acos and atan2 from mpmath, shared by the accuracy
measurement and the generator of the edge-case table.

mpmath knows no signed zeros, infinities of atan2 or not-a-number
conventions; those follow IEEE 754 (and C's atan2) here, and mpmath computes
everything else at 160 bits, far more than any argument needs to be rounded
right (the error of a double's rounding is judged at 2^-100 of an ulp)."""
import math
import struct

import mpmath
from mpmath import mp, mpf
from mpmath.libmp import to_float

mp.prec = 160


def bits(d):
    return struct.unpack('<Q', struct.pack('<d', d))[0]


def same(a, b):
    """Equal as results: the same bits, every not-a-number one value."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return bits(a) == bits(b)


def round_to_double(v):
    """The double nearest v, ties to even, subnormals included."""
    if v == 0:
        return 0.0
    if abs(v) < mpf(2) ** -1022:
        # Below half the smallest subnormal: a zero of v's sign.
        return math.copysign(float(mpmath.nint(v * mpf(2) ** 1074)) * 2.0 ** -1074, float(v))
    return to_float(v._mpf_, rnd='n')


def ulp_of(v):
    """The ulp of the double nearest v (at least the smallest subnormal)."""
    d = abs(round_to_double(v))
    if d == 0 or d < 2.0 ** -1022:
        return mpf(2) ** -1074
    return mpf(math.ulp(d))


def exact_acos(x):
    """(exact value or None, correctly rounded double)."""
    if math.isnan(x) or abs(x) > 1:
        return None, math.nan
    v = mpmath.acos(mpf(x))
    return v, round_to_double(v)


def exact_atan2(y, x):
    if math.isnan(x) or math.isnan(y):
        return None, math.nan
    if y == 0 or math.isinf(x) or math.isinf(y) or x == 0:
        # The conventions (signed zeros, infinities): C's atan2, exact here.
        r = math.atan2(y, x)
        return mpf(r), r
    v = mpmath.atan2(mpf(y), mpf(x))
    return v, round_to_double(v)


def judge(function, first, second, result):
    """(error in ulps as a float or None for not a number, correctly rounded?)"""
    exact, rounded = exact_acos(first) if function == 0 else exact_atan2(first, second)
    if exact is None:
        return (None if math.isnan(result) else math.inf), same(result, rounded)
    if math.isnan(result) or math.isinf(result):
        return math.inf, False
    return float(abs(mpf(result) - exact) / ulp_of(exact)), same(result, rounded)
