#!/usr/bin/env python3
"""Drop .gcda files that a killed process left half written: a file that ends
inside a record, or holds fewer function records than the fullest file of
the same object."""
import os, sys, struct, collections
root = sys.argv[1]
info = {}
best = collections.defaultdict(int)
for d, _, fs in os.walk(root):
    for f in fs:
        if not f.endswith('.gcda'): continue
        p = os.path.join(d, f)
        b = open(p, 'rb').read()
        ok, n, pos = True, 0, 16
        if len(b) < 16: ok = False
        while ok and pos < len(b):
            if pos + 4 == len(b) and b[pos:] == b'\0\0\0\0': break
            if pos + 8 > len(b): ok = False; break
            tag, length = struct.unpack_from('<II', b, pos)
            pos += 8 + (0 if length >= 0x80000000 else length)  # an all-zero record has no data
            if tag == 0x01000000: n += 1
            if pos > len(b): ok = False
        rel = os.path.relpath(p, root).split(os.sep, 1)[1]  # without the process's folder
        info[p] = (rel, ok, n)
        if ok: best[rel] = max(best[rel], n)
dry = len(sys.argv) > 2  # a second argument: only say what would go
dropped = 0
for p, (rel, ok, n) in info.items():
    if not ok or n < best[rel]:
        print('dropped', p, 'ok' if ok else 'cut', n, best[rel]); dropped += 1
        if not dry: os.remove(p)
print('files', len(info), 'dropped', dropped)
