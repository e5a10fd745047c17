#!/usr/bin/env python3
"""Runs corvane-explain once and checks its exit status and what it wrote.

usage: check_output.py [--encoding NAME] [--stream out|err] [--exit N]
                       [--expect REGEX]... [--reject REGEX]...
                       [--in-removed-folder] -- COMMAND...

Reads the stream's bytes in the encoding (UTF-8 by default; cp932 for a
Windows program on a Japanese system, whose redirected text is in the ANSI
code page) and requires each --expect to match and no --reject to match.
The regular expressions are Python's, matched against the decoded text
with its line ends made "\n" (a Windows program writes "\r\n").
--in-removed-folder runs COMMAND in a current folder that no longer exists.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--encoding", default="utf-8")
    parser.add_argument("--stream", choices=["out", "err"], default="out")
    parser.add_argument("--exit", type=int, default=0)
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--reject", action="append", default=[])
    parser.add_argument("--in-removed-folder", action="store_true")
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()

    if options.in_removed_folder:
        gone = tempfile.mkdtemp()
        os.chdir(gone)
        os.rmdir(gone)

    result = subprocess.run(options.command, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    raw = result.stdout if options.stream == "out" else result.stderr
    failures = []
    try:
        text = raw.decode(options.encoding)
    except UnicodeDecodeError as error:
        text = raw.decode(options.encoding, "replace")
        failures.append(f"the output is not {options.encoding}: {error}")
    text = text.replace("\r\n", "\n")
    if result.returncode != options.exit:
        failures.append(f"exit status {result.returncode}, not {options.exit}")
    for pattern in options.expect:
        if not re.search(pattern, text):
            failures.append(f"no match for {pattern!r}")
    for pattern in options.reject:
        if re.search(pattern, text):
            failures.append(f"a match for {pattern!r}")
    if failures:
        print(text)
        print(result.stderr.decode(options.encoding, "replace")
              if options.stream == "out" else "")
        for failure in failures:
            print("FAIL:", failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
