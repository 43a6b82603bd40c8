#!/usr/bin/env python3
"""Makes the download: <output>/kx_mandelbulb-<version>-win64.zip and
SHA256SUMS beside it.

The zip holds one folder, kx_mandelbulb-<version>-win64/, with the files
named in the file list (a name may hold one folder of its own, as
guide-images/x.png, whose entry comes before its first file). The same files give the same bytes, whoever builds
them, wherever and whenever: the folder first, then the files sorted by
name, every entry with the commit's time (UTC, to the two seconds zip can
store) and the same attributes (rw-r--r--, the folder rwxr-xr-x, made on
Unix), no owner, no extra fields, the files deflated at level 9.

SHA256SUMS, in the form `sha256sum -c` reads, lists the zip first and then
every file in it under its path in the zip, so that in a folder holding
the zip and its unpacked folder `sha256sum -c SHA256SUMS` checks them all.

make_release_zip.py --files LIST --identity FILE --output DIR
  LIST: one file a line, "<name in the zip>=<path of the built file>"
  FILE: "package_version=..." and "commit_time=..." lines (BuildIdentity.cmake)
"""
import argparse
import hashlib
import os
import sys
import time
import zipfile

FILE_MODE = 0o100644
FOLDER_MODE = 0o040755
MSDOS_FOLDER = 0x10


def read_pairs(path, separator):
    pairs = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            if separator not in line:
                sys.exit(f"{path}:{number}: expected NAME{separator}VALUE, got {line!r}")
            pairs.append(tuple(line.split(separator, 1)))
    return pairs


def entry(name, stamp, mode):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that the mode bits mean what they say
    info.external_attr = mode << 16 | (MSDOS_FOLDER if name.endswith("/") else 0)
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", required=True)
    parser.add_argument("--identity", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()

    identity = dict(read_pairs(arguments.identity, "="))
    top = f"kx_mandelbulb-{identity['package_version']}-win64"
    # Zip stores local time without a zone, in steps of two seconds: the
    # commit's time in UTC, rounded down to even seconds.
    stamp = time.gmtime(int(identity["commit_time"]) // 2 * 2)[:6]
    files = sorted(read_pairs(arguments.files, "="))
    names = [name for name, _ in files]
    if len(set(names)) != len(names):
        sys.exit(f"{arguments.files}: a name is given twice")
    for name, path in files:
        if not os.path.isfile(path):
            sys.exit(f"{path}: missing (it goes into the zip as {name})")

    zip_name = top + ".zip"
    zip_path = os.path.join(arguments.output, zip_name)
    sums_path = os.path.join(arguments.output, "SHA256SUMS")
    # Written beside and renamed, so that a failed run leaves no half zip.
    with zipfile.ZipFile(zip_path + ".part", "w") as archive:
        archive.writestr(entry(top + "/", stamp, FOLDER_MODE), b"")
        folders = set()
        for name, path in files:
            # A file in a folder of the zip's own (the guide's pictures)
            # comes after its folder's entry.
            folder = os.path.dirname(name)
            if folder and folder not in folders:
                folders.add(folder)
                archive.writestr(entry(f"{top}/{folder}/", stamp, FOLDER_MODE), b"")
            with open(path, "rb") as data:
                archive.writestr(entry(f"{top}/{name}", stamp, FILE_MODE), data.read(), compresslevel=9)
    os.replace(zip_path + ".part", zip_path)

    lines = [f"{sha256(zip_path)}  {zip_name}\n"]
    lines += [f"{sha256(path)}  {top}/{name}\n" for name, path in files]
    with open(sums_path + ".part", "w", encoding="utf-8", newline="\n") as sums:
        sums.writelines(lines)
    os.replace(sums_path + ".part", sums_path)
    print(zip_path)


if __name__ == "__main__":
    main()
