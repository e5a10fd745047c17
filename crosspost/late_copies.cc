/*
 * Keeps the late copies in two maps that point into each other: watches holds each folder's
 * IndexWatch with its copies by folded id, and bySequence maps each copy's sequence to its place
 * there, so its first entry is the oldest copy. Copies enter only through InsertMakingRoom and
 * leave through Erase or ForgetAll, which keep textBytes and the changed flag in step with both
 * maps. CountMinute advances the minute count that ForgetExpired compares ages against.
 */
#include "crosspost/late_copies.h"

#include <algorithm>
#include <utility>

#include "crosspost/id_text.h"

namespace corvane {

namespace {

// Appended to the data folder and folder id to make a watch's index path.
constexpr char kIndexFileName[] = "Folder.idx";

}  // namespace

size_t LateCopyStore::TextBytesOf(const IndexWatch& watch,
                                  const LateCopy& copy) {
  // Each copy is charged its watch's three path texts as well as its own; Erase subtracts the same
  // sum, computed from the stored watch.
  size_t bytes = watch.dataFolder.size() + watch.folderId.size() +
                 watch.indexPath.size() + copy.messageId.size();
  for (const std::string& article : copy.articleMailIds) {
    bytes += article.size();
  }
  return bytes;
}

void LateCopyStore::InsertMakingRoom(const std::string& watchKey,
                                     const IndexWatch& watchTemplate,
                                     const std::string& idKey, LateCopy copy) {
  const size_t bytes = TextBytesOf(watchTemplate, copy);
  // Drops the oldest while the store is full or the new copy would pass the text limit. At 1,024
  // copies exactly one goes; an emptied store ends the loop, and callers have already checked that
  // the copy fits alone.
  while (!bySequence.empty() && (bySequence.size() >= kLateCopyLimit ||
                                 textBytes + bytes > kLateCopyTextLimit)) {
    Erase(bySequence.begin()->second);
  }
  // Looked up only after room is made: dropping the oldest may have erased this very watch with
  // its last copy.
  auto watch = watches.find(watchKey);
  bool made = false;
  if (watch == watches.end()) {
    watch = watches.emplace(watchKey, watchTemplate).first;
    made = true;
  }
  try {
    copy.sequence = nextSequence;
    auto placed = watch->second.copies.emplace(idKey, std::move(copy)).first;
    try {
      bySequence.emplace(nextSequence, CopyPlace(watch, placed));
    } catch (...) {
      watch->second.copies.erase(placed);
      throw;
    }
    // The counters move only once both maps hold the copy.
    ++nextSequence;
    textBytes += bytes;
    changed = true;
  } catch (...) {
    // A watch made here goes again, so no watch is left without copies.
    if (made) watches.erase(watch);
    throw;
  }
}

void LateCopyStore::Remember(const std::string& dataFolder,
                             const std::string& folderId,
                             const std::string& messageId,
                             const std::string& articleMailId,
                             const IndexState& seen, int64_t now) {
  // Everything is made before the store changes, so that running out of
  // memory leaves it as it was.
  std::string indexPath = dataFolder + folderId + kIndexFileName;
  const std::string watchKey = FoldFolderId(indexPath);
  const std::string idKey = FoldAsciiCase(messageId);
  LateCopy copy;
  copy.messageId = messageId;
  copy.rememberedAtMinute = minutes;
  copy.rememberedAt = now;

  // The watch as it is or will be: the oldest copies may take it with them
  // as room is made, and it is then made again from this.
  IndexWatch fresh;
  fresh.dataFolder = dataFolder;
  fresh.folderId = folderId;
  fresh.indexPath = std::move(indexPath);
  fresh.index = seen;
  auto watch = watches.find(watchKey);
  if (watch != watches.end()) {
    // Its state stays: it covers the new id too, unless the lookup could
    // not vouch for the bytes before where appends are read from.
    fresh.index = watch->second.index;
    // A sight that is not valid spoils the kept state too: the new copy may stand before where
    // appends are read from.
    if (!seen.valid) fresh.index.valid = false;
    auto kept = watch->second.copies.find(idKey);
    if (kept != watch->second.copies.end()) {
      copy.articleMailIds = kept->second.articleMailIds;
    }
  }
  auto& articles = copy.articleMailIds;
  // Removed where it stood, then pushed, so each article appears once with the last read last; a
  // ninth distinct one pushes out the first.
  articles.erase(std::remove(articles.begin(), articles.end(), articleMailId),
                 articles.end());
  articles.push_back(articleMailId);
  if (articles.size() > kArticlesPerLateCopy) articles.erase(articles.begin());
  // A copy too large to fit even alone is dropped before anything changes.
  if (TextBytesOf(fresh, copy) > kLateCopyTextLimit) return;

  if (watch != watches.end()) {
    // Set before the kept copy is erased: if that was the watch's last, Erase takes the watch and
    // InsertMakingRoom remakes it from fresh, which holds the same state.
    watch->second.index.valid = fresh.index.valid;
    auto kept = watch->second.copies.find(idKey);
    if (kept != watch->second.copies.end()) {
      // Erase takes its place by value, so erasing the bySequence entry does not pull the
      // iterators away from it.
      Erase(bySequence.find(kept->second.sequence)->second);
    }
  }
  InsertMakingRoom(watchKey, fresh, idKey, std::move(copy));
}

void LateCopyStore::Restore(const std::string& dataFolder,
                            const std::string& folderId,
                            const std::string& messageId,
                            const std::vector<std::string>& articleMailIds,
                            int64_t rememberedAt, uint32_t minutesWaited,
                            const IndexState& index) {
  IndexWatch fresh;
  fresh.dataFolder = dataFolder;
  fresh.folderId = folderId;
  fresh.indexPath = dataFolder + folderId + kIndexFileName;
  fresh.index = index;
  std::string watchKey = FoldFolderId(fresh.indexPath);
  std::string idKey = FoldAsciiCase(messageId);
  LateCopy copy;
  copy.messageId = messageId;
  copy.articleMailIds = articleMailIds;
  if (copy.articleMailIds.size() > kArticlesPerLateCopy) {
    // Keeps the last kArticlesPerLateCopy, the most recently read.
    copy.articleMailIds.erase(copy.articleMailIds.begin(),
                              copy.articleMailIds.end() - kArticlesPerLateCopy);
  }
  // Dated back by the minutes saved: with minutes at 10 and 1,439 waited, it stands at -1429 and
  // goes at the next CountMinute.
  copy.rememberedAtMinute = minutes - static_cast<int64_t>(minutesWaited);
  copy.rememberedAt = rememberedAt;
  // A copy waiting for no article could never be marked.
  if (copy.articleMailIds.empty() ||
      TextBytesOf(fresh, copy) > kLateCopyTextLimit) {
    return;
  }

  auto watch = watches.find(watchKey);
  if (watch != watches.end()) {
    // A folder already watched keeps its own state over the saved one.
    fresh.index = watch->second.index;
    auto kept = watch->second.copies.find(idKey);
    if (kept != watch->second.copies.end()) {
      // Remembered again since the start: it keeps its newer age and waits
      // for the articles read before the restart too, those first.
      std::vector<std::string> articles = copy.articleMailIds;
      for (const std::string& article : kept->second.articleMailIds) {
        if (std::find(articles.begin(), articles.end(), article) ==
            articles.end()) {
          articles.push_back(article);
        }
      }
      // Trimming keeps the end, so articles read since the start outlast restored ones.
      if (articles.size() > kArticlesPerLateCopy) {
        articles.erase(articles.begin(), articles.end() - kArticlesPerLateCopy);
      }
      copy.articleMailIds = std::move(articles);
      copy.rememberedAtMinute = kept->second.rememberedAtMinute;
      copy.rememberedAt = kept->second.rememberedAt;
      if (TextBytesOf(fresh, copy) > kLateCopyTextLimit) return;
      Erase(bySequence.find(kept->second.sequence)->second);
    }
  }
  InsertMakingRoom(watchKey, fresh, idKey, std::move(copy));
}

void LateCopyStore::Forget(const std::string& indexPath,
                           const std::string& messageId) {
  ForgetByKeys(FoldFolderId(indexPath), FoldAsciiCase(messageId));
}

void LateCopyStore::ForgetByKeys(const std::string& watchKey,
                                 const std::string& idKey) {
  auto watch = watches.find(watchKey);
  if (watch == watches.end()) return;
  auto copy = watch->second.copies.find(idKey);
  if (copy == watch->second.copies.end()) return;
  Erase(bySequence.find(copy->second.sequence)->second);
}

size_t LateCopyStore::ForgetOtherDataFolders(const char* dataFolder) {
  size_t forgotten = 0;
  for (auto watch = watches.begin(); watch != watches.end();) {
    // Taken first: erasing the watch's last copy erases the watch.
    auto next = std::next(watch);
    if (!EqualFolderIds(watch->second.dataFolder.c_str(), dataFolder)) {
      // Erase takes the watch with its last copy.
      while (watch->second.copies.size() > 1) {
        Erase(bySequence.find(watch->second.copies.begin()->second.sequence)
                  ->second);
        ++forgotten;
      }
      Erase(bySequence.find(watch->second.copies.begin()->second.sequence)
                ->second);
      ++forgotten;
    }
    watch = next;
  }
  return forgotten;
}

void LateCopyStore::ForgetAll() {
  // Clears both maps directly; counts as a change only when a copy was held.
  if (!bySequence.empty()) changed = true;
  bySequence.clear();
  watches.clear();
  textBytes = 0;
}

void LateCopyStore::CountMinute(int64_t now) {
  ++minutes;
  for (auto& watch : watches) {
    IndexState& index = watch.second.index;
    // Saturates rather than wrapping to zero, which would make a long-unsearched index look
    // freshly searched.
    if (index.minutesSinceWholeSearch < UINT32_MAX) {
      ++index.minutesSinceWholeSearch;
    }
  }
  ForgetExpired(now);
}

void LateCopyStore::ForgetExpired(int64_t now) {
  // Every copy is looked at: copies read back at a start are older than
  // those remembered before it, and a clock set back breaks the order of
  // remembering too. A minute's walk over at most kLateCopyLimit copies.
  for (auto entry = bySequence.begin(); entry != bySequence.end();) {
    // Taken first, since Erase removes this entry.
    auto next = std::next(entry);
    const LateCopy& copy = entry->second.second->second;
    // A copy remembered at minute 0 goes once minutes reaches 1,440, or once the clock is 86,400
    // seconds past, whichever comes first.
    bool dayOfMinutes = minutes - copy.rememberedAtMinute >=
                        static_cast<int64_t>(kLateCopyLifetimeMinutes);
    bool dayOfClock = now - copy.rememberedAt >= kLateCopyLifetimeSeconds;
    if (dayOfMinutes || dayOfClock) Erase(entry->second);
    entry = next;
  }
}

void LateCopyStore::Erase(CopyPlace place) {
  IndexWatch& watch = place.first->second;
  // Subtracted before the copy is erased, while its texts are still there to measure.
  textBytes -= TextBytesOf(watch, place.second->second);
  bySequence.erase(place.second->second.sequence);
  watch.copies.erase(place.second);
  if (watch.copies.empty()) watches.erase(place.first);
  changed = true;
}

}  // namespace corvane
