#!/usr/bin/env python3
"""merge_counts.py ROOT OUT: merges the per-process folders of counts under ROOT into OUT,
pairwise with gcov-tool-12; where a pair does not merge, the first is kept and the pair named."""
import os, sys, subprocess, shutil, concurrent.futures as cf
root, out = sys.argv[1], sys.argv[2]
work = out + '.work'
shutil.rmtree(work, ignore_errors=True); os.makedirs(work)
dirs = [os.path.join(root, d) for d in sorted(os.listdir(root))]
level = 0
def merge(pair):
    i, a, b = pair
    dst = os.path.join(work, f'{level}_{i}')
    r = subprocess.run(['gcov-tool-12', 'merge', '-o', dst, a, b], capture_output=True, text=True)
    if r.returncode != 0 or 'error' in (r.stderr or '').lower() or 'mismatch' in (r.stderr or '').lower():
        sys.stderr.write(f'merge {a} {b}: {r.stderr.strip()[:300]}\n')
        # keep what merges: take a alone
        shutil.rmtree(dst, ignore_errors=True)
        shutil.copytree(a, dst)
    return dst
while len(dirs) > 1:
    pairs = [(i, dirs[2*i], dirs[2*i+1]) for i in range(len(dirs)//2)]
    with cf.ThreadPoolExecutor(8) as ex:
        nxt = list(ex.map(merge, pairs))
    if len(dirs) % 2: nxt.append(dirs[-1])
    dirs = nxt; level += 1
shutil.rmtree(out, ignore_errors=True)
shutil.copytree(dirs[0], out)
shutil.rmtree(work, ignore_errors=True)
