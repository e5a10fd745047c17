// What the plug-in knows of one folder's index between two looks at it, so
// that a look reads nothing when the index is as it was, and only the
// appended bytes when the host only appended.
//
// File times count whole seconds, so a time that equals the moment of a
// read may hide a later write within that second, as git's "racily clean"
// index entries do: what a read saw is trusted only when the index's time
// is older than the moment the read started. Plain data; index_watch.h
// makes and uses it.

#ifndef CORVANE_CROSSPOST_INDEX_STATE_H_
#define CORVANE_CROSSPOST_INDEX_STATE_H_

#include <cstdint>

namespace corvane {

struct IndexState {
  // False: nothing is known, and the next look searches the index whole.
  bool valid = false;
  // The first byte was the format version: the index can hold records.
  bool holdsRecords = false;
  // The bytes searched.
  uint64_t length = 0;
  // The index's time and the clock when the read started, in whole
  // seconds.
  int64_t modified = 0;
  int64_t takenAt = 0;
  // Where the last record starts: an append is searched from here.
  uint64_t resumeAt = 0;
  // The last record that holds bytes, from the line feed before it to
  // `length`, and the header line with its line feed: an index counts as
  // appended to only when both still stand as they were. A header of
  // `headerLength` 0 is unknown, and no append can be told.
  uint64_t checkBegin = 0;
  uint64_t checkHash = 0;
  uint64_t headerLength = 0;
  uint64_t headerHash = 0;
  // The safety net: per-minute calls since the index was last searched
  // whole, and whether it changed since.
  uint32_t minutesSinceWholeSearch = 0;
  bool changedSinceWholeSearch = false;
};

// True when a look may take the index as unchanged from its length and
// time alone.
inline bool IsTrusted(const IndexState& state) {
  return state.valid && state.modified < state.takenAt;
}

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_INDEX_STATE_H_
