#!/usr/bin/env python3
"""corvane-explain --json on a data folder whose names are code page 932.

usage: check_json_cp932.py [--emulator PROGRAM] EXPLAIN

Writes a data folder as a Japanese host keeps it: the article's folder
"ニュース" and a rule's folder "雑談", named in code page 932 bytes, and a
header whose Xref holds a byte that no code page reads (0xFF). Runs EXPLAIN
with --json on it and reads the output with Python's json: the output must
be UTF-8, the Japanese names must come back as themselves, the bad byte as
U+FFFD, and "replacedBytes" must count it.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

SEPARATOR = b"\x01"
NEWS = "ニュース".encode("cp932")
CHATTER = "雑談".encode("cp932")
MESSAGE_ID = b"<crosspost@example.net>"


def index_record(key, message_id):
    fields = [b"0"] * 14
    fields[1] = key
    fields[6] = message_id
    return SEPARATOR.join(fields) + b"\r\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "ab") as file:
        file.write(data)


def news_folder(data, *names, records=()):
    folder = os.path.join(data, b"Mailbox1", *names)
    write(os.path.join(folder, b"news.ini"), b"[News]\r\n")
    write(os.path.join(folder, b"Folder.idx"),
          b"2" + SEPARATOR + b"index\r\n" +
          b"".join(index_record(k, m) for k, m in records))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("explain")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(os.fsencode(work), b"data")
        news_folder(data, NEWS, records=[(b"1", MESSAGE_ID)])
        news_folder(data, CHATTER, records=[(b"21", MESSAGE_ID)])
        news_folder(data, b"fj", b"comp", b"lang", b"cpp")
        write(os.path.join(data, b"Mailbox1", b"IFilter.def"),
              b":Begin\r\n@0:X-Gazzet-To:fj.comp.misc\t0\r\n!M:Mailbox1\\" +
              CHATTER + b"\\\r\n:End\r\n")
        header = os.path.join(os.fsencode(work), b"header.txt")
        write(header, b"From: poster@example.com\r\nSubject: test\r\n"
              b"Message-ID: " + MESSAGE_ID + b"\r\n"
              b"Xref: news.example.net fj.comp.misc:3 fj.comp.lang.cpp:4 "
              b"fj.\xff:5\r\n\r\n")
        command = options.emulator + [
            options.explain, "--json", "--always-read", "1",
            b"--data-folder", data, b"--mailbox", b"Mailbox1",
            b"--mail", b"Mailbox1\\" + NEWS + b"\\?1", header]
        result = subprocess.run(command, stdout=subprocess.PIPE)
        failures = []
        if result.returncode != 0:
            sys.exit(f"corvane-explain exited with {result.returncode}")
        try:
            answer = json.loads(result.stdout.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            sys.exit(f"not UTF-8 JSON ({error}): {result.stdout!r}")

        def expect(what, got, wanted):
            if got != wanted:
                failures.append(f"{what}: {got!r}, not {wanted!r}")

        expect("folder", answer["folder"], "Mailbox1\\ニュース\\")
        expect("mail", answer["mail"], "Mailbox1\\ニュース\\?1")
        expect("marks", answer["marks"], ["Mailbox1\\雑談\\?21"])
        expect("outcomes", [g["outcome"] for g in answer["groups"]],
               ["marked", "watched-for-late-copy", "no-folder"])
        expect("the bad byte's group", answer["groups"][2]["group"],
               "fj.\ufffd")
        # The byte is in Xref, in the group and in its folder.
        expect("replacedBytes", answer["replacedBytes"], 3)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("UTF-8 JSON with the code page 932 names as themselves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
