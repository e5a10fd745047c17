// LateCopyStore: the copies of read articles that had not yet reached their
// folder when the article was read, and what is known of each folder's
// index, so that the controller can look again cheaply and mark a copy when
// it arrives.
//
// A newsreader marks a cross-post read in every group at once, so that a
// copy fetched later is already read. The plug-in can only mark what stands
// in an index; a copy missing from it is remembered here and looked for
// again each minute and after each retrieval, for a day.
//
// The store is bounded whatever the headers and indexes hold: at most
// kLateCopyLimit copies and kLateCopyTextLimit bytes of their texts, the
// oldest going first. Nothing is written to disk: the copies live as long
// as the controller. Owned by the controller; used on the host's calling
// thread, one call at a time.

#ifndef CORVANE_CROSSPOST_LATE_COPIES_H_
#define CORVANE_CROSSPOST_LATE_COPIES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crosspost/folder_index.h"

namespace corvane {

constexpr size_t kLateCopyLimit = 1024;
constexpr size_t kLateCopyTextLimit = 1024 * 1024;
// A day of the host's per-minute calls.
constexpr uint32_t kLateCopyLifetimeMinutes = 24 * 60;

// One copy being waited for.
struct LateCopy {
  std::string folderId;
  std::string messageId;
  // The read article that the copy is a copy of; it is marked only while
  // the host still reports that article read.
  std::string articleMailId;
  // The minute count when it was remembered, for its age.
  uint32_t rememberedAtMinute = 0;
  // Remembering order, for dropping the oldest first.
  uint64_t sequence = 0;
};

// One folder's index, as last looked at, and the copies waited for in it.
struct IndexWatch {
  std::string indexPath;
  // What the last search saw of the index's end; a look that finds the same
  // length and modification time reads nothing.
  IndexEnd end;
  int64_t modified = 0;
  // False when the time taken may belong to a later version of the file
  // than the one searched: the next look then reads the index's tail.
  bool modifiedKnown = false;
  std::vector<LateCopy> copies;
};

class LateCopyStore {
 public:
  LateCopyStore() = default;
  LateCopyStore(const LateCopyStore&) = delete;
  LateCopyStore& operator=(const LateCopyStore&) = delete;

  // Remembers that folder `folderId`, whose index is `indexPath`, lacks the
  // copy of `messageId` of the read article `articleMailId`. The same folder
  // and id (A-Z folded) are kept once, as remembered last. When the folder
  // is already watched, what is known of its index stays: it covers the new
  // id too. Otherwise `end`, `modified` and `modifiedKnown` describe the
  // index as the lookup that missed the copy saw it. Makes room by dropping
  // the oldest copies. May throw std::bad_alloc, leaving the store valid.
  void Remember(const std::string& folderId, const std::string& indexPath,
                const std::string& messageId, const std::string& articleMailId,
                const IndexEnd& end, int64_t modified, bool modifiedKnown);

  // Forgets the copy of `messageId` in `folderId`, if remembered.
  void Forget(const std::string& folderId, const std::string& messageId);
  void ForgetAll();

  // Counts one minute, then forgets the copies that have waited a day.
  void CountMinute();

  size_t size() const { return count; }
  // The bytes of the texts kept for the copies, each copy counted with its
  // folder id, index path, message id and article mail id.
  size_t TextBytes() const { return textBytes; }

  // The watched folders, keyed by their index path with A-Z folded. The
  // controller looks again through these; it may change a watch's index
  // state, but removes copies only through Forget.
  std::map<std::string, IndexWatch>& Watches() { return watches; }
  const std::map<std::string, IndexWatch>& Watches() const { return watches; }

 private:
  static size_t TextBytesOf(const IndexWatch& watch, const LateCopy& copy);
  void DropOldest();
  void Erase(std::map<std::string, IndexWatch>::iterator watch, size_t copy);

  std::map<std::string, IndexWatch> watches;
  size_t count = 0;
  size_t textBytes = 0;
  uint32_t minutes = 0;
  uint64_t nextSequence = 0;
};

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_LATE_COPIES_H_
