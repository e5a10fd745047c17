#!/usr/bin/env python3
"""corvane-explain with Japanese in its paths gives the verdict of ASCII ones.

usage: check_japanese_paths.py [--windows] [--emulator PROGRAM]...
                               --sample DIR --work DIR EXPLAIN

Copies the sample's data folder and its <crosspost> header below --work,
once under ASCII names and then under Japanese ones, and runs EXPLAIN on
each, as text in Japanese and as JSON: every answer must be the answer for
the ASCII paths, byte for byte. The Japanese names hold characters whose
second byte in code page 932 is 0x5C, the byte of a backslash (表, ソ, 能,
十), among them one that ends the data folder as typed, and others that do
not; one header is saved as Notepad saves "Unicode" (UTF-16 with a mark).

Then it writes a data folder whose own folders are named in Japanese: the
article in ア (0x83 0x41), its copies in ヂ (0x83 0x61), which only A-Z
folding would take for ア, and (with --windows) in 表, filed there by
IFilter.def rules written in code page 932 as the host writes them. The
copies in ヂ and 表 must be marked.

--windows: EXPLAIN is a Windows program run under Wine with LC_ALL set to a
Japanese locale (ANSI code page 932). Wine names the files of this system
in UTF-8 and hands the program its arguments as characters; a path outside
code page 932 must work for the header file, and a data folder outside it
must be refused with a reason. Without --windows the names are the bytes of
the system, and the folders of the second data folder are named in code
page 932 (the POSIX platform layer takes every byte 0x5C as a separator, so
表 is left out there).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

MAIL = "Mailbox1\\fj\\comp\\lang\\c\\?1"

failures = []


def fail(message):
    failures.append(message)


def run(options, data, header, *extra, lang="ja"):
    command = options.emulator + [
        options.explain, "--lang", lang, "--always-read", "0",
        "--data-folder", data, "--mailbox", "Mailbox1", "--mail", MAIL,
        *extra, header]
    return subprocess.run(command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


def utf16_with_mark(data):
    return b"\xff\xfe" + data.decode("ascii").encode("utf-16-le")


def copy_sample(sample, data, header, header_bytes):
    """The sample's data folder at `data` and the header at `header`, unless
    they are there already."""
    if not os.path.isdir(data):
        shutil.copytree(os.path.join(sample, "data"), data)
    if not os.path.exists(header):
        os.makedirs(os.path.dirname(header), exist_ok=True)
        with open(header, "wb") as file:
            file.write(header_bytes)


def check_paths(options, work):
    with open(os.path.join(options.sample, "headers", "crosspost.hdr"),
              "rb") as file:
        header_bytes = file.read()
    ascii_data = os.path.join(work, "ascii", "data")
    ascii_header = os.path.join(work, "ascii", "crosspost.hdr")
    copy_sample(options.sample, ascii_data, ascii_header, header_bytes)
    wanted = {form: run(options, ascii_data, ascii_header, *form)
              for form in [(), ("--json",)]}
    for form, result in wanted.items():
        if result.returncode != 0:
            sys.exit(f"no answer for the ASCII paths {form}: "
                     f"{result.stderr!r}")

    japanese = os.path.join(work, "日本語")
    cases = [
        # Data folder as typed, header file, the header's bytes.
        (os.path.join(japanese, "データ"), os.path.join(japanese, "記事.txt"),
         header_bytes),
        # Second bytes 0x5C: one ends the folder as typed, without and with
        # a separator after it; the header is UTF-16.
        (os.path.join(japanese, "データ表", "ソ"),
         os.path.join(japanese, "記事能", "ヘッダー十.txt"),
         utf16_with_mark(header_bytes)),
        (os.path.join(japanese, "データ表", "ソ") + os.sep,
         os.path.join(japanese, "記事能", "ヘッダー十.txt"), None),
    ]
    if options.windows:
        # A header's path outside code page 932 opens through the wide
        # functions.
        cases.append((os.path.join(japanese, "データ"),
                      os.path.join(work, "한국어", "헤더.txt"), header_bytes))
    for data, header, saved in cases:
        copy_sample(options.sample, data, header, saved)
        for form, expected in wanted.items():
            result = run(options, data, header, *form)
            if (result.returncode, result.stdout) != (0, expected.stdout):
                fail(f"{data} and {header} {form}: exit {result.returncode}, "
                     f"answer\n{result.stdout!r}\nnot\n{expected.stdout!r}\n"
                     f"{result.stderr!r}")

    if options.windows:
        # The host could not hand such a data folder to a plug-in.
        outside = os.path.join(work, "데이터")
        copy_sample(options.sample, outside, os.path.join(work, "h.txt"),
                    header_bytes)
        result = run(options, outside, os.path.join(work, "h.txt"),
                     lang="en")
        if (result.returncode != 1 or
                b"holds a character that this Windows' code page lacks"
                not in result.stderr):
            fail(f"a data folder outside code page 932: exit "
                 f"{result.returncode}, {result.stderr!r}")


def index_record(key, message_id):
    fields = [b"0"] * 14
    fields[1] = key
    fields[6] = message_id
    return b"\x01".join(fields) + b"\r\n"


def check_folder_ids(options, work):
    names = ["ア", "ヂ"] + (["表"] if options.windows else [])
    groups = ["fj.a", "fj.di", "fj.hyo"][:len(names)]
    message_id = b"<japanese@example.net>"
    data = os.path.join(work, "ids")
    mailbox = os.path.join(data, "Mailbox1")
    rules = b""
    for key, (name, group) in enumerate(zip(names, groups), start=1):
        ansi = name.encode("cp932")
        on_disk = name if options.windows else os.fsdecode(ansi)
        folder = os.path.join(mailbox, on_disk)
        os.makedirs(folder)
        with open(os.path.join(folder, "news.ini"), "wb") as file:
            file.write(b"[News]\r\n")
        with open(os.path.join(folder, "Folder.idx"), "wb") as file:
            file.write(b"2\x01index\r\n" +
                       index_record(str(key).encode(), message_id))
        rules += (b":Begin\r\n@0:X-Gazzet-To:" + group.encode() +
                  b"\t0\r\n!M:Mailbox1\\" + ansi + b"\\\r\n:End\r\n")
    with open(os.path.join(mailbox, "IFilter.def"), "wb") as file:
        file.write(rules)
    header = os.path.join(work, "ids.hdr")
    with open(header, "wb") as file:
        file.write(b"Message-ID: " + message_id + b"\r\nXref: news " +
                   b" ".join(f"{g}:{k}".encode()
                             for k, g in enumerate(groups, start=1)) +
                   b"\r\n\r\n")
    mail = "Mailbox1\\" + names[0] + "\\?1"
    if not options.windows:
        mail = os.fsdecode(mail.encode("cp932"))
    result = subprocess.run(
        options.emulator + [options.explain, "--json", "--always-read", "1",
                            "--data-folder", data, "--mailbox", "Mailbox1",
                            "--mail", mail, header],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        answer = json.loads(result.stdout.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        fail(f"folders in Japanese: no JSON ({error}): {result.stdout!r} "
             f"{result.stderr!r}")
        return
    marks = [f"Mailbox1\\{name}\\?{key}"
             for key, name in enumerate(names, start=1)][1:]
    if answer["marks"] != marks:
        fail(f"folders in Japanese: marks {answer['marks']}, not {marks}")
    outcomes = [group["outcome"] for group in answer["groups"]]
    if outcomes != ["own-folder"] + ["marked"] * (len(names) - 1):
        fail(f"folders in Japanese: outcomes {outcomes}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--sample", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("explain")
    options = parser.parse_args()

    os.makedirs(options.work, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=options.work) as work:
        check_paths(options, work)
        check_folder_ids(options, work)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the same answers under Japanese paths; folders ア, ヂ"
          + (" and 表" if options.windows else "") + " told apart")
    return 0


if __name__ == "__main__":
    sys.exit(main())
