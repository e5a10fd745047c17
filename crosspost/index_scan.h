// Reads a folder index forward, from a record boundary to a given length,
// and finds in one pass the records of any of a set of message ids. The
// late copies of a folder are looked for this way: after the host appended
// to the index only the appended bytes are read, and after it rewrote the
// index the whole file is read once, however many ids are wanted.
//
// The records are those FindKeyByMessageId searches (folder_index.h): the
// first line is the header, a line feed ends a record, a NUL ends the
// record that holds it at that byte, fields are separated by 0x01, and a
// record counts once it has a separator before field 13. For each id only
// the record nearest the end that holds it in field 6 (A-Z folded) counts,
// as for a lookup: when that record could not be read again in one read,
// or names a key no mail id can hold, the id has no usable match, whatever
// older records hold. What the scan finds was read in pieces and must be
// read again before it counts (IndexRecordStillMatches).
//
// Records and fields are found with memchr and ids compared in place, so
// the scan costs little more than reading the bytes; for a few ids, only
// the records that hold one of them as a whole field are looked at at all.
// Memory stays within one read of 1 MiB and, for the one record that straddles
// two reads, a copy of its key and field 6, whatever the file holds. Runs on
// the calling thread.

#ifndef CORVANE_CROSSPOST_INDEX_SCAN_H_
#define CORVANE_CROSSPOST_INDEX_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crosspost/folder_index_match.h"
#include "platform/platform.h"

namespace corvane {

// The ids a scan looks for, A-Z folded and sorted, so that a field can be
// looked up where it stands, without a copy.
class WantedIds {
 public:
  // `foldedIds` must each be folded by FoldAsciiCase; their order and
  // repeats do not matter. An id's place is its index in Ids().
  explicit WantedIds(std::vector<std::string> foldedIds);
  ~WantedIds();
  WantedIds(const WantedIds&) = delete;
  WantedIds& operator=(const WantedIds&) = delete;

  // The place of the id that equals the `size` bytes at `field` with A-Z
  // folded, or -1.
  int Find(const char* field, size_t size) const;

  const std::vector<std::string>& Ids() const { return ids; }
  size_t LongestId() const { return longest; }

  // For a few ids, a finder of each one's windows (folder_index_match.h):
  // the records that hold them are found far faster than record by record.
  // Empty when there are more.
  const std::vector<std::unique_ptr<IdWindowFinder>>& Finders() const {
    return finders;
  }

 private:
  std::vector<std::string> ids;
  std::vector<std::unique_ptr<IdWindowFinder>> finders;
  // For each length up to the longest, whether an id has it: most fields
  // are told apart by their length alone.
  std::vector<bool> lengthWanted;
  size_t longest = 0;
};

// The record of one wanted id, where the scan found it.
struct ScannedMatch {
  bool found = false;
  // False when the record nearest the end cannot count: its match is too
  // long to be read again, or its key too long for a mail id.
  bool usable = false;
  std::string key;
  // The file offset of the record's first byte, just after a line feed.
  uint64_t recordBegin = 0;
  // Its bytes up to and including the separator before field 13.
  uint64_t matchLength = 0;
};

// What the scan saw of the index's shape, for the next look's append check
// (index_state.h).
struct ScanShape {
  // From a scan at the file's start: its first byte was '2'.
  bool holdsRecords = false;
  // From a scan at the file's start: the header line with its line feed;
  // 0 when the scan met no line feed in its first read.
  uint64_t headerLength = 0;
  uint64_t headerHash = 0;
  // Where the last record starts: just after the last line feed met.
  uint64_t resumeAt = 0;
  // The last record that holds bytes, from the line feed before it to the
  // end; unknown when the scan did not read all of it in its last read.
  bool checkKnown = false;
  uint64_t checkBegin = 0;
  uint64_t checkHash = 0;
};

// Scans the records of the open index `file` that start at or after `from`
// and end by `to`, the file's length as the caller took it. `from` is 0 (the
// file's start: the header is skipped, and a file whose first byte is not
// '2' holds nothing) or an offset where a record was found to start; when
// the byte before it is no longer a line feed, the scan starts at the next
// record. `*matches` gets one entry per wanted id; each record found
// replaces its id's entry. False, with `*matches` as far as it got, when a
// read fails or comes up short: the file changed under the scan. The reads
// go into `*buffer`, grown to one read's size if smaller and left so for
// the next scan. May throw std::bad_alloc.
// REQUIRES: from <= to.
bool ScanIndexForward(FileHandle file, uint64_t from, uint64_t to,
                      const WantedIds& wanted,
                      std::vector<ScannedMatch>* matches, ScanShape* shape,
                      std::vector<char>* buffer);

// Finds the shape of an index's end in its last `size` bytes, which the
// file holds at `offset` (0: the whole file): where the last record starts
// (`*resumeAt`), and where the check of the last record that holds bytes
// starts (`*checkBegin`, the line feed before it, or 0 for the file's first
// line). False when those bytes do not tell.
bool FindEndShape(const char* bytes, size_t size, uint64_t offset,
                  uint64_t* resumeAt, uint64_t* checkBegin);

// The bytes before the end that the end's shape is looked for in; a longer
// last record leaves appends untold, and the index is searched whole when
// it grows.
constexpr uint32_t kEndShapeBytes = 64 * 1024;

// Reads exactly `size` bytes at `offset` of the open index into `buffer`,
// in as many reads as it takes; false when a read fails or the file ends
// first.
bool ReadIndexBytes(FileHandle file, uint64_t offset, char* buffer,
                    uint32_t size);

// The size of the scan's reads.
constexpr uint32_t kIndexScanReadSize = 1024 * 1024;

// The 64-bit FNV-1a hash of `size` bytes, continuing from `hash`; what the
// append check compares instead of keeping the bytes.
constexpr uint64_t kRegionHashStart = 14695981039346656037ull;
uint64_t HashRegion(const char* bytes, size_t size,
                    uint64_t hash = kRegionHashStart);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_INDEX_SCAN_H_
