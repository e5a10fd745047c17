// Looking again at the index of a folder whose copies are awaited.
//
// A look reads as little as the index's state allows: nothing when its
// length and time are as last seen (one file status query), the appended
// bytes when the host only appended, and the whole file once when the host
// rewrote it. A rewrite is told by the bytes that stood before the old end,
// or by a new time at the same length, which no append gives. A
// copy counts as arrived only when its record, found by the scan, still
// holds when read again: the host may rewrite the index under the look, and
// a wrong mark is worse than a late one. Never calls the host. Runs on the
// host's calling thread.

#ifndef CORVANE_CROSSPOST_INDEX_WATCH_H_
#define CORVANE_CROSSPOST_INDEX_WATCH_H_

#include <string>
#include <vector>

#include "crosspost/late_copies.h"

namespace corvane {

// A late copy found in its folder's index.
struct ArrivedCopy {
  std::string folderId;
  std::string messageId;
  std::string articleMailId;
  // The copy's key: its mail id is the folder id, '?' and the key.
  std::string key;
};

// Looks at the index of `*watch` again, adds the copies of `watch->copies`
// that have arrived to `*arrived`, and updates what is known of the index.
// An index that is missing, no regular file, locked, or changes under the
// look adds nothing and is looked at again next time. May throw
// std::bad_alloc.
void LookAgain(IndexWatch* watch, std::vector<ArrivedCopy>* arrived);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_INDEX_WATCH_H_
