// Finds a message in a folder's index file (Folder.idx) by its Message-Id.
//
// The index is the host's, and the host may append to it while it is read.
// A lookup therefore takes the file's length once, at its start, and never
// looks past it; it keeps nothing between calls and opens, reads and closes
// the file through Platform::Current() every time. Runs on the calling
// thread; lookups share no state.
//
// What the search relies on in the file:
// - Its first byte is the format version, '2'; an index with any other first
//   byte holds nothing. The first line is the header and never a record.
// - Every further line is one record: a line ends at a line feed, and the
//   text after the last line feed is a record too. A NUL byte ends the
//   record that holds it, at that byte.
// - A record's fields are separated by the byte 0x01 and numbered from 0. A
//   record counts when it has at least 14 fields. Field 1 is the message's
//   key within the folder, field 6 its Message-Id. A CR before the line feed
//   stays in the last field, so it never touches fields 1 and 6.
//
// The file is read from its end and the search stops at the first record
// that matches, so a lookup costs what lies between the match and the end
// of the file, not the file's size. The first read takes 64 KiB, which holds
// the last few hundred records, where a copy mostly stands; each further
// read takes twice as many bytes as the one before, up to 1 MiB, since on
// some systems every read has a fixed cost that small reads over a whole
// file would multiply.
//
// The host rewrites the index while it runs, and a record put together from
// two reads may come from two versions of the file: the key of one message
// with the Message-Id of another. So a match is read again, in one read at
// the offsets where it was found, and counts only when it still starts right
// after a line feed and still holds the same key and the id. When it does
// not, the search starts once more from the end of the file, and when the
// second match fails as well, the lookup finds nothing: marking the wrong
// mail is worse than marking none. A read that meets the host in the
// middle of its writing may still see parts of two versions; the check
// narrows that chance to the moment of its own one read.
//
// Memory stays within 2 MiB and a table of about 8 KiB for the message id,
// whatever the file holds: a buffer of twice the largest read, and after
// the search, in its place, the one record read again. A record too long
// to be carried from one read to the next is read again from the file,
// from its start, instead of being held. A record that long can still
// match, since only its field 6 has to be as short as the id, so it cannot
// simply be skipped; but a single line of hundreds of megabytes then costs
// reading time, not memory. A match counts only when its field 13 starts
// within 1 MiB of the record's start, so that it can be read again in one
// read; a longer one ends the lookup with nothing found. Only the key of a
// match is copied out whole.

#ifndef CORVANE_CROSSPOST_FOLDER_INDEX_H_
#define CORVANE_CROSSPOST_FOLDER_INDEX_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace corvane {

// How a lookup sizes its reads: the first read from the end of the file
// takes `first` bytes, and each further one twice as many as the one
// before, up to `largest`.
struct FolderIndexReadSizes {
  uint32_t first;
  uint32_t largest;
};

constexpr FolderIndexReadSizes kFolderIndexReadSizes = {64 * 1024,
                                                        1024 * 1024};

// The most bytes a match may take, from the line feed before it to the
// start of its field 13, and still be read again to be sure of it.
constexpr uint32_t kLongestCheckedMatch = 1024 * 1024;

// Searches the index file at `indexPath` for the record nearest the end of
// the file whose field 6 equals `messageId` whole, ASCII letters A-Z taken
// as equal to a-z and every other byte compared as it is; nothing is
// trimmed. On a match stores that record's field 1 in `*key` and returns
// true. Returns false, with `*key` unchanged, when nothing matches, when the
// file cannot be opened or read, or when memory runs out. A null or empty
// message id matches nothing, and then the file is not even opened; neither
// is it for an id holding a line feed or the byte 0x01, which no field can.
bool FindKeyByMessageId(const char* indexPath, const char* messageId,
                        std::string* key);

// The same, with reads sized by `sizes`. For tests and the fuzzer, whose
// tiny reads put a boundary at every place in a record.
// REQUIRES: 1 <= sizes.first <= sizes.largest <= 1 GiB.
bool FindKeyByMessageIdInBlocks(const char* indexPath, const char* messageId,
                                FolderIndexReadSizes sizes, std::string* key);

// How many bytes before an index's end IndexEnd keeps: enough that a
// rewritten index is told from one that was only appended to.
constexpr size_t kIndexTailBytes = 32;

// What a search saw of the end of the index, so that a later look can tell
// bytes appended since from a rewrite, and search only what was appended.
struct IndexEnd {
  // The bytes the search took in; 0 when there was no index to search.
  uint64_t length = 0;
  // Where the last record of those bytes starts, just after the last line
  // feed the search met near the end. 0 when it met none: a later look then
  // starts from the beginning of the file.
  uint64_t lastRecordBegin = 0;
  // The bytes just before `length`, up to kIndexTailBytes of them; empty
  // when the search did not get as far as reading them.
  std::string tail;
};

// FindKeyByMessageId, which also stores in `*end` what the search saw of
// the index's end, whether or not it found the id. `*end` is left as it
// was constructed when the file cannot be opened, and is made so again
// when a match did not hold when read again: the id may stand anywhere in
// the file, which a later look then searches whole.
bool FindKeyByMessageIdSeeingEnd(const char* indexPath, const char* messageId,
                                 std::string* key, IndexEnd* end);

// Reads the record that starts at `recordBegin` in the open index again, in
// one read from the line feed before it, and tells whether it still starts
// right after a line feed and, within its first `matchLength` bytes, holds
// key `key` in field 1 and `messageId` in field 6 (A-Z folded), with a
// separator before field 13. A match found by reads that met the host
// rewriting the file fails this.
// REQUIRES: `messageId` is as FindKeyByMessageId accepts it; 1 <=
// `recordBegin`; `matchLength` < kLongestCheckedMatch.
bool IndexRecordStillMatches(FileHandle file, const char* messageId,
                             uint64_t recordBegin, uint64_t matchLength,
                             const std::string& key);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_FOLDER_INDEX_H_
