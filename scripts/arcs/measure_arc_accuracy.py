#!/usr/bin/env python3
"""Measures the arc functions of fractal/lane_math/arc_*.h against mpmath: the
largest error in ulps and the share of correctly rounded results, per
function and argument set.

  scripts/arcs/measure_arc_accuracy.py [--orbit-calls N] [--uniform N] [--jobs J] [--newlib] [BUILD]

BUILD is a build folder with tools/numbers/arc_values (default build/native).
The argument sets: the estimator's own arguments from N seeded random calls
(every step's pair; default 250000 calls, about 2.5 million arguments a
function), N uniform arguments a function (default 2500000) and the edge
list. With --newlib, newlib's acos and atan2 on the same arguments instead.
Prints progress to standard error."""
import argparse
import math
import multiprocessing
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arc_reference  # noqa: E402

NAMES = ('acos', 'atan2')


def judge_chunk(records):
    """Per function: count, correctly rounded, largest ulp error, its arguments."""
    out = {0: [0, 0, 0.0, None], 1: [0, 0, 0.0, None]}
    for function, first, second, result in records:
        f = int(function)
        error, correct = arc_reference.judge(f, first, second, result)
        s = out[f]
        s[0] += 1
        s[1] += correct
        if error is not None and error > s[2]:
            s[2] = error
            s[3] = (first, second, result)
    return out


def measure(path, jobs, label):
    with open(path, 'rb') as f:
        data = f.read()
    records = list(struct.iter_unpack('<4d', data))
    chunks = [records[k:k + 20000] for k in range(0, len(records), 20000)]
    totals = {0: [0, 0, 0.0, None], 1: [0, 0, 0.0, None]}
    start = time.time()
    with multiprocessing.Pool(jobs) as pool:
        for done, part in enumerate(pool.imap_unordered(judge_chunk, chunks), 1):
            for f in (0, 1):
                t, p = totals[f], part[f]
                t[0] += p[0]
                t[1] += p[1]
                if p[2] > t[2]:
                    t[2], t[3] = p[2], p[3]
            if done % 25 == 0 or done == len(chunks):
                print(f"  {label}: {done}/{len(chunks)} chunks, {time.time() - start:.0f} s", file=sys.stderr)
    for f in (0, 1):
        count, correct, worst, where = totals[f]
        if count == 0:
            continue
        at = ''
        if where is not None:
            at = f" at ({where[0].hex()}" + (f", {where[1].hex()}" if f == 1 else '') + ")"
        print(f"{NAMES[f]:6} {label:8} {count:9d} arguments  max {worst:.3f} ulp{at}  "
              f"correctly rounded {100.0 * correct / count:.3f} % ({count - correct} not)")
    return sum(totals[f][0] for f in (0, 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build', nargs='?', default='build/native')
    parser.add_argument('--orbit-calls', type=int, default=250000)
    parser.add_argument('--uniform', type=int, default=2500000)
    parser.add_argument('--jobs', type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument('--newlib', action='store_true', help="newlib's functions instead of ours")
    args = parser.parse_args()
    tool = os.path.join(args.build, 'tools', 'numbers', 'arc_values')
    if not os.access(tool, os.X_OK):
        print(f"measure_arc_accuracy: {tool}: no such program (build the preset first)", file=sys.stderr)
        return 2
    start = time.time()
    total = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, count in (('edges', 0), ('orbit', args.orbit_calls), ('uniform', args.uniform)):
            path = os.path.join(folder, name)
            subprocess.run([tool, name, str(count), path] + (['newlib'] if args.newlib else []), check=True)
            total += measure(path, args.jobs, name)
    print(f"{total} arguments in {time.time() - start:.0f} s with {args.jobs} processes")
    return 0


if __name__ == '__main__':
    sys.exit(main())
