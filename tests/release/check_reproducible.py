#!/usr/bin/env python3
"""Checks that the library builds to the same bytes from other paths.

usage: check_reproducible.py --cmake PATH --generator NAME --toolchain FILE
           --build-type TYPE --source DIR --work DIR [--define NAME=VALUE]...
           DLL

Copies the sources in DIR to WORK/source, builds the library from there in
WORK/build with the same toolchain, build type and definitions, and compares
the result and its debug file with DLL and DLL.debug byte for byte. Both
the sources and the build tree lie at other paths than the first build's,
so a path, a time stamp or anything else of the build's own that reaches
either file shows as a difference. A user's crash address is resolved
against the debug file kept from the release's build, which only works if
it is the one that build would make again.
"""

import argparse
import os
import shutil
import subprocess
import sys


def skip_build_trees(directory, names):
    """shutil.copytree's ignore: Git's data and every CMake build tree."""
    return [name for name in names
            if name == ".git" or
            os.path.exists(os.path.join(directory, name, "CMakeCache.txt"))]


def first_difference(a, b):
    for offset, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return offset
    return min(len(a), len(b))


def compare(first_path, second_path):
    with open(first_path, "rb") as first, open(second_path, "rb") as second:
        a, b = first.read(), second.read()
    if a == b:
        return None
    return (f"{os.path.basename(first_path)} differs from the second "
            f"build's at byte {first_difference(a, b):#x} "
            f"({len(a)} and {len(b)} bytes)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--build-type", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--define", action="append", default=[])
    parser.add_argument("dll")
    args = parser.parse_args()

    source = os.path.join(args.work, "source")
    build = os.path.join(args.work, "build")
    shutil.rmtree(args.work, ignore_errors=True)
    shutil.copytree(args.source, source, symlinks=True,
                    ignore=skip_build_trees)
    configure = [args.cmake, "-S", source, "-B", build, "-G", args.generator,
                 f"-DCMAKE_TOOLCHAIN_FILE={args.toolchain}",
                 f"-DCMAKE_BUILD_TYPE={args.build_type}",
                 "-DCORVANE_BUILD_TESTS=OFF", "-DCORVANE_CHECK_RELEASE_DLL=OFF"]
    configure += [f"-D{definition}" for definition in args.define]
    for command in (configure,
                    [args.cmake, "--build", build, "--target", "Corvane"]):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            print(f"FAIL: {' '.join(command)} failed:\n{result.stdout}"
                  f"{result.stderr}")
            return 1

    second = os.path.join(build, "bin", os.path.basename(args.dll))
    problems = [problem for problem in (
        compare(args.dll, second),
        compare(args.dll + ".debug", second + ".debug")) if problem]
    print(f"Built {second} from {source}")
    if problems:
        print("FAIL reproducible:")
        for problem in problems:
            print(f"  - {problem}")
        return 1
    print(f"ok   reproducible: {os.path.basename(args.dll)} and its debug "
          "file are the same bytes from the second build")
    shutil.rmtree(args.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
