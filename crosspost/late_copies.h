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
// Each folder belongs to the data folder it was remembered under: its
// copies mean nothing in another. The store is bounded whatever the headers
// and indexes hold: at most kLateCopyLimit copies and kLateCopyTextLimit
// bytes of their texts, the oldest going first; remembering, forgetting and
// dropping the oldest take logarithmic time. Owned by the controller; used
// on the host's calling thread, one call at a time.

#ifndef CORVANE_CROSSPOST_LATE_COPIES_H_
#define CORVANE_CROSSPOST_LATE_COPIES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crosspost/index_state.h"

namespace corvane {

constexpr size_t kLateCopyLimit = 1024;
constexpr size_t kLateCopyTextLimit = 1024 * 1024;
// A day of the host's per-minute calls, and of the wall clock.
constexpr uint32_t kLateCopyLifetimeMinutes = 24 * 60;
constexpr int64_t kLateCopyLifetimeSeconds = 24 * 60 * 60;
// The read articles a copy waits for; beyond them the first read goes.
constexpr size_t kArticlesPerLateCopy = 8;

// One copy being waited for.
struct LateCopy {
  std::string messageId;
  // The read articles that the copy is a copy of, in the order they were
  // read; it is marked while the host still reports one of them read.
  std::vector<std::string> articleMailIds;
  // The minute count and the wall clock when it was last remembered, for
  // its age.
  int64_t rememberedAtMinute = 0;
  int64_t rememberedAt = 0;
  // Remembering order, for dropping the oldest first.
  uint64_t sequence = 0;
};

// One folder's index, as last looked at, and the copies waited for in it.
struct IndexWatch {
  // The host's data folder when the copies were remembered, as the host
  // gave it, and the folder id within it.
  std::string dataFolder;
  std::string folderId;
  // The data folder, the folder id and "Folder.idx".
  std::string indexPath;
  IndexState index;
  // By message id with A-Z folded, as message ids compare.
  std::map<std::string, LateCopy> copies;
};

class LateCopyStore {
 public:
  // By index path, folded as folder ids compare (FoldFolderId).
  using WatchMap = std::map<std::string, IndexWatch>;

  LateCopyStore() = default;
  LateCopyStore(const LateCopyStore&) = delete;
  LateCopyStore& operator=(const LateCopyStore&) = delete;

  // Remembers that folder `folderId` of data folder `dataFolder` lacks the
  // copy of `messageId` of the read article `articleMailId`, at wall-clock
  // time `now`. The same folder and id (A-Z folded) are kept once: the
  // article joins the ones it waits for, and its age starts again. `seen`
  // is what the lookup that missed the copy saw of the index: a new
  // folder's index state; for a folder already watched, one that is not
  // valid makes the next look search the index whole, since the copy may
  // stand before the place from which appends are read. Makes room by
  // dropping the oldest copies. May throw std::bad_alloc, leaving the store
  // valid.
  void Remember(const std::string& dataFolder, const std::string& folderId,
                const std::string& messageId, const std::string& articleMailId,
                const IndexState& seen, int64_t now);

  // Puts back a copy as it was kept across a restart, as the newest, with
  // its age and its folder's index state as saved (`index` is used when
  // the folder is not yet watched). Bounds apply as for Remember. May throw
  // std::bad_alloc.
  void Restore(const std::string& dataFolder, const std::string& folderId,
               const std::string& messageId,
               const std::vector<std::string>& articleMailIds,
               int64_t rememberedAt, uint32_t minutesWaited,
               const IndexState& index);

  // Forgets the copy of `messageId` in the index at `indexPath`, if kept.
  void Forget(const std::string& indexPath, const std::string& messageId);
  // Forgets by the keys that the watches and their copies are stored under.
  void ForgetByKeys(const std::string& watchKey, const std::string& idKey);
  // Forgets every copy remembered under another data folder than
  // `dataFolder` (compared as folder ids compare); returns how many.
  size_t ForgetOtherDataFolders(const char* dataFolder);
  void ForgetAll();

  // Counts one per-minute call, then forgets the copies that have waited
  // a day of them or a day of the wall clock (`now`).
  void CountMinute(int64_t now);
  // Forgets the copies that have waited a day, without counting a minute.
  void ForgetExpired(int64_t now);

  size_t size() const { return bySequence.size(); }
  // The bytes of the texts kept for the copies, each copy counted with its
  // data folder, folder id, index path, message id and article mail ids.
  size_t TextBytes() const { return textBytes; }
  // The per-minute calls counted so far.
  int64_t Minutes() const { return minutes; }
  // True when a copy was remembered, restored or forgotten, or an index
  // state changed, since the last ClearChanged.
  bool Changed() const { return changed; }
  void MarkChanged() { changed = true; }
  void ClearChanged() { changed = false; }

  // The watched folders. The controller looks again through these; it may
  // change a watch's index state, but removes copies only through the
  // Forget functions.
  WatchMap& Watches() { return watches; }
  const WatchMap& Watches() const { return watches; }

  // Each copy in remembering order, oldest first, with its watch.
  template <typename Visit>
  void ForEachOldestFirst(Visit visit) const {
    for (const auto& entry : bySequence) {
      visit(entry.second.first->second, entry.second.second->second);
    }
  }

 private:
  using CopyPlace =
      std::pair<WatchMap::iterator, std::map<std::string, LateCopy>::iterator>;

  static size_t TextBytesOf(const IndexWatch& watch, const LateCopy& copy);
  void Erase(CopyPlace place);
  // Drops the oldest copies until the copy fits, then puts it in place
  // under its watch, made from `watchTemplate` if missing, as the newest.
  // REQUIRES: the copy is not kept; `watchTemplate` holds the texts of the
  // watch it joins.
  void InsertMakingRoom(const std::string& watchKey,
                        const IndexWatch& watchTemplate,
                        const std::string& idKey, LateCopy copy);

  WatchMap watches;
  std::map<uint64_t, CopyPlace> bySequence;
  size_t textBytes = 0;
  int64_t minutes = 0;
  uint64_t nextSequence = 0;
  bool changed = false;
};

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_LATE_COPIES_H_
