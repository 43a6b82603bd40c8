#!/usr/bin/env python3
"""Writes tests/fractal/arc_correctly_rounded.txt: arguments of acos and
atan2 with their correctly rounded results from mpmath, read by
arc_functions_test in every build.

  scripts/arcs/make_arc_edge_table.py [BUILD]

Two kinds of rows: "edge", the edge list of tools/numbers/arc_values
(signed zeros, +-1, +-1/2 and neighbours, tiny and huge values, infinities,
not a number, the arc tangent's reduction borders in every quadrant), and
"hard", the arguments among 400000 of the estimator's own and 400000
uniform ones a function whose exact results lie nearest to the midpoint
between two doubles (the hardest to round). Run once; the results are
data, not to be regenerated to make a test pass."""
import math
import multiprocessing
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arc_reference  # noqa: E402
from mpmath import mpf  # noqa: E402

HARD_PER_FUNCTION = 200
NAMES = ('acos', 'atan2')


def hardness(record):
    """(distance of the exact result from the nearest midpoint in ulps, record)."""
    function, first, second, _ = record
    exact, rounded = (arc_reference.exact_acos(first) if function == 0 else arc_reference.exact_atan2(first, second))
    if exact is None or exact == 0 or math.isinf(rounded):
        return (1.0, record, rounded)
    ulp = arc_reference.ulp_of(exact)
    fraction = (exact - mpf(rounded)) / ulp  # in [-1/2, 1/2]
    return (float(abs(abs(fraction) - mpf(1) / 2)), record, rounded)


def rounded_of(record):
    function, first, second, _ = record
    return (arc_reference.exact_acos(first) if function == 0 else arc_reference.exact_atan2(first, second))[1]


def text(d):
    return 'nan' if math.isnan(d) else d.hex()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build/native'
    tool = os.path.join(build, 'tools', 'numbers', 'arc_values')
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with tempfile.TemporaryDirectory() as folder:
        sets = {}
        for name, count in (('edges', 0), ('orbit', 40000), ('uniform', 400000)):
            path = os.path.join(folder, name)
            subprocess.run([tool, name, str(count), path], check=True)
            with open(path, 'rb') as f:
                sets[name] = list(struct.iter_unpack('<4d', f.read()))
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        edges = pool.map(rounded_of, sets['edges'], chunksize=500)
        print('edges done', file=sys.stderr)
        judged = pool.map(hardness, sets['orbit'][:800000] + sets['uniform'], chunksize=2000)
    rows = []
    seen = set()
    for record, rounded in zip(sets['edges'], edges):
        key = (record[0], struct.pack('<2d', record[1], record[2]))
        if key in seen:
            continue
        seen.add(key)
        rows.append(('edge', record, rounded))
    for function in (0, 1):
        hardest = sorted((h for h in judged if h[1][0] == function), key=lambda h: h[0])
        taken = 0
        for distance, record, rounded in hardest:
            key = (record[0], struct.pack('<2d', record[1], record[2]))
            if key in seen:
                continue
            seen.add(key)
            rows.append(('hard', record, rounded))
            taken += 1
            if taken == HARD_PER_FUNCTION:
                print(f"{NAMES[function]}: the hardest {taken} within {distance:.3g} ulp of a midpoint",
                      file=sys.stderr)
                break
    out = os.path.join(root, 'tests', 'fractal', 'arc_correctly_rounded.txt')
    with open(out + '.partial', 'w') as f:
        f.write('# acos and atan2: arguments and correctly rounded results (mpmath at 160 bits),\n')
        f.write('# written by scripts/arcs/make_arc_edge_table.py; hexadecimal doubles, nan for not a number.\n')
        f.write('# function kind first-argument second-argument (atan2 only: y, x) result\n')
        for kind, (function, first, second, _), rounded in rows:
            if function == 0:
                f.write(f"acos {kind} {text(first)} {text(rounded)}\n")
            else:
                f.write(f"atan2 {kind} {text(first)} {text(second)} {text(rounded)}\n")
    os.replace(out + '.partial', out)
    print(f"{len(rows)} rows written to {out}", file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
