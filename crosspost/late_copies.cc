#include "crosspost/late_copies.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "crosspost/id_text.h"

namespace corvane {

namespace {

bool IsCopyOf(const LateCopy& copy, const std::string& folderId,
              const std::string& messageId) {
  return EqualIgnoringAsciiCase(copy.folderId.c_str(), folderId.c_str()) &&
         EqualIgnoringAsciiCase(copy.messageId.c_str(), messageId.c_str());
}

}  // namespace

size_t LateCopyStore::TextBytesOf(const IndexWatch& watch,
                                  const LateCopy& copy) {
  return copy.folderId.size() + watch.indexPath.size() + copy.messageId.size() +
         copy.articleMailId.size();
}

void LateCopyStore::Remember(const std::string& folderId,
                             const std::string& indexPath,
                             const std::string& messageId,
                             const std::string& articleMailId,
                             const IndexEnd& end, int64_t modified,
                             bool modifiedKnown) {
  Forget(folderId, messageId);

  // Everything is made before the store changes, so that running out of
  // memory leaves it as it was.
  LateCopy copy;
  copy.folderId = folderId;
  copy.messageId = messageId;
  copy.articleMailId = articleMailId;
  copy.rememberedAtMinute = minutes;
  copy.sequence = nextSequence;
  std::string key = FoldAsciiCase(indexPath);
  IndexWatch fresh;
  fresh.indexPath = indexPath;
  fresh.end = end;
  fresh.modified = modified;
  fresh.modifiedKnown = modifiedKnown;
  size_t bytes = TextBytesOf(fresh, copy);
  if (bytes > kLateCopyTextLimit) return;

  while (!watches.empty() &&
         (count >= kLateCopyLimit || textBytes + bytes > kLateCopyTextLimit)) {
    DropOldest();
  }
  auto watch = watches.find(key);
  if (watch == watches.end()) {
    watch = watches.emplace(std::move(key), std::move(fresh)).first;
  }
  try {
    watch->second.copies.push_back(std::move(copy));
  } catch (...) {
    if (watch->second.copies.empty()) watches.erase(watch);
    throw;
  }
  ++nextSequence;
  ++count;
  textBytes += bytes;
}

void LateCopyStore::Forget(const std::string& folderId,
                           const std::string& messageId) {
  for (auto watch = watches.begin(); watch != watches.end(); ++watch) {
    std::vector<LateCopy>& copies = watch->second.copies;
    for (size_t i = 0; i < copies.size(); ++i) {
      if (IsCopyOf(copies[i], folderId, messageId)) {
        // Kept once: there is no second one to look for.
        Erase(watch, i);
        return;
      }
    }
  }
}

void LateCopyStore::ForgetAll() {
  watches.clear();
  count = 0;
  textBytes = 0;
}

void LateCopyStore::CountMinute() {
  ++minutes;
  for (auto watch = watches.begin(); watch != watches.end();) {
    auto next = std::next(watch);
    std::vector<LateCopy>& copies = watch->second.copies;
    // Erase may take the watch itself with its last copy; walk backwards
    // and stop there.
    for (size_t i = copies.size(); i-- > 0;) {
      if (minutes - copies[i].rememberedAtMinute >= kLateCopyLifetimeMinutes) {
        bool last = copies.size() == 1;
        Erase(watch, i);
        if (last) break;
      }
    }
    watch = next;
  }
}

void LateCopyStore::DropOldest() {
  auto oldestWatch = watches.end();
  size_t oldestCopy = 0;
  for (auto watch = watches.begin(); watch != watches.end(); ++watch) {
    const std::vector<LateCopy>& copies = watch->second.copies;
    for (size_t i = 0; i < copies.size(); ++i) {
      if (oldestWatch == watches.end() ||
          copies[i].sequence <
              oldestWatch->second.copies[oldestCopy].sequence) {
        oldestWatch = watch;
        oldestCopy = i;
      }
    }
  }
  if (oldestWatch != watches.end()) Erase(oldestWatch, oldestCopy);
}

void LateCopyStore::Erase(std::map<std::string, IndexWatch>::iterator watch,
                          size_t copy) {
  std::vector<LateCopy>& copies = watch->second.copies;
  textBytes -= TextBytesOf(watch->second, copies[copy]);
  --count;
  copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(copy));
  if (copies.empty()) watches.erase(watch);
}

}  // namespace corvane
