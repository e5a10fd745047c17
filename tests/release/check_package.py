#!/usr/bin/env python3
"""Checks the user's zip that tools/package makes from this build.

usage: check_package.py --objdump PATH --nm PATH --build-dir DIR
                        [--emulator PROGRAM] OBJECT...

Packages the build twice, into two fresh folders, and checks:

  same bytes   the two zips, and the debug information beside them
  contents     the seven entries in their order, and nothing else
  the DLL      the build's own bin/Corvane.dll, byte for byte, and it passes
               the release check (check_release_dll.py, with OBJECT)
  version      its version resource names the copyright holder and has a
               Japanese block
  the tool     corvane-explain.exe is a 32-bit console program that needs
               no DLL beyond those of Windows itself, and answers a Japanese
               user in Japanese: run (through --emulator, under Wine with
               LC_ALL=ja_JP.UTF-8) on the sample article, its text, in code
               page 932 as Windows writes it to a pipe, marks the two copies
  texts        UTF-8 with a byte-order mark and CR LF line ends only
  license      MIT, copyright the vendor of the plug-in's information record
  checksums    SHA256SUMS gives the SHA-256 of every other entry
"""

import argparse
import hashlib
import os
import shlex
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))

ENTRIES = ["Corvane.dll", "corvane-explain.exe", "README-ja.txt",
           "README-en.txt", "LICENSE.txt", "CHANGES.txt", "SHA256SUMS"]
TEXTS = ["README-ja.txt", "README-en.txt", "LICENSE.txt", "CHANGES.txt"]
SYSTEM_DLLS = {"kernel32.dll", "advapi32.dll", "version.dll", "msvcrt.dll",
               "user32.dll", "shell32.dll"}
# The version resource's strings are UTF-16: the Japanese block's name and
# its file description, "Corvane プラグイン（クロスポスト既読化）".
JAPANESE_BLOCK = "041103a4"
JAPANESE_DESCRIPTION = "Corvane プラグイン（クロスポスト既読化）"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def package(build_dir, out_dir):
    result = subprocess.run(
        [sys.executable, os.path.join(SOURCE_DIR, "tools", "package"),
         "--build-dir", build_dir, "--out", out_dir],
        capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"tools/package failed:\n{result.stderr}")
    return result.stdout.strip()


def read(path):
    with open(path, "rb") as file:
        return file.read()


def check_twice(build_dir, work):
    first = package(build_dir, os.path.join(work, "one"))
    second = package(build_dir, os.path.join(work, "two"))
    check(os.path.basename(first) == os.path.basename(second),
          "the two zips have different names")
    check(read(first) == read(second), "two packagings differ in their bytes")
    for out in ("one", "two"):
        check(os.path.isfile(os.path.join(work, out, "Corvane.dll.debug")),
              "no Corvane.dll.debug beside the zip")
    return first


def pe_header(data):
    """(machine, subsystem) of a PE image."""
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[offset:offset + 4] != b"PE\0\0":
        return None, None
    machine = struct.unpack_from("<H", data, offset + 4)[0]
    optional = offset + 24
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    return machine, subsystem


def imported_dlls(objdump, path):
    listing = subprocess.run([objdump, "-p", path], capture_output=True,
                             text=True, check=True).stdout
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", listing)}


def check_dll(zip_path, entries, build_dir, options, work):
    dll = entries["Corvane.dll"]
    check(dll == read(os.path.join(build_dir, "bin", "Corvane.dll")),
          "Corvane.dll is not the build's bin/Corvane.dll")
    # The debug information beside the zip goes beside the DLL, where its
    # debug link says it is.
    unpacked_dir = os.path.join(work, "unpacked")
    os.makedirs(unpacked_dir)
    unpacked = os.path.join(unpacked_dir, "Corvane.dll")
    with open(unpacked, "wb") as file:
        file.write(dll)
    shutil.copyfile(
        os.path.join(os.path.dirname(zip_path), "Corvane.dll.debug"),
        os.path.join(unpacked_dir, "Corvane.dll.debug"))
    result = subprocess.run(
        [sys.executable, os.path.join(HERE, "check_release_dll.py"),
         "--objdump", options.objdump, "--nm", options.nm, unpacked]
        + options.objects, capture_output=True, text=True)
    check(result.returncode == 0,
          "the zip's Corvane.dll fails the release check:\n"
          + result.stdout + result.stderr)
    for text in (JAPANESE_BLOCK, JAPANESE_DESCRIPTION, "LegalCopyright",
                 f"Copyright (C) {copyright_year()} {vendor()}"):
        check(text.encode("utf-16-le") in dll,
              f"the version resource lacks {text!r}")


