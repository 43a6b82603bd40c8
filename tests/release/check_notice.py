#!/usr/bin/env python3
"""NOTICE names every third-party component in each shipped file.

For each FILE=MAP given, the components in the file are found from its link
map (the archive members and objects that went in) and from the build's
dependency records (ninja -t deps: every header and source compiled into
the objects of ours that went in), sorted by third_party_components.txt.
Each must be named in FILE's part of NOTICE: the sections under the
headings (lines underlined with '=') that name FILE. A path that is neither
ours nor in the table fails too.

check_notice.py --notice NOTICE --components TABLE --build-dir DIR --source-dir DIR --ninja NINJA FILE=MAP...
"""
import argparse
import os
import re
import subprocess
import sys


def read_table(path):
    rules = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if not line.strip() or line.startswith("#"):
                continue
            kind, pattern, name = line.split(None, 2)
            rules.append((kind, re.compile(pattern), name.strip()))
    return rules


def classify(rules, kind, path):
    for rule_kind, pattern, name in rules:
        if rule_kind == kind and pattern.search(path):
            return name
    return None


def linked_inputs(map_path):
    """Archive members and objects in the memory map part of a GNU ld map."""
    inputs = set()
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Linker script and memory map"):
                break
        for line in lines:
            if line.startswith("LOAD "):
                continue  # every input named on the command line, used or not
            match = re.search(r"(\S+\.a)\(([^)]+)\)\s*$|(\S+\.o(?:bj)?)\s*$", line)
            if match:
                inputs.add((match.group(1), match.group(2)) if match.group(1) else (match.group(3), None))
    return inputs


def ninja_deps(ninja, build_dir):
    deps = {}
    output = subprocess.run([ninja, "-C", build_dir, "-t", "deps"], check=True, capture_output=True,
                            text=True).stdout
    target = None
    for line in output.splitlines():
        if line and not line.startswith(" "):
            target = line.split(":", 1)[0]
            deps[target] = []
        elif line.strip() and target is not None:
            deps[target].append(line.strip())
    return deps


def objects_of_ours(path, member, deps, build_dir):
    """The dependency records' keys for an object or archive member of ours."""
    relative = os.path.relpath(os.path.normpath(os.path.join(build_dir, path)), build_dir)
    if member is None:
        return [relative] if relative in deps else []
    folder, archive = os.path.split(relative)
    library = re.sub(r"^lib|\.a$", "", archive)
    prefix = os.path.join(folder, "CMakeFiles", library + ".dir") + "/"
    return [key for key in deps if key.startswith(prefix) and os.path.basename(key) == member]


def notice_parts(notice_path, files):
    """The text of NOTICE under each heading, by the shipped file it names."""
    with open(notice_path, encoding="utf-8") as text:
        lines = text.read().splitlines()
    parts = {name: "" for name in files}
    current = None
    for i, line in enumerate(lines):
        underlined = i + 1 < len(lines) and re.fullmatch(r"=+", lines[i + 1] or "x")
        if underlined:
            named = [name for name in files if name in line]
            current = named[0] if named else None
        if current is not None:
            parts[current] += line + "\n"
    return {name: re.sub(r"\s+", " ", text) for name, text in parts.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--notice", required=True)
    parser.add_argument("--components", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--ninja", required=True)
    parser.add_argument("files", nargs="+", metavar="FILE=MAP")
    arguments = parser.parse_args()
    build_dir = os.path.realpath(arguments.build_dir)
    source_dir = os.path.realpath(arguments.source_dir)
    rules = read_table(arguments.components)
    deps = ninja_deps(arguments.ninja, build_dir)
    pairs = [pair.split("=", 1) for pair in arguments.files]
    parts = notice_parts(arguments.notice, [name for name, _ in pairs])

    def ours(path):
        real = os.path.realpath(path)
        newlib = os.path.join(build_dir, "newlib") + "/"
        if real.startswith(newlib):
            return False
        return real.startswith(build_dir + "/") or real.startswith(source_dir + "/")

    failures = []
    for name, map_path in pairs:
        found = {}
        for path, member in sorted(linked_inputs(map_path), key=lambda p: (p[0], p[1] or "")):
            keys = objects_of_ours(path, member, deps, build_dir)
            if keys:
                for key in keys:
                    for source in deps[key]:
                        if ours(source):
                            continue
                        real = os.path.realpath(source)
                        component = classify(rules, "source", real)
                        if component is None:
                            failures.append(f"{name}: {real} (compiled into {key}) is in no line of "
                                            f"{arguments.components}")
                        else:
                            found.setdefault(component, real)
                continue
            shown = f"{path}({member})" if member else path
            real = os.path.realpath(os.path.join(build_dir, path))
            if ours(real) and not path.startswith("/"):
                failures.append(f"{name}: {shown} is ours but has no dependency record")
                continue
            component = classify(rules, "member", f"{real}({member})" if member else real)
            if component is None:
                failures.append(f"{name}: {shown} is in no line of {arguments.components}")
            else:
                found.setdefault(component, shown)
        if not found:
            failures.append(f"{name}: nothing third-party found in {map_path}: is it a link map?")
        for component, example in sorted(found.items()):
            if component not in parts[name]:
                failures.append(f"{name} holds {component} ({example}), but NOTICE's part about {name} "
                                f"does not name it")
        print(f"{name}: {', '.join(sorted(found))}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
