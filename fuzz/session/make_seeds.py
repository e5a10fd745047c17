#!/usr/bin/env python3
"""Writes the session fuzzer's seed programs into fuzz/corpus/session/.

Each seed is a short session built around one kind of event. The byte
layout is the one fuzz/session_fuzzer.cc reads: a mode byte, then events,
each a kind byte and its own bytes.
"""
import os

START, EXIT, RELOAD, OPEN, READ, UNREAD, SWITCH, ALWAYS_READ, MINUTES, \
    RETRIEVAL, APPEND, COMPACT, DAMAGE, REMOVE, RULES, LONG, MANY = range(17)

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