def check_explain(entries, options, work):
    exe = entries["corvane-explain.exe"]
    machine, subsystem = pe_header(exe)
    check(machine == 0x14C, "corvane-explain.exe is not an i386 program")
    check(subsystem == 3, "corvane-explain.exe is not a console program")
    unpacked = os.path.join(work, "corvane-explain.exe")
    with open(unpacked, "wb") as file:
        file.write(exe)
    extra = imported_dlls(options.objdump, unpacked) - SYSTEM_DLLS
    check(not extra, f"corvane-explain.exe needs {sorted(extra)}")
    check_japanese_answer(unpacked, options)


def check_japanese_answer(explain, options):
    sample = os.path.join(SOURCE_DIR, "sample")
    command = options.emulator + [
        explain, "--data-folder", os.path.join(sample, "data"),
        "--mailbox", "Mailbox1", "--mail", "Mailbox1\\fj\\comp\\lang\\c\\?1",
        "--always-read", "0", os.path.join(sample, "headers", "crosspost.hdr")]
    environment = dict(os.environ, LC_ALL="ja_JP.UTF-8")
    result = subprocess.run(command, capture_output=True, env=environment)
    try:
        answer = result.stdout.decode("cp932")
    except UnicodeDecodeError:
        answer = result.stdout.decode("cp932", "replace")
        check(False, "corvane-explain.exe's answer is not code page 932")
    wanted = ("まとめ：2 件のコピーを既読にします（"
              "Mailbox1\\fj\\comp\\lang\\cpp\\?11、Mailbox1\\Chatter\\?21）。")
    check(result.returncode == 0 and wanted in answer
          and "既読対象メールID:Mailbox1\\Chatter\\?21" in answer,
          f"corvane-explain.exe gave no Japanese answer to a Japanese user "
          f"({shlex.join(command)}, exit {result.returncode}):\n{answer}"
          + result.stderr.decode("cp932", "replace"))


def check_texts(entries):
    for name in TEXTS:
        data = entries[name]
        if not check(data.startswith(b"\xef\xbb\xbf"),
                     f"{name} has no byte-order mark"):
            continue
        check(data.count(b"\n") == data.count(b"\r\n") and
              data.count(b"\r") == data.count(b"\r\n"),
              f"{name} has a line end other than CR LF")
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            check(False, f"{name} is not UTF-8")
    license_text = entries["LICENSE.txt"].decode("utf-8", "replace")
    check("MIT License" in license_text, "LICENSE.txt is not the MIT license")
    check(f"Copyright (c) {copyright_year()} {vendor()}" in license_text,
          "LICENSE.txt does not name the vendor")


def check_sums(entries):
    lines = entries["SHA256SUMS"].decode("ascii").splitlines()
    listed = {}
    for line in lines:
        digest, name = line.split("  ", 1)
        listed[name] = digest
    check(sorted(listed) == sorted(ENTRIES[:-1]),
          f"SHA256SUMS lists {sorted(listed)}")
    for name, digest in listed.items():
        check(name in entries and
              hashlib.sha256(entries[name]).hexdigest() == digest,
              f"SHA256SUMS is wrong for {name}")


def source_text(path):
    with open(os.path.join(SOURCE_DIR, path), encoding="utf-8") as file:
        return file.read()


def vendor():
    return re.search(r'kVendorName\[\]\s*=\s*"([^"]+)"',
                     source_text("shell/plugin_info.cc")).group(1)


def copyright_year():
    return re.search(r"set\(CORVANE_COPYRIGHT_YEAR\s+([0-9]{4})\)",
                     source_text("CMakeLists.txt")).group(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--emulator", action="append", default=[],
                        help="runs a Windows program (the tier's Wine)")
    parser.add_argument("objects", nargs="+")
    options = parser.parse_args()
    options.objects = [o for item in options.objects for o in item.split(";")]

    # In the build, which a Wine session sees, unlike the system's /tmp.
    with tempfile.TemporaryDirectory(dir=options.build_dir) as work:
        zip_path = check_twice(options.build_dir, work)
        with zipfile.ZipFile(zip_path) as archive:
            names = archive.namelist()
            check(names == ENTRIES, f"the zip holds {names}")
            entries = {name: archive.read(name) for name in names}
        if all(name in entries for name in ENTRIES):
            check_dll(zip_path, entries, options.build_dir, options, work)
            check_explain(entries, options, work)
            check_texts(entries)
            check_sums(entries)

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"{os.path.basename(zip_path)}: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
