// Remembering the copies that had not arrived when their article was read,
// and marking them when they arrive.

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/id_text.h"
#include "crosspost/index_watch.h"
#include "host/host_api.h"
#include "host/host_names.h"
#include "platform/platform.h"

namespace corvane {

void CrosspostReader::RememberLateCopy(const char* folderId,
                                       const char* messageId) {
  // Without BKA_SetStatus nothing could ever be marked.
  if (!hostApi.HasSetStatus() || article == nullptr || folderId == nullptr ||
      messageId == nullptr) {
    return;
  }
  const IndexLookup& lookup = article->lookup;
  // A record that was found but named no mail the host could hold, or a
  // path the host could not hold, is not waited for: it cannot arrive.
  if (!lookup.searched || lookup.recordFound) return;
  // An id that no record can hold is not waited for either.
  size_t idLength = std::strlen(messageId);
  if (idLength == 0 || std::memchr(messageId, '\n', idLength) != nullptr ||
      std::memchr(messageId, '\x01', idLength) != nullptr) {
    return;
  }
  try {
    IndexState seen = CaptureIndexState(lookup.indexPath, lookup.end.length,
                                        lookup.startedAt);
    lateCopies.Remember(lookup.dataFolder, folderId, messageId, article->mailId,
                        seen, Platform::Current().CurrentTime());
  } catch (const std::bad_alloc&) {
    // Out of memory: this copy is simply not waited for.
  }
}

void CrosspostReader::ForgetLateCopyInHand(const std::string& folderId,
                                           const std::string& messageId) {
  if (messageId.empty()) return;
  const std::string idKey = FoldAsciiCase(messageId);
  if (hostApi.HasSetStatus() && !AllKeptFilesRead()) {
    try {
      if (inHandBeforeReadBack.size() < kLateCopyLimit) {
        inHandBeforeReadBack.emplace(FoldFolderId(folderId), idKey);
      } else {
        tooManyInHandBeforeReadBack = true;
      }
    } catch (const std::bad_alloc&) {
      tooManyInHandBeforeReadBack = true;
    }
  }
  if (lateCopies.size() == 0) return;
  std::vector<std::string> watchKeys;
  for (const auto& watch : lateCopies.Watches()) {
    if (EqualFolderIds(watch.second.folderId.c_str(), folderId.c_str()) &&
        watch.second.copies.count(idKey) != 0) {
      watchKeys.push_back(watch.first);
    }
  }
  for (const std::string& watchKey : watchKeys) {
    lateCopies.ForgetByKeys(watchKey, idKey);
  }
}

void CrosspostReader::OnEveryMinute() {
  LoadKeptLateCopies();
  MarkArrivedLateCopies();
  lateCopies.CountMinute(Platform::Current().CurrentTime());
  // At most once a minute, so that a crash loses at most a minute.
  SaveKeptLateCopies(false);
}

void CrosspostReader::OnFinishRetrieve() {
  LoadKeptLateCopies();
  MarkArrivedLateCopies();
}

void CrosspostReader::MarkArrivedLateCopies() {
  // A day of the clock may have passed since the last minute was counted.
  if (lateCopies.size() != 0) {
    lateCopies.ForgetExpired(Platform::Current().CurrentTime());
  }
  if (lateCopies.size() == 0) {
    // The looks' buffer is kept only while copies are awaited, however
    // they went.
    std::vector<char>().swap(lookBuffer);
    return;
  }
  LateCopyStore::WatchMap& watches = lateCopies.Watches();
  // The net takes one index a call, the one that has waited longest, so
  // that a day of appends to many folders is not all read in one minute.
  auto netPick = watches.end();
  for (auto watch = watches.begin(); watch != watches.end(); ++watch) {
    if (DueForWholeSearch(watch->second) &&
        (netPick == watches.end() ||
         watch->second.index.minutesSinceWholeSearch >
             netPick->second.index.minutesSinceWholeSearch)) {
      netPick = watch;
    }
  }
  // Files first, for every folder; then the host, which may be slow, and
  // whose answers change what is remembered.
  std::vector<ArrivedCopy> arrived;
  for (auto watch = watches.begin(); watch != watches.end(); ++watch) {
    try {
      LookDepth depth =
          watch == netPick ? LookDepth::kWhole : LookDepth::kAsNeeded;
      // What a look learns of an index is written with the copies, not on
      // its own: a file a minute behind costs a longer look, not a copy.
      LookAgain(watch->first, &watch->second, depth, &arrived, &lookBuffer);
    } catch (const std::bad_alloc&) {
      // Searched whole next time.
      watch->second.index.valid = false;
    }
  }
  if (arrived.empty()) return;

  // Copies found in the data folder they were remembered under name mail
  // of that one only; the host may have moved on to another.
  const char* hostDataFolder = hostApi.BKA_GetDataFolder();
  if (hostDataFolder == nullptr) return;
  const std::string dataFolder = hostDataFolder;
  lateCopies.ForgetOtherDataFolders(dataFolder.c_str());

  for (const ArrivedCopy& copy : arrived) {
    auto watch = watches.find(copy.watchKey);
    if (watch == watches.end()) continue;
    auto kept = watch->second.copies.find(copy.idKey);
    if (kept == watch->second.copies.end()) continue;
    const std::string mailId = watch->second.folderId + "?" + copy.key;
    // Taken before the host is called, which may change the store.
    const std::vector<std::string> articles = kept->second.articleMailIds;
    bool articleRead = false;
    if (mailId.size() <= kLongestPath) {
      // The user may have made an article unread again since reading it;
      // the copy is marked while one of them is still read.
      for (const std::string& articleMailId : articles) {
        if ((hostApi.BKA_GetStatus(articleMailId.c_str()) & kReadFlag) != 0) {
          articleRead = true;
          break;
        }
      }
    }
    if (articleRead) MarkRead(mailId.c_str());
    lateCopies.ForgetByKeys(copy.watchKey, copy.idKey);
  }
  if (lateCopies.size() == 0) std::vector<char>().swap(lookBuffer);
}

}  // namespace corvane
