#include "crosspost/index_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "crosspost/folder_index.h"
#include "crosspost/folder_index_match.h"
#include "crosspost/id_text.h"

namespace corvane {

namespace {

constexpr char kIndexVersion = '2';
// The separator before field 13: a record that reaches it counts.
constexpr int kSeparatorsOfACountedRecord = 13;
constexpr int kKeyField = 1;
constexpr int kIdField = 6;

unsigned char FoldByte(char byte) {
  unsigned char value = static_cast<unsigned char>(byte);
  return value >= 'A' && value <= 'Z' ? static_cast<unsigned char>(value + 32)
                                      : value;
}

// Orders the `size` bytes at `field`, A-Z folded, against the folded `id`,
// by unsigned bytes as std::string orders the ids.
int CompareFolded(const char* field, size_t size, const std::string& id) {
  size_t common = std::min(size, id.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char left = FoldByte(field[i]);
    unsigned char right = static_cast<unsigned char>(id[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  return size < id.size() ? -1 : size > id.size() ? 1 : 0;
}

// The `count`-th separator at or after `from` and before `end`, or null.
const char* FindSeparator(const char* from, const char* end, int count) {
  const char* found = nullptr;
  for (int i = 0; i < count; ++i) {
    found = static_cast<const char*>(
        std::memchr(from, kIndexFieldSeparator, static_cast<size_t>(end - from)));
    if (found == nullptr) return nullptr;
    from = found + 1;
  }
  return found;
}

// Takes the bytes of the range in order, in reads of any size, and records
// each wanted id's record and the shape of the index's end.
//
// A record that lies whole within one read is decided in place with memchr:
// field 6 is found first, and only a field of a wanted length is compared
// and only a wanted one makes the record be read further. The one record
// that straddles two reads is taken byte by byte, keeping a copy of its key
// and field 6 no longer than any use for them.
class RecordScanner {
 public:
  RecordScanner(const WantedIds& wanted, std::vector<ScannedMatch>* matches)
      : wanted(wanted), matches(matches) {}

  // The first byte fed is the file's first: the header line comes first,
  // as if a line feed stood before the file.
  void StartAtFileStart() {
    mode = kSkipping;
    lastLineFeed = -1;
  }
  // The first byte fed should be the line feed before a record.
  void StartInFile() { mode = kSkipping; }

  // Takes `size` bytes that the file holds at `offset`; `atEnd` when they
  // end the range, which ends the last record.
  void Feed(uint64_t offset, const char* bytes, size_t size, bool atEnd);

  // The first line feed met + 1, when the scan started at the file's start.
  uint64_t FirstLineEnd() const { return firstLineEnd; }
  // Where the last record starts, and the line feed before the last record
  // that holds bytes (-1 standing for the file's start), as met so far.
  int64_t LastLineFeed() const { return lastLineFeed; }
  int64_t CheckBegin(uint64_t end) const {
    // The last record, when it holds bytes, is its own check.
    return static_cast<int64_t>(end) > lastLineFeed + 1 ? lastLineFeed
                                                         : checkLineFeed;
  }
  bool MetLineFeed() const { return metLineFeed; }

 private:
  enum Mode { kRecords, kSkipping, kStraddling };

  void NoteLineFeed(uint64_t at);
  void DecideWholeRecord(uint64_t offset, const char* begin, const char* end);
  void StartStraddling(uint64_t at);
  // Feeds the straddling record; returns where the bytes after its line
  // feed start, or null when `end` came first.
  const char* FeedStraddling(uint64_t offset, const char* begin,
                             const char* end);
  void TakeMatch(int which, uint64_t recordBegin, uint64_t matchLength,
                 const char* key, size_t keyLength);

  const WantedIds& wanted;
  std::vector<ScannedMatch>* matches;

  Mode mode = kSkipping;
  bool metLineFeed = false;
  uint64_t firstLineEnd = 0;
  int64_t lastLineFeed = -2;  // none met; -1 stands before the file
  int64_t checkLineFeed = -2;

  // The straddling record.
  uint64_t recordBegin = 0;
  int separators = 0;
  std::string key;
  bool keyTooLong = false;
  std::string id;
  bool idTooLong = false;
};

void RecordScanner::NoteLineFeed(uint64_t at) {
  const int64_t position = static_cast<int64_t>(at);
  if (!metLineFeed) firstLineEnd = at + 1;
  metLineFeed = true;
  if (position > lastLineFeed + 1) checkLineFeed = lastLineFeed;
  lastLineFeed = position;
}

void RecordScanner::TakeMatch(int which, uint64_t begin, uint64_t matchLength,
                              const char* keyBytes, size_t keyLength) {
  ScannedMatch& match = (*matches)[static_cast<size_t>(which)];
  match.found = true;
  match.recordBegin = begin;
  match.matchLength = matchLength;
  match.usable =
      matchLength < kLongestCheckedMatch && keyLength <= kLongestPath;
  if (match.usable) {
    match.key.assign(keyBytes, keyLength);
  } else {
    match.key.clear();
  }
}

void RecordScanner::DecideWholeRecord(uint64_t offset, const char* begin,
                                      const char* end) {
  const char* keyEnd = FindSeparator(begin, end, kKeyField + 1);
  if (keyEnd == nullptr) return;
  const char* idStart = FindSeparator(keyEnd + 1, end, kIdField - kKeyField - 1);
  if (idStart == nullptr) return;
  ++idStart;
  const char* idEnd = FindSeparator(idStart, end, 1);
  if (idEnd == nullptr) return;
  int which = wanted.Find(idStart, static_cast<size_t>(idEnd - idStart));
  if (which < 0) return;
  const char* last = FindSeparator(
      idEnd + 1, end, kSeparatorsOfACountedRecord - kIdField - 1);
  if (last == nullptr) return;
  // A NUL ends the record where it stands: then it has too few fields.
  if (std::memchr(begin, '\0', static_cast<size_t>(last - begin)) != nullptr) {
    return;
  }
  const char* keyStart = FindSeparator(begin, end, kKeyField) + 1;
  TakeMatch(which, offset, static_cast<uint64_t>(last - begin) + 1, keyStart,
            static_cast<size_t>(keyEnd - keyStart));
}

void RecordScanner::StartStraddling(uint64_t at) {
  mode = kStraddling;
  recordBegin = at;
  separators = 0;
  key.clear();
  keyTooLong = false;
  id.clear();
  idTooLong = false;
}

const char* RecordScanner::FeedStraddling(uint64_t offset, const char* begin,
                                          const char* end) {
  for (const char* at = begin; at < end; ++at) {
    char byte = *at;
    if (byte == '\n') {
      NoteLineFeed(offset + static_cast<uint64_t>(at - begin));
      mode = kRecords;
      return at + 1;
    }
    if (byte == '\0') {
      mode = kSkipping;
      return at + 1;
    }
    if (byte == kIndexFieldSeparator) {
      if (++separators < kSeparatorsOfACountedRecord) continue;
      mode = kSkipping;  // decided: the rest of the line does not matter
      if (idTooLong) return at + 1;
      int which = wanted.Find(id.data(), id.size());
      if (which < 0) return at + 1;
      uint64_t matchLength =
          offset + static_cast<uint64_t>(at - begin) - recordBegin + 1;
      TakeMatch(which, recordBegin, matchLength, key.data(),
                keyTooLong ? kLongestPath + 1 : key.size());
      return at + 1;
    }
    if (separators == kKeyField) {
      if (key.size() <= kLongestPath) {
        key.push_back(byte);
      } else {
        keyTooLong = true;
      }
    } else if (separators == kIdField) {
      if (id.size() <= wanted.LongestId()) {
        id.push_back(byte);
      } else {
        idTooLong = true;
      }
    }
  }
  return nullptr;
}

void RecordScanner::Feed(uint64_t offset, const char* bytes, size_t size,
                         bool atEnd) {
  const char* p = bytes;
  const char* end = bytes + size;
  auto offsetOf = [&](const char* at) {
    return offset + static_cast<uint64_t>(at - bytes);
  };
  while (p < end) {
    if (mode == kSkipping) {
      const void* lineFeed =
          std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (lineFeed == nullptr) return;
      const char* at = static_cast<const char*>(lineFeed);
      NoteLineFeed(offsetOf(at));
      mode = kRecords;
      p = at + 1;
      continue;
    }
    if (mode == kStraddling) {
      p = FeedStraddling(offsetOf(p), p, end);
      if (p == nullptr) return;
      continue;
    }
    const void* lineFeed = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lineFeed == nullptr) {
      if (atEnd) {
        DecideWholeRecord(offsetOf(p), p, end);
      } else {
        StartStraddling(offsetOf(p));
        FeedStraddling(offsetOf(p), p, end);
      }
      return;
    }
    const char* at = static_cast<const char*>(lineFeed);
    DecideWholeRecord(offsetOf(p), p, at);
    NoteLineFeed(offsetOf(at));
    p = at + 1;
  }
}

bool ReadAll(FileHandle file, uint64_t offset, char* buffer, uint32_t size) {
  Platform& platform = Platform::Current();
  while (size > 0) {
    int64_t got = platform.ReadFileAt(file, offset, buffer, size);
    if (got <= 0 || static_cast<uint64_t>(got) > size) return false;
    offset += static_cast<uint64_t>(got);
    buffer += got;
    size -= static_cast<uint32_t>(got);
  }
  return true;
}

}  // namespace

WantedIds::WantedIds(std::vector<std::string> foldedIds)
    : ids(std::move(foldedIds)) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (const std::string& id : ids) longest = std::max(longest, id.size());
  lengthWanted.assign(longest + 1, false);
  for (const std::string& id : ids) lengthWanted[id.size()] = true;
}

int WantedIds::Find(const char* field, size_t size) const {
  if (size > longest || !lengthWanted[size]) return -1;
  size_t low = 0;
  size_t high = ids.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    int order = CompareFolded(field, size, ids[middle]);
    if (order == 0) return static_cast<int>(middle);
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

uint64_t HashRegion(const char* bytes, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool ScanIndexForward(FileHandle file, uint64_t from, uint64_t to,
                      const WantedIds& wanted,
                      std::vector<ScannedMatch>* matches, ScanShape* shape) {
  *shape = ScanShape();
  matches->assign(wanted.Ids().size(), ScannedMatch());
  if (to == 0) return true;
  RecordScanner scanner(wanted, matches);
  if (from == 0) {
    scanner.StartAtFileStart();
  } else {
    scanner.StartInFile();
  }
  // The scan starts at the byte before `from`, whose line feed starts the
  // first record.
  const uint64_t scanStart = from == 0 ? 0 : from - 1;
  const uint32_t readSize = static_cast<uint32_t>(
      std::min<uint64_t>(kIndexScanReadSize, to - scanStart));
  std::unique_ptr<char[]> buffer(new char[readSize]);
  uint64_t at = scanStart;
  uint32_t size = 0;
  while (at < to) {
    size = static_cast<uint32_t>(std::min<uint64_t>(readSize, to - at));
    if (!ReadAll(file, at, buffer.get(), size)) return false;
    if (at == 0 && from == 0) {
      if (buffer[0] != kIndexVersion) return true;
      shape->holdsRecords = true;
    }
    scanner.Feed(at, buffer.get(), size, at + size == to);
    if (from == 0 && at == 0 && scanner.MetLineFeed()) {
      shape->headerLength = scanner.FirstLineEnd();
      shape->headerHash =
          HashRegion(buffer.get(), static_cast<size_t>(shape->headerLength));
    }
    at += size;
  }
  const uint64_t lastRead = to - size;
  if (scanner.LastLineFeed() >= -1) {
    shape->resumeAt = static_cast<uint64_t>(scanner.LastLineFeed() + 1);
  }
  int64_t checkBegin = scanner.CheckBegin(to);
  if (checkBegin >= -1) {
    shape->checkBegin = checkBegin < 0 ? 0 : static_cast<uint64_t>(checkBegin);
    if (shape->checkBegin >= lastRead) {
      shape->checkKnown = true;
      shape->checkHash =
          HashRegion(buffer.get() + (shape->checkBegin - lastRead),
                     static_cast<size_t>(to - shape->checkBegin));
    }
  }
  return true;
}

}  // namespace corvane
