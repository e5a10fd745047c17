// Reads a folder index forward, from a record boundary to a given length,
// and finds in one pass the records of any of a set of message ids. The
// late copies of a folder are looked for this way: after the host appended
// to the index only the appended bytes are read, and after it rewrote the
// index the whole file is read once, however many ids are wanted.
//
// The records are those FindKeyByMessageId searches (folder_index.h): the
// first line is the header, a line feed ends a record, a NUL ends the
// record that holds it at that byte, fields are separated by 0x01, and a
// record counts once it has a separator before field 13. For each id, the
// record nearest the end that holds it in field 6 (A-Z folded) wins. What
// the scan finds was read in pieces and must be read again before it counts
// (IndexRecordStillMatches).
//
// Memory stays within one read of 1 MiB and a copy of one key and one field
// 6 at a time, whatever the file holds. Runs on the calling thread.

#ifndef CORVANE_CROSSPOST_INDEX_SCAN_H_
#define CORVANE_CROSSPOST_INDEX_SCAN_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crosspost/folder_index.h"
#include "platform/platform.h"

namespace corvane {

// The record of one wanted id, where the scan found it.
struct ScannedMatch {
  bool found = false;
  std::string key;
  // The file offset of the record's first byte, just after a line feed.
  uint64_t recordBegin = 0;
  // Its bytes up to and including the separator before field 13.
  uint64_t matchLength = 0;
};

// Scans the records of the open index `file` that start at or after `from`
// and end by `to`, the file's length as the caller took it. `from` is 0 (the
// file's start: the header is skipped, and a file whose first byte is not
// '2' holds nothing) or an offset where a record was found to start; when
// the byte before it is no longer a line feed, the scan starts at the next
// record. `wanted` maps each id, folded by FoldAsciiCase, to its place in
// `*matches`, which must have that many entries; each found record replaces
// the entry of its id. Ids holding a line feed or the separator can match
// nothing. On return `*end` describes the end of what was read, as a lookup
// does. False, with `*matches` as far as it got, when a read fails or comes
// up short: the file changed under the scan.
// REQUIRES: from <= to; matches->size() covers every value in `wanted`.
bool ScanIndexForward(FileHandle file, uint64_t from, uint64_t to,
                      const std::map<std::string, size_t>& wanted,
                      std::vector<ScannedMatch>* matches, IndexEnd* end);

// The size of the scan's reads.
constexpr uint32_t kIndexScanReadSize = 1024 * 1024;

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_INDEX_SCAN_H_
