#!/usr/bin/env python3
"""corvane-explain run from the command prompt as a user types it.

usage: check_swallowed_quote.py --emulator PROGRAM... --sample DIR
                                --work DIR EXPLAIN

Writes batch files that run EXPLAIN (a Windows program) with a data folder
typed in quotes, and runs them with the command prompt, cmd, under the
emulator (Wine), so that the program gets its command line exactly as cmd
makes it of the typed text:

  --data-folder "...\\data\\"   the backslash before the closing quote makes
                              the quote a character, and the options after
                              it part of the data folder: the user must be
                              told so in their language, with how to type
                              it, and not that an option is missing;
  --data-folder "...\\data\\\\"  the doubled backslash that the message
                              advises gives the sample's answer.

The output is read in code page 932, as Wine writes it for a Japanese user
(LC_ALL=ja_JP.UTF-8).
"""

import argparse
import os
import subprocess
import sys
import tempfile


def windows_path(path):
    """The path as Wine's drive Z: names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_typed(options, work, name, line):
    batch = os.path.join(work, name + ".bat")
    with open(batch, "w", encoding="ascii", newline="\r\n") as file:
        file.write("@" + line + "\n")
    result = subprocess.run(options.emulator + ["cmd", "/c",
                                                windows_path(batch)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    decode = lambda data: data.decode("cp932", "replace").replace("\r\n", "\n")
    return result.returncode, decode(result.stdout), decode(result.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--sample", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("explain")
    options = parser.parse_args()

    data = windows_path(os.path.join(options.sample, "data"))
    header = windows_path(os.path.join(options.sample, "headers",
                                       "crosspost.hdr"))
    rest = (' --mailbox Mailbox1 --mail "Mailbox1\\fj\\comp\\lang\\c\\?1" '
            '--always-read 0 "' + header + '"')
    program = '"' + windows_path(options.explain) + '"'
    failures = []
    os.makedirs(options.work, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=options.work) as work:
        status, out, err = run_typed(
            options, work, "swallowed",
            program + ' --data-folder "' + data + '\\"' + rest)
        wanted = [
            "corvane-explain: --data-folder の値に「\"」が入っています：" + data +
            "\" --mailbox Mailbox1",
            "も、--data-folder の値の一部として読まれました。",
            "最後の「\\」を取って（--data-folder \"" + data + "\"）、または"
            "「\\」を 2 つにして（--data-folder \"" + data + "\\\\\"）",
        ]
        if status != 2 or any(text not in err for text in wanted):
            failures.append(f"typed with a trailing backslash: exit {status}"
                            f"\n{err}\nwanted: {wanted}")
        if "指定してください（例：" in err:
            failures.append("an option that was typed is told as missing")

        status, out, err = run_typed(
            options, work, "doubled",
            program + ' --data-folder "' + data + '\\\\"' + rest)
        if status != 0 or "まとめ：2 件のコピーを既読にします" not in out:
            failures.append(f"typed as advised: exit {status}\n{out}{err}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("a quote swallowed by a backslash is told, and the advice works")
    return 0


if __name__ == "__main__":
    sys.exit(main())
