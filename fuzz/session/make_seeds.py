#!/usr/bin/env python3
"""Writes the session fuzzer's seed programs into fuzz/corpus/session/.

Each seed is a short session built around one kind of event. The byte
layout is the one fuzz/session_fuzzer.cc reads: a mode byte, then events,
each a kind byte and its own bytes.
"""
import os

START, EXIT, RELOAD, OPEN, READ, UNREAD, SWITCH, ALWAYS_READ, MINUTES, \
    RETRIEVAL, APPEND, COMPACT, DAMAGE, REMOVE, RULES, LONG, MANY, \
    DATA_FOLDER, COPY_UNREAD, INDEX_FAULT, SAME_LENGTH = range(21)

SHARED, NO_SET_STATUS, ADVERSARIAL, FOLLOW_LAST_ARTICLE = 1, 2, 4, 8


def mail(mailbox, folder, key_index):
    """M1/M2 (0/1), folder 0..5, key index 0..5 ("1","2","3","4","7","9")."""
    return (mailbox << 7) | (key_index * 6 + folder)


def open_mail(m, read_after=False, header=None):
    flags = (2 if read_after else 0) | (1 if header is not None else 0)
    return [OPEN, m, flags] + (header or [])


ALWAYS_READ_ON = [ALWAYS_READ, 3]
A = mail(0, 0, 0)        # M1\fj\a\?1, <a@x>; copies in every other folder
B = mail(0, 1, 0)        # M1\fj\b\?1, <b@x>

# Data folders: D\ (the first), E\ (the same folders, other mails), d\.
D, E, D_SMALL = 0, 1, 2
# Minutes: the count byte; an hour and a minute, or 1 to 4 minutes with the
# clock a minute a call, standing still, a second a call, or 8 hours on.
HOUR = 0xE0
CLOCK_MINUTE, CLOCK_STILL, CLOCK_SECOND, CLOCK_SLEPT = 0, 4, 8, 12
# Index faults for the next call: mailbox, folder, kind, which open or read.
LOCKED, OPEN_FAILS, READ_FAILS, READ_SHORT = range(4)


def text(value):
    """Program.Text: the length, then the bytes."""
    return [len(value)] + list(value.encode())


def text_id(value):
    """A record id given as text (PickRecordId's last choice)."""
    return [11] + text(value)


def header_with_id(value, groups):
    """MakeHeader: CRLF, one Xref, the id as text, no decoration, then
    the groups' choice bytes (0x04 fj.b, 0x08 fj.c.d, 0x0C alt.e)."""
    return [0, 7] + text(value) + [0, len(groups)] + groups


def append(mailbox, folder, key_index, record_id):
    return [APPEND, mailbox, folder, 0, key_index] + record_id


# An article read at once whose id (5 bytes, as long as the initial ids)
# no index holds: its copies in fj\b and fj\c\d are awaited.
Q_ARTICLE = open_mail(A, read_after=True,
                      header=header_with_id("<q@x>", [0x04, 0x08]))

