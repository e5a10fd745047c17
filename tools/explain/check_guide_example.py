#!/usr/bin/env python3
"""A guide's example answer is what corvane-explain answers, byte for byte.

usage: check_guide_example.py --guide FILE --first TEXT --last TEXT
                              [--encoding NAME] -- COMMAND...

Takes from the guide (UTF-8) the example: the block of lines indented by
four blanks that begins with a line starting with --first and ends with
the line starting with --last, blank lines included, without its indent.
Runs COMMAND, reads its output in the encoding (UTF-8 by default; cp932
for a Windows program writing to a pipe for a Japanese user) with its
line ends made "\n", and requires the two texts to be the same.
"""

import argparse
import difflib
import subprocess
import sys

INDENT = "    "


def example(guide, first, last):
    with open(guide, encoding="utf-8") as file:
        lines = file.read().split("\n")
    for start, line in enumerate(lines):
        if line.startswith(INDENT + first):
            break
    else:
        sys.exit(f"{guide}: no example line starting with {first!r}")
    block = []
    for line in lines[start:]:
        if line and not line.startswith(INDENT):
            break
        block.append(line[len(INDENT):])
        if line.startswith(INDENT + last):
            return "\n".join(block) + "\n"
    sys.exit(f"{guide}: the example from line {start + 1} has no line "
             f"starting with {last!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--guide", required=True)
    parser.add_argument("--first", required=True)
    parser.add_argument("--last", required=True)
    parser.add_argument("--encoding", default="utf-8")
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()

    wanted = example(options.guide, options.first, options.last)
    result = subprocess.run(options.command, stdout=subprocess.PIPE)
    answer = result.stdout.decode(options.encoding).replace("\r\n", "\n")
    if result.returncode != 0 or answer != wanted:
        sys.stdout.writelines(difflib.unified_diff(
            wanted.splitlines(True), answer.splitlines(True),
            options.guide, "corvane-explain"))
        print(f"FAIL: the example of {options.guide} is not the program's "
              f"answer (exit {result.returncode})")
        return 1
    print(f"the example of {options.guide} is the program's answer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
