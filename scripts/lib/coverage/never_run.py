#!/usr/bin/env python3
"""Merge gcov-12 JSON of every .gcda under a build tree; list never-run lines
and never-taken (non-exception) branches of run lines, for chosen source folders."""
import json, os, subprocess, sys, collections, tempfile
build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
rooms = sys.argv[3].split(',')
lines = collections.defaultdict(lambda: collections.defaultdict(int))   # file -> line -> count
branches = collections.defaultdict(lambda: collections.defaultdict(lambda: None))  # file->line-> list counts
unexec_seen = collections.defaultdict(set)
gcdas = []
for d, _, fs in os.walk(build):
    for f in fs:
        if f.endswith('.gcda'):
            gcdas.append(os.path.join(d, f))
tmp = tempfile.mkdtemp()
for g in gcdas:
    out = subprocess.run(['gcov-12', '-b', '-c', '--json-format', '--stdout', '-o', os.path.dirname(g), g],
                         cwd=tmp, capture_output=True)
    for chunk in out.stdout.decode(errors='replace').splitlines():
        chunk = chunk.strip()
        if not chunk.startswith('{'):
            continue
        data = json.loads(chunk)
        cwd = data.get('current_working_directory', '')
        for fe in data['files']:
            path = fe['file']
            if not os.path.isabs(path):
                cand = os.path.normpath(os.path.join(source, path))
                path = cand if os.path.exists(cand) else os.path.normpath(os.path.join(cwd, path))
            path = os.path.realpath(path)
            if not path.startswith(source + '/'):
                continue
            rel = os.path.relpath(path, source)
            if not any(rel.startswith(r) for r in rooms):
                continue
            for ln in fe['lines']:
                n = ln['line_number']
                lines[rel][n] += ln['count']
                bs = [b for b in ln.get('branches', []) if not b.get('throw')]
                if bs:
                    cur = branches[rel][n]
                    cnt = [b['count'] for b in bs]
                    if cur is None or len(cur) != len(cnt):
                        # Another build of the line (a template, an inline): the longer edge list wins.
                        branches[rel][n] = cnt if cur is None or len(cnt) > len(cur) else cur
                    else:
                        branches[rel][n] = [a + b for a, b in zip(cur, cnt)]
report = {}
for rel in sorted(lines):
    src = open(os.path.join(source, rel), errors='replace').read().split('\n')
    never = [n for n, c in sorted(lines[rel].items()) if c == 0]
    partial = []
    for n, cnt in sorted(branches[rel].items()):
        if cnt and lines[rel][n] > 0 and any(c == 0 for c in cnt):
            code = src[n-1].strip()
            if code.startswith(('if', '} else if', 'else if', 'while', 'for', 'return', '||', '&&')) or ' if (' in code or '?' in code:
                partial.append((n, cnt))
    report[rel] = (never, partial, src)
total = sum(len(v[0]) for v in report.values())
print(f"# Never-executed lines: {total} lines in {sum(1 for v in report.values() if v[0])} files")
print("# Counts per file: never-run lines / run lines with a never-taken branch (exception edges left out)")
for rel, (never, partial, src) in report.items():
    if never or partial:
        print(f"#   {rel}: {len(never)} never run, {len(partial)} partly taken")
print()
for rel, (never, partial, src) in report.items():
    if not never and not partial:
        continue
    print(f"== {rel} ({len(never)} never run, {len(partial)} with a never-taken branch)")
    for n in never:
        print(f"{rel}:{n}: {src[n-1].strip()}")
    for n, cnt in partial:
        print(f"{rel}:{n}: [branch never taken, counts {cnt}] {src[n-1].strip()}")
    print()
