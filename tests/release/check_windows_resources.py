#!/usr/bin/env python3
"""Both Windows files as pefile reads them (a PE reader not ours): the
version resource's fixed and string fields, with the version and commit in
ProductVersion as Explorer shows it and the pre-release flag where the build
is not the release; kxhost.exe's application manifest; the plug-in file's
.kxid record naming the same build.

check_windows_resources.py --version V --commit C --release 0|1 PLUGIN KXHOST
"""
import argparse
import re
import sys

import pefile

from version_resource import fixed_file_info, version_strings

VS_FF_PRERELEASE = 0x2
RT_MANIFEST = 24


def check_version_resource(path, pe, expected, failures):
    version, commit, release = expected
    fixed = fixed_file_info(pe)
    if fixed is None:
        failures.append(f"{path}: no version resource")
        return
    numbers = tuple(int(part) for part in version.split("."))
    for name, ms, ls in (("FileVersion", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("ProductVersion", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if got != numbers + (0,):
            failures.append(f"{path}: fixed {name} {got}, expected {numbers + (0,)}")
    prerelease = bool(fixed.FileFlags & fixed.FileFlagsMask & VS_FF_PRERELEASE)
    if prerelease == release:
        failures.append(f"{path}: FILEFLAGS 0x{fixed.FileFlags:x} for a build that is "
                        f"{'the release' if release else 'not the release'}")
    strings = version_strings(pe)
    product = f"{version} (commit {commit})" if release else f"{version} (commit {commit}, not a release build)"
    wanted = {
        "ProductName": "KX Zuzevidovi",
        "FileVersion": version,
        "ProductVersion": product,
        "Commit": commit,
    }
    for key, value in wanted.items():
        if strings.get(key) != value:
            failures.append(f"{path}: {key} is {strings.get(key)!r}, expected {value!r}")
    build = strings.get("Build", "")
    if (build == "release") != release or not (build == "release" or build.startswith("not a release build: ")):
        failures.append(f"{path}: Build is {build!r}")
    for key in ("FileDescription", "LegalCopyright", "OriginalFilename"):
        if not strings.get(key):
            failures.append(f"{path}: no {key}")
    return strings


def resource_data(pe, type_id):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            leaf = entry.directory.entries[0].directory.entries[0].data.struct
            return pe.get_data(leaf.OffsetToData, leaf.Size)
    return None


def check_manifest(path, pe, failures):
    manifest = resource_data(pe, RT_MANIFEST)
    if manifest is None:
        failures.append(f"{path}: no application manifest")
        return
    text = manifest.decode("utf-8")
    for pattern in (r'<requestedExecutionLevel level="asInvoker"',
                    r"<longPathAware[^>]*>true</longPathAware>"):
        if not re.search(pattern, text):
            failures.append(f"{path}: the manifest lacks {pattern}")
    # kxhost speaks UTF-16 to Windows; a UTF-8 code page would be a change
    # nothing asked for.
    if "activeCodePage" in text:
        failures.append(f"{path}: the manifest sets a code page")


def check_identity_section(path, pe, expected, failures):
    version, commit, release = expected
    sections = [s for s in pe.sections if s.Name.rstrip(b"\0") == b".kxid"]
    if len(sections) != 1:
        failures.append(f"{path}: {len(sections)} .kxid sections")
        return
    data = sections[0].get_data()[: sections[0].Misc_VirtualSize]
    name_size, text_size, kind = (int.from_bytes(data[i:i + 4], "little") for i in (0, 4, 8))
    text = data[16:16 + text_size].rstrip(b"\0").decode("ascii")
    fields = dict(line.split("=", 1) for line in text.splitlines())
    if (name_size, kind, data[12:15]) != (3, 1, b"KX\0"):
        failures.append(f"{path}: .kxid does not start with the note 'KX' type 1")
    if fields.get("version") != version or fields.get("commit") != commit or \
            (fields.get("build") == "release") != release:
        failures.append(f"{path}: .kxid names {fields}, expected {version} {commit} release={release}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--release", required=True, choices=("0", "1"))
    parser.add_argument("plugin")
    parser.add_argument("kxhost")
    arguments = parser.parse_args()
    expected = (arguments.version, arguments.commit, arguments.release == "1")
    failures = []
    for path, file_name in ((arguments.plugin, "kx_mandelbulb.p"), (arguments.kxhost, "kxhost.exe")):
        pe = pefile.PE(path)
        strings = check_version_resource(path, pe, expected, failures) or {}
        if strings.get("OriginalFilename") != file_name:
            failures.append(f"{path}: OriginalFilename is {strings.get('OriginalFilename')!r}, expected {file_name!r}")
        if path == arguments.kxhost:
            check_manifest(path, pe, failures)
        else:
            check_identity_section(path, pe, expected, failures)
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"both files: version {arguments.version}, commit {arguments.commit}, "
          f"{'release' if expected[2] else 'pre-release'}; kxhost.exe's manifest asInvoker, long paths")
    return 0


if __name__ == "__main__":
    sys.exit(main())
