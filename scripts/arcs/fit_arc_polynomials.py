#!/usr/bin/env python3
"""Fits the polynomials of fractal/lane_math/arc_*.h with mpmath and prints
their coefficients as C literals, with the error of the polynomial whose
coefficients are rounded to double (on a dense grid, in units of the
function's value).

  asin(y) = y + y*z*P(z), z = y*y in [0, 1/4]   (arc cosine's kernel)
  atan(v) = v + v*w*Q(w), w = v*v in [0, 2^-10] (the reduced arc tangent)

Usage: fit_arc_polynomials.py [asin_degree [atan_degree]]
"""
import sys
import mpmath
from mpmath import mp, mpf

mp.prec = 200


def asin_kernel(z):
    if z == 0:
        return mpf(1) / 6
    y = mpmath.sqrt(z)
    return (mpmath.asin(y) / y - 1) / z


def atan_kernel(w):
    if w == 0:
        return mpf(-1) / 3
    v = mpmath.sqrt(w)
    return (mpmath.atan(v) / v - 1) / w


def to_double(c):
    return float(c)


def fit(f, lo, hi, degree, weight):
    """A near-minimax fit: Chebyshev interpolation, then a few rounds of
    reweighted least squares towards the equioscillating error of the
    weighted error."""
    coefficients, _ = mpmath.chebyfit(lambda t: f(t) * weight(t), [lo, hi], degree + 1, error=True)
    # chebyfit fits f*weight; divide the weight back out by refitting with
    # the weight on the error instead: a linear least squares on many nodes.
    nodes = [lo + (hi - lo) * (1 - mpmath.cos(mpmath.pi * (k + mpf(1) / 2) / (8 * degree))) / 2
             for k in range(8 * degree)]
    w_k = [mpf(1) for _ in nodes]
    for _ in range(30):
        A = mpmath.matrix(len(nodes), degree + 1)
        b = mpmath.matrix(len(nodes), 1)
        for r, t in enumerate(nodes):
            s = w_k[r] * weight(t)
            for c in range(degree + 1):
                A[r, c] = s * t ** c
            b[r] = s * f(t)
        solution = mpmath.qr_solve(A, b)[0]
        coefficients = [solution[c] for c in range(degree + 1)]
        errors = [abs((sum(coefficients[c] * t ** c for c in range(degree + 1)) - f(t)) * weight(t))
                  for t in nodes]
        biggest = max(errors)
        w_k = [w_k[r] * (1 + errors[r] / biggest) for r in range(len(nodes))]
    return coefficients


def report(name, f, lo, hi, degree, weight, outer):
    coefficients = fit(f, lo, hi, degree, weight)
    doubles = [to_double(c) for c in coefficients]
    worst = mpf(0)
    for k in range(2001):
        t = lo + (hi - lo) * mpf(k) / 2000
        p = sum(mpf(doubles[c]) * t ** c for c in range(degree + 1))
        worst = max(worst, abs((p - f(t)) * weight(t)) / outer(t))
    print(f"{name}: degree {degree}, error of the rounded polynomial relative to the function: "
          f"2^{float(mpmath.log(worst, 2)):.1f}")
    for c, d in enumerate(doubles):
        print(f"    {d.hex()}, /* {name}{c} = {mpmath.nstr(coefficients[c], 20)} */")


asin_degree = int(sys.argv[1]) if len(sys.argv) > 1 else 12
atan_degree = int(sys.argv[2]) if len(sys.argv) > 2 else 4
# The error that reaches asin(y) is y*z*(P - P*), relative to asin(y) ~ y:
# z*(P - P*).
report("P", asin_kernel, mpf(0), mpf(1) / 4, asin_degree, lambda z: z, lambda z: 1)
report("Q", atan_kernel, mpf(0), mpf(2) ** -10 * mpf(1.01), atan_degree, lambda w: w, lambda w: 1)
