#include "crosspost/index_watch.h"

#include <cstring>
#include <cstdint>
#include <map>

#include "crosspost/id_text.h"
#include "crosspost/index_scan.h"
#include "platform/platform.h"

namespace corvane {

namespace {

// Closes the index on every way out of a look.
class OpenIndex {
 public:
  explicit OpenIndex(const char* path)
      : platform(Platform::Current()),
        handle(platform.OpenFileForReading(path)) {}
  ~OpenIndex() {
    if (handle != nullptr) platform.CloseFile(handle);
  }
  OpenIndex(const OpenIndex&) = delete;
  OpenIndex& operator=(const OpenIndex&) = delete;

  FileHandle Handle() const { return handle; }

 private:
  Platform& platform;
  FileHandle handle;
};

// True when the bytes before the old end are no longer those the last look
// saw there. A read that fails leaves `*failed` set.
bool TailChanged(FileHandle file, const IndexEnd& end, bool* failed) {
  const std::string& tail = end.tail;
  if (tail.empty()) return false;
  char bytes[kIndexTailBytes];
  uint64_t at = end.length - tail.size();
  int64_t got = Platform::Current().ReadFileAt(
      file, at, bytes, static_cast<uint32_t>(tail.size()));
  if (got < 0) {
    *failed = true;
    return false;
  }
  return static_cast<size_t>(got) != tail.size() ||
         std::memcmp(bytes, tail.data(), tail.size()) != 0;
}

}  // namespace

void LookAgain(IndexWatch* watch, std::vector<ArrivedCopy>* arrived) {
  Platform& platform = Platform::Current();
  int64_t modified = 0;
  uint64_t statLength = 0;
  if (!platform.QueryFileStatus(watch->indexPath.c_str(), &modified,
                                &statLength)) {
    return;
  }
  if (watch->modifiedKnown && modified == watch->modified &&
      statLength == watch->end.length) {
    return;
  }

  OpenIndex index(watch->indexPath.c_str());
  FileHandle file = index.Handle();
  if (file == nullptr) return;
  uint64_t length = 0;
  if (!platform.GetFileLength(file, &length)) return;
  // Taken from the status query, the time may belong to another version of
  // the file than the one opened; it is trusted only when the lengths agree.
  const bool timeFits = statLength == length;

  // An index that kept its length but not its time was written anew in
  // place: appending would have made it longer. A compaction can keep even
  // its last bytes, so only a whole search can tell what it holds now.
  bool failed = false;
  bool rewritten =
      length <= watch->end.length || TailChanged(file, watch->end, &failed);
  if (failed) return;

  const std::vector<LateCopy>& copies = watch->copies;
  std::map<std::string, size_t> wanted;
  for (size_t i = 0; i < copies.size(); ++i) {
    wanted.emplace(FoldAsciiCase(copies[i].messageId), i);
  }
  std::vector<ScannedMatch> matches(copies.size());
  IndexEnd end;
  uint64_t from = rewritten ? 0 : watch->end.lastRecordBegin;
  if (!ScanIndexForward(file, from, length, wanted, &matches, &end)) {
    watch->modifiedKnown = false;
    return;
  }

  bool allHeld = true;
  for (size_t i = 0; i < copies.size(); ++i) {
    const ScannedMatch& match = matches[i];
    if (!match.found) continue;
    if (!IndexRecordStillMatches(file, copies[i].messageId.c_str(),
                                 match.recordBegin, match.matchLength,
                                 match.key)) {
      allHeld = false;
      continue;
    }
    arrived->push_back(ArrivedCopy{copies[i].folderId, copies[i].messageId,
                                   copies[i].articleMailId, match.key});
  }
  if (allHeld) {
    watch->end = end;
    watch->modified = modified;
    watch->modifiedKnown = timeFits;
  } else {
    // The host is rewriting the index: next time it is read whole.
    watch->end = IndexEnd();
    watch->modifiedKnown = false;
  }
}

}  // namespace corvane
