#!/usr/bin/python3
"""Works the rows of fixed_power_rows_test.cpp, independently of the C++:

- the end of each orbit and the estimate in double precision, replayed
  operation by operation in Python's IEEE doubles from the formulas of
  fixed_power_mandelbulb.h (the same order of operations, no fused
  multiply-add), with a correctly rounded logarithm (mpmath); these are
  the bits the test expects;
- the same orbit in exact arithmetic (mpmath, 300 bits), written in
  spherical terms (r^N, N theta, N phi, acos and atan2) instead of complex
  powers; the test expects the estimate within a relative 1e-13 of it.

Prints the rows as C++. Run it only to add rows; the rows of the estimate
in double precision move only if the toolkit's formulas change.
    /usr/bin/python3 tests/shapes/fixed_power_rows.py
"""
import math
import struct

import mpmath

mpmath.mp.prec = 300
def real_power(n, b):
    if n == 0: return 1.0
    if n == 1: return b
    h = real_power(n // 2, b)
    return h * h * b if n % 2 else h * h

def half_power(n, r2):
    return real_power(n // 2, r2) if n % 2 == 0 else real_power(n // 2, r2) * math.sqrt(r2)

def cmul(a, b):
    return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])

def cpow(n, b):
    if n == 1: return b
    h = cpow(n // 2, b)
    s = cmul(h, h)
    return cmul(s, b) if n % 2 else s

def orbit(n, p, limit):
    px, py, pz = p
    zx, zy, zz = px, py, pz
    r2 = (px * px + py * py) + pz * pz
    dr = 1.0
    step = 0
    while step < limit:
        dr = half_power(n, r2) * float(n) * dr + 1.0
        rho = math.sqrt(zx * zx + zz * zz)
        pol = cpow(n, (zy, rho))
        az = cpow(n, (zz / rho, zx / rho)) if rho > 0.0 else (1.0, 0.0)
        zx = az[1] * pol[1] + px
        zy = pol[0] + py
        zz = az[0] * pol[1] + pz
        r2 = (zx * zx + zy * zy) + zz * zz
        step += 1
        if r2 > 256.0: break
    return (zx, zy, zz), r2, dr, step

def crlog(x):
    return float(mpmath.log(mpmath.mpf(x)))

def distance(n, p, limit):
    z, r2, dr, steps = orbit(n, p, limit)
    return ((crlog(r2) * 0.25) * math.sqrt(r2)) / dr

# The same orbit in exact arithmetic (300 bits), written in spherical terms.
def exact(n, p, limit):
    px, py, pz = (mpmath.mpf(c) for c in p)
    zx, zy, zz = px, py, pz
    r2 = zx * zx + zy * zy + zz * zz
    dr = mpmath.mpf(1)
    step = 0
    closest = mpmath.inf
    while step < limit:
        r = mpmath.sqrt(r2)
        dr = r ** n * n * dr + 1
        theta = mpmath.acos(zy / r)
        phi = mpmath.atan2(zx, zz)
        rn = r ** n
        zx = rn * mpmath.sin(n * theta) * mpmath.sin(n * phi) + px
        zy = rn * mpmath.cos(n * theta) + py
        zz = rn * mpmath.sin(n * theta) * mpmath.cos(n * phi) + pz
        r2 = zx * zx + zy * zy + zz * zz
        step += 1
        closest = min(closest, abs(r2 - 256))
        if r2 > 256: break
    d = mpmath.log(r2) / 4 * mpmath.sqrt(r2) / dr
    return d, step, closest, (zx, zy, zz), r2, dr

def bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


# Powers whose half is odd and at least 3 take complexPower's and
# realPower's odd branch one level down (N 6 = 2 x 3, N 10 = 2 x 5) or at
# both levels (N 7, N 11), and odd N the square root of r2.
POINTS = [((0.3, -0.4, 0.5), 1), ((0.3, -0.4, 0.5), 2), ((0.3, -0.4, 0.5), 3), ((-0.7, 0.2, -0.35), 3),
          ((0.9, 0.5, -0.6), 16), ((0.0, 0.8, 0.0), 4), ((0.05, -0.95, 0.02), 5), ((1.2, -0.3, 0.1), 16),
          ((-0.45, -0.55, -0.62), 8), ((0.62, 0.71, -0.18), 16)]
ROWS = [(n, p, limit) for n in (6, 7, 10, 11) for p, limit in POINTS]
# Found by search: the first step's squared length rounds to exactly 256
# in double precision, so the orbit goes on (a strict bailout).
EXACTLY_256 = [
    (8, ("0x1.ab4fcd41888e2p-2", "0x1.16f043e4b7851p+0", "-0x1.96c84efdaf793p-1")),
    (8, ("0x1.f16755997d8d6p-2", "0x1.f37170028afaep-1", "-0x1.c34a518379956p-1")),
    (8, ("-0x1.5ff25e31ac85bp-1", "-0x1.5ca3822f855b5p-1", "0x1.0435599c71a19p+0")),
    (2, ("0x1.ed04bb38a08adp+1", "0x1.e699f317c39fdp-2", "0x1.ad304da12c9fcp-1")),
    (2, ("-0x1.a9780cb6c806fp-2", "0x1.0f322b058a1dap+1", "0x1.7f0b1b20117b2p+1")),
    (2, ("-0x1.ad6f444b18ee2p+1", "-0x1.900e4b0597f7bp+0", "-0x1.4ac108780ec89p-1")),
    (6, ("-0x1.c5cb67828cec7p-3", "-0x1.7dcdf5845c426p+0", "-0x1.e363cee89c868p-2")),
    (7, ("0x1.0f5ff6ed55c77p+0", "-0x1.3f853e9c937eap-2", "-0x1.ff648f45fc7dep-1")),
]


def c_double(x):
    return x.hex() if x != 0 else "0.0"


def main():
    print("// Written by fixed_power_rows.py.")
    print("const WorkedRow kWorkedRows[] = {")
    for n, p, limit in ROWS:
        z, r2, dr, steps = orbit(n, p, limit)
        d = distance(n, p, limit)
        de, exact_steps, closest, _, _, _ = exact(n, p, limit)
        assert exact_steps == steps and closest > 1e-6, (n, p, limit)
        print(f"    {{{n}, {{{p[0]}, {p[1]}, {p[2]}}}, {limit}, {steps}, 0x{bits(d):016x}ull, "
              f"\"{mpmath.nstr(de, 25)}\"}},")
    print("};")
    print("const BailoutRow kExactly256Rows[] = {")
    for n, texts in EXACTLY_256:
        p = tuple(float.fromhex(t) for t in texts)
        first = orbit(n, p, 1)
        assert first[1] == 256.0 and first[3] == 1
        after = orbit(n, p, 16)
        print(f"    {{{n}, {{{', '.join(texts)}}}, 0x{bits(distance(n, p, 1)):016x}ull, {after[3]}, "
              f"0x{bits(distance(n, p, 16)):016x}ull}},")
    print("};")


main()
