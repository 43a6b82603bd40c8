#!/usr/bin/python3
"""Reads the Windows plug-in file's version resource with pefile, a PE
reader that is not ours, and checks the numbers Windows itself reads (the
fixed file information: FILEVERSION, PRODUCTVERSION, the flags, the file's
type and system) against the version the build was given, and the strings
against those numbers.

read_version_resource.py MODULE VERSION RELEASE(0|1) COMMIT
"""
import sys

import pefile

from version_resource import fixed_file_info, version_strings

VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VS_FF_PRERELEASE = 0x2
VFT_DLL = 2
VOS_NT_WINDOWS32 = 0x40004


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    path, version, release, commit = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4]
    major, minor, patch = (int(part) for part in version.split("."))
    problems = []

    pe = pefile.PE(path)
    fixed = fixed_file_info(pe)
    if fixed is None:
        sys.exit(f"{path}: no fixed file information in a version resource")

    def expect(what, actual, expected):
        if actual != expected:
            problems.append(f"{what} is {actual:#x}, expected {expected:#x}")

    expect("the signature", fixed.Signature, VS_FIXEDFILEINFO_SIGNATURE)
    # FILEVERSION a,b,c,d is a << 16 | b in the high word, c << 16 | d in the low.
    expect("FileVersionMS", fixed.FileVersionMS, major << 16 | minor)
    expect("FileVersionLS", fixed.FileVersionLS, patch << 16)
    expect("ProductVersionMS", fixed.ProductVersionMS, major << 16 | minor)
    expect("ProductVersionLS", fixed.ProductVersionLS, patch << 16)
    expect("FileType", fixed.FileType, VFT_DLL)
    expect("FileOS", fixed.FileOS, VOS_NT_WINDOWS32)
    if not fixed.FileFlagsMask & VS_FF_PRERELEASE:
        problems.append(f"FileFlagsMask {fixed.FileFlagsMask:#x} hides the pre-release flag")
    prerelease = bool(fixed.FileFlags & fixed.FileFlagsMask & VS_FF_PRERELEASE)
    if prerelease == release:
        problems.append(
            f"FileFlags {fixed.FileFlags:#x} for a build that is {'the release' if release else 'not the release'}")

    strings = version_strings(pe)
    shown = f"{fixed.FileVersionMS >> 16}.{fixed.FileVersionMS & 0xFFFF}.{fixed.FileVersionLS >> 16}"
    # Explorer's Product version names the commit, and says when the build
    # is not the release.
    product = f"{shown} (commit {commit})" if release else f"{shown} (commit {commit}, not a release build)"
    for key, expected in (("FileVersion", shown), ("ProductVersion", product), ("Commit", commit)):
        if strings.get(key) != expected:
            problems.append(f'the string {key} is {strings.get(key)!r}, expected {expected!r}')
    build = strings.get("Build", "")
    if release != (build == "release"):
        problems.append(f"the string Build is {build!r} for a build that is {'the release' if release else 'not'}")

    if problems:
        sys.exit(f"{path}: " + "; ".join(problems))
    print(f"{path}: FILEVERSION and PRODUCTVERSION {major},{minor},{patch},0, "
          f"{'release' if release else 'pre-release'} flag as expected, strings agree")


main()