SEEDS = {
    "open-always-read": [0] + ALWAYS_READ_ON + open_mail(A),
    "open-pending-then-next": [0] + open_mail(A, read_after=True) +
        open_mail(B),
    "user-marks-read": [0] + open_mail(A) + [READ, A] + open_mail(B),
    "user-marks-unread": [0] + ALWAYS_READ_ON + open_mail(A) +
        [UNREAD, A, UNREAD, mail(0, 1, 3)] + open_mail(A),
    "mailbox-switch": [0, SWITCH, 0, 1] + ALWAYS_READ_ON +
        open_mail(mail(1, 2, 1)) + [SWITCH, 2] + open_mail(A),
    "always-read-odd": [0, ALWAYS_READ, 4, 1] + open_mail(A) +
        [ALWAYS_READ, 1] + open_mail(B) + [ALWAYS_READ, 0] + open_mail(A),
    "exit-start-reload": [0] + ALWAYS_READ_ON + open_mail(A) +
        [EXIT, START, RELOAD, START] + open_mail(B),
    # fj\b's index goes, the article is read, the copy arrives later.
    "late-copy-minute": [0, REMOVE, 0, 1, 0, 0] + ALWAYS_READ_ON +
        open_mail(A, read_after=True) +
        [APPEND, 0, 1, 0, 5, 0, 0, MINUTES, 1, RETRIEVAL],
    # The copies arrive after the article is read, while the index is
    # written anew in the middle of the late copies' look.
    "late-copy-rewritten": [FOLLOW_LAST_ARTICLE | ADVERSARIAL, 0, 0,
        REMOVE, 0, 0, 0, 2] + ALWAYS_READ_ON + [OPEN, B, 2, 0, 0] +
        [APPEND, 0, 0, 0, 5, 0, 0, APPEND, 0, 0, 0, 3, 1, 0] +
        [MINUTES, 0, 2, 1, RETRIEVAL, 0, 0],
    "late-copy-day": [0, REMOVE, 0, 2, 0, 0] + ALWAYS_READ_ON +
        open_mail(A, read_after=True) +
        [MINUTES, 0xF0, APPEND, 0, 2, 0, 5, 0, 0, MINUTES, 0],
    "compaction": [0, COMPACT, 0, 1, 1, 0x05, APPEND, 0, 3, 0, 5, 10] +
        ALWAYS_READ_ON + open_mail(A),
    # Records: mailbox, folder, key (0 then the key's index), id.
    "duplicate-case-empty-ids": [0, APPEND, 0, 1, 0, 5, 4,
        APPEND, 0, 1, 0, 4, 0, 0, APPEND, 0, 2, 6, 5] + ALWAYS_READ_ON +
        open_mail(A),
    "nul-cr-cut-ctrl-z": [0, DAMAGE, 0, 1, 0, 1, 0, 60, DAMAGE, 0, 2, 1, 1,
        0, 70, DAMAGE, 0, 3, 3, 1, 0, 90, DAMAGE, 0, 0, 2, 0, 0, 20] +
        ALWAYS_READ_ON + open_mail(A),
    "removed-or-directory": [0, REMOVE, 0, 1, 1, 1, REMOVE, 0, 2, 0, 1,
        REMOVE, 0, 0, 2, 0] + ALWAYS_READ_ON + open_mail(A) +
        [REMOVE, 0, 0, 2, 1] + open_mail(B),
    "rules-times": [0] + ALWAYS_READ_ON + open_mail(A) +
        [RULES, 0, 1, 0x31, 0, 0] + open_mail(B) +
        [RULES, 0, 1, 0x21, 0, 1] + open_mail(mail(0, 2, 0)) +
        [RULES, 0, 1, 0x11, 1, 2] + open_mail(mail(0, 3, 0)),
    # 272 articles with long ids, then 272 more, none of whose copies is
    # there yet: past the bounds of the texts, then of the copies.
    "many-late-copies": [0] + ALWAYS_READ_ON + [MANY, 0xFE, MANY, 0xFF,
                                               MINUTES, 1],
    "long-record": [0, LONG, 0, 1, 2, 0, 0, 0] + ALWAYS_READ_ON +
        open_mail(A),
    "shared-text-buffer": [SHARED] + ALWAYS_READ_ON + open_mail(A) +
        open_mail(B, read_after=True) + open_mail(A),
    "no-set-status": [NO_SET_STATUS] + ALWAYS_READ_ON + open_mail(A) +
        [MINUTES, 1],
    # Each callback takes two more bytes: the index read before which the
    # index is rewritten, and how.
    "rewritten-during-lookup": [ADVERSARIAL, 0, 0] + ALWAYS_READ_ON +
        [OPEN, A, 0, 2, 1] + [OPEN, B, 0, 1, 0],
    # Header: shape (bit 0 LF, 1 two Xrefs, 2 folded Xref, 3 decoys,
    # 4 upper-case names, 5 no Message-Id, 6 no blank after the colon), id,
    # id decoration, then per Xref the group count and the groups.
    # The user reads the copy that arrived, makes it unread again, and
    # the minute after leaves it unread.
    "late-copy-read-then-unread": [0, REMOVE, 0, 1, 0, 0] + ALWAYS_READ_ON +
        open_mail(A, read_after=True) + append(0, 1, 5, [0, 0]) +
        open_mail(mail(0, 1, 5)) + [COPY_UNREAD, 0, MINUTES, 1] +
        [UNREAD, mail(0, 1, 5), MINUTES, 1],
    # The copy arrives, and the host names another data folder, where the
    # same mail id is another article, read, before the minute. Then a copy
    # awaited under the first data folder in other case arrives under it.
    "late-copy-other-data-folder": [0, REMOVE, 0, 1, 0, 0] +
        ALWAYS_READ_ON + open_mail(A, read_after=True) +
        append(0, 1, 5, [0, 0]) + [DATA_FOLDER, E] +
        open_mail(A, read_after=True) + [MINUTES, 0] +
        [DATA_FOLDER, D_SMALL, REMOVE, 0, 2, 0, 0] +
        open_mail(mail(0, 0, 1), read_after=True) +
        append(0, 2, 5, [0, 1]) + [DATA_FOLDER, D, MINUTES, 0],
    # The second article's copy in a folder already watched stands there,
    # but its lookup finds the index locked.
    "late-copy-locked": [0] + ALWAYS_READ_ON + Q_ARTICLE +
        [MINUTES, 1, INDEX_FAULT, 0, 1, LOCKED, 0] +
        open_mail(mail(0, 0, 1), read_after=True) + [MINUTES, HOUR],
    # A read of the watched index fails during the look that would find
    # the copy, and a short read the next.
    "late-copy-read-fails": [0] + ALWAYS_READ_ON + Q_ARTICLE +
        [MINUTES, 1] + append(0, 1, 5, text_id("<q@x>")) +
        [INDEX_FAULT, 0, 1, READ_FAILS, 1, MINUTES, 0,
         INDEX_FAULT, 0, 1, READ_SHORT, 2, MINUTES, 0, MINUTES, HOUR],
    # The index is written anew within the second of the look that saw it
    # rewritten, at the same length, and now holds the copy.
    "late-copy-same-second": [0] + ALWAYS_READ_ON + Q_ARTICLE +
        [MINUTES, 1, COMPACT, 0, 1, 1, 0, MINUTES, CLOCK_STILL,
         SAME_LENGTH, 0, 1, 0, 0] + text_id("<q@x>") +
        [MINUTES, CLOCK_STILL + 1, MINUTES, HOUR],
    # The copy awaited for two articles arrives after the later one is
    # made unread: the first is still read.
    "late-copy-two-articles": [0] + ALWAYS_READ_ON + Q_ARTICLE +
        open_mail(mail(0, 3, 0), read_after=True,
                  header=header_with_id("<q@x>", [0x04])) +
        [UNREAD, mail(0, 3, 0)] + append(0, 1, 5, text_id("<q@x>")) +
        [MINUTES, 1, MINUTES, HOUR],
    # Behind the copy's record, one whose subject is too long to read
    # again; and a day of the clock passes in three sleeps.
    "late-copy-too-long": [0] + ALWAYS_READ_ON + Q_ARTICLE +
        append(0, 1, 5, text_id("<q@x>")) +
        [LONG, 0, 1, 4, 0, 2] + text_id("<q@x>") +
        [MINUTES, 1, MINUTES, HOUR, MINUTES, CLOCK_SLEPT,
         MINUTES, CLOCK_SLEPT, MINUTES, CLOCK_SLEPT + 1],
    "odd-headers": [0] + ALWAYS_READ_ON +
        open_mail(A, header=[0x0E, 0, 1, 3, 0x80, 0x84, 0x8C, 2, 0x88,
                             0x94]) +
        open_mail(B, header=[0x51, 1, 4, 2, 0x80, 0xA8]),
}


def main():
    folder = os.path.join(os.path.dirname(__file__), "..", "corpus",
                          "session")
    os.makedirs(folder, exist_ok=True)
    for name, program in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(bytes(program))


if __name__ == "__main__":
    main()
