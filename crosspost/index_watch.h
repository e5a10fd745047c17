// Looking again at the index of a folder whose copies are awaited.
//
// A look reads as little as the index's state allows: nothing when its
// length and time are as last seen and that sight can be trusted
// (index_state.h), the appended bytes when the host only appended, and the
// whole file when anything else may have happened. An index counts as
// appended to only when it grew and both its header line and its old last
// record still stand whole where they stood; a compaction may keep the
// bytes just before the old end, so they alone prove nothing. As a net
// under that check, the caller has a changed index searched whole once an
// hour (SearchWhole). A look that could not read all it meant to (a lock,
// a failed or short read, a match that did not hold when read again)
// leaves the index to be searched whole next time.
//
// A copy counts as arrived only when its record, found by the scan, still
// holds when read again: the host may rewrite the index under the look, and
// a wrong mark is worse than a late one. Never calls the host. Runs on the
// host's calling thread.

#ifndef CORVANE_CROSSPOST_INDEX_WATCH_H_
#define CORVANE_CROSSPOST_INDEX_WATCH_H_

#include <string>
#include <vector>

#include "crosspost/index_state.h"
#include "crosspost/late_copies.h"

namespace corvane {

// A late copy found in its folder's index.
struct ArrivedCopy {
  // The watch's key in the store, and the copy's id as the store keys it.
  std::string watchKey;
  std::string idKey;
  // The copy's key: its mail id is the folder id, '?' and the key.
  std::string key;
};

enum class LookDepth { kAsNeeded, kWhole };

// Looks at the index of `*watch`, stored under `watchKey`, adds the copies
// that have arrived to `*arrived`, and updates what is known of the index.
// kWhole searches the index whole whatever its state. An index that is
// missing, no regular file, locked, or changes under the look adds nothing.
// A quiet look makes one file status query and reads nothing. `*buffer` is
// the scan's (ScanIndexForward), kept by the caller from one look to the
// next. May throw std::bad_alloc.
void LookAgain(const std::string& watchKey, IndexWatch* watch, LookDepth depth,
               std::vector<ArrivedCopy>* arrived, std::vector<char>* buffer);

// True when the safety net is due for `watch`: its index changed since its
// last whole search, kWholeSearchIntervalMinutes per-minute calls ago or
// more.
bool DueForWholeSearch(const IndexWatch& watch);

// What a lookup that searched `indexPath` up to `length` bytes and found no
// copy leaves a later look: the index's header line and last record, taken
// by two small reads now, and its time afterwards. `takenAt` is the clock
// when the lookup started. Not valid when the lookup did not cover the
// whole index (`length` 0 for a lookup that failed) or the reads fail.
IndexState CaptureIndexState(const std::string& indexPath, uint64_t length,
                             int64_t takenAt);

// Searched whole once this many per-minute calls after the last whole
// search, when the index changed since.
constexpr uint32_t kWholeSearchIntervalMinutes = 60;

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_INDEX_WATCH_H_
