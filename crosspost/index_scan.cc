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

// Up to this many ids are each searched for by their windows; beyond, the
// records are read one by one, which costs the same whatever their number.
constexpr size_t kIdsSearchedByWindow = 4;

// The `count`-th separator at or after `from` and before `end`, or null.
const char* FindSeparator(const char* from, const char* end, int count) {
  const char* found = nullptr;
  for (int i = 0; i < count; ++i) {
    found = static_cast<const char*>(std::memchr(
        from, kIndexFieldSeparator, static_cast<size_t>(end - from)));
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

  // Starts by skipping to the end of the line that holds the first byte
  // fed: the header, or the line feed before the first record.
  void SkipLine() { mode = kSkipping; }

  // Takes `size` bytes that the file holds at `offset`; `atEnd` when they
  // end the range, which ends the last record.
  void Feed(uint64_t offset, const char* bytes, size_t size, bool atEnd);

 private:
  enum Mode { kRecords, kSkipping, kStraddling };

  // Decides the whole records in [begin, end), which starts a record; the
  // last one may lack its line feed.
  void DecideWholeRecords(uint64_t offset, const char* begin, const char* end);
  // Decides one record; with `onlyPlace` >= 0, a match counts only for that
  // id. True when it took a match.
  bool DecideWholeRecord(uint64_t offset, const char* begin, const char* end,
                         int onlyPlace = -1);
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

  // The straddling record.
  uint64_t recordBegin = 0;
  int separators = 0;
  std::string key;
  bool keyTooLong = false;
  std::string id;
  bool idTooLong = false;
};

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

bool RecordScanner::DecideWholeRecord(uint64_t offset, const char* begin,
                                      const char* end, int onlyPlace) {
  const char* keyEnd = FindSeparator(begin, end, kKeyField + 1);
  if (keyEnd == nullptr) return false;
  const char* idStart =
      FindSeparator(keyEnd + 1, end, kIdField - kKeyField - 1);
  if (idStart == nullptr) return false;
  ++idStart;
  const char* idEnd = FindSeparator(idStart, end, 1);
  if (idEnd == nullptr) return false;
  int which = wanted.Find(idStart, static_cast<size_t>(idEnd - idStart));
  if (which < 0 || (onlyPlace >= 0 && which != onlyPlace)) return false;
  const char* last =
      FindSeparator(idEnd + 1, end, kSeparatorsOfACountedRecord - kIdField - 1);
  if (last == nullptr) return false;
  // A NUL ends the record where it stands: then it has too few fields.
  if (std::memchr(begin, '\0', static_cast<size_t>(last - begin)) != nullptr) {
    return false;
  }
  const char* keyStart = FindSeparator(begin, end, kKeyField) + 1;
  TakeMatch(which, offset, static_cast<uint64_t>(last - begin) + 1, keyStart,
            static_cast<size_t>(keyEnd - keyStart));
  return true;
}

void RecordScanner::DecideWholeRecords(uint64_t offset, const char* begin,
                                       const char* end) {
  auto offsetOf = [&](const char* at) {
    return offset + static_cast<uint64_t>(at - begin);
  };
  const auto& finders = wanted.Finders();
  if (finders.empty()) {
    for (const char* p = begin; p < end;) {
      const void* lineFeed = std::memchr(p, '\n', static_cast<size_t>(end - p));
      const char* recordEnd =
          lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
      DecideWholeRecord(offsetOf(p), p, recordEnd);
      p = recordEnd + 1;
    }
    return;
  }
  // Each id from the end back: the first record that counts for it is the
  // one nearest the end of these.
  for (size_t place = 0; place < finders.size(); ++place) {
    const char* searchEnd = end;
    while (const char* window = finders[place]->FindLast(begin, searchEnd)) {
      const char* recordBegin = window;
      while (recordBegin > begin && recordBegin[-1] != '\n') --recordBegin;
      const void* lineFeed =
          std::memchr(window, '\n', static_cast<size_t>(end - window));
      const char* recordEnd =
          lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
      if (DecideWholeRecord(offsetOf(recordBegin), recordBegin, recordEnd,
                            static_cast<int>(place)) ||
          recordBegin == begin) {
        break;
      }
      searchEnd = recordBegin - 1;
    }
  }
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
  if (mode == kSkipping) {
    const void* lineFeed = std::memchr(p, '\n', size);
    if (lineFeed == nullptr) return;
    mode = kRecords;
    p = static_cast<const char*>(lineFeed) + 1;
  } else if (mode == kStraddling) {
    p = FeedStraddling(offsetOf(p), p, end);
    if (p == nullptr) return;
  }
  // The records that end within these bytes are decided where they stand;
  // the one after the last line feed, unless the range ends with it, is
  // taken on into the next read.
  const char* wholeEnd = end;
  if (!atEnd) {
    while (wholeEnd > p && wholeEnd[-1] != '\n') --wholeEnd;
  }
  if (wholeEnd > p) DecideWholeRecords(offsetOf(p), p, wholeEnd);
  if (wholeEnd < end || (!atEnd && wholeEnd == p)) {
    StartStraddling(offsetOf(wholeEnd));
    const char* after = FeedStraddling(offsetOf(wholeEnd), wholeEnd, end);
    if (after != nullptr && after < end)
      Feed(offsetOf(after), after, static_cast<size_t>(end - after), atEnd);
  }
}

}  // namespace

bool ReadIndexBytes(FileHandle file, uint64_t offset, char* buffer,
                    uint32_t size) {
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

WantedIds::~WantedIds() = default;

WantedIds::WantedIds(std::vector<std::string> foldedIds)
    : ids(std::move(foldedIds)) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.size() <= kIdsSearchedByWindow) {
    for (const std::string& id : ids) {
      // An id no field can equal is left to the record-by-record path.
      if (id.empty()) {
        finders.clear();
        break;
      }
      finders.emplace_back(new IdWindowFinder(id.data(), id.size()));
    }
  }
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

bool FindEndShape(const char* bytes, size_t size, uint64_t offset,
                  uint64_t* resumeAt, uint64_t* checkBegin) {
  const char* begin = bytes;
  const char* end = bytes + size;
  const char* lastLineFeed = end;
  while (lastLineFeed > begin && lastLineFeed[-1] != '\n') --lastLineFeed;
  if (lastLineFeed == begin) {
    // No line feed: only a file that is all one line has a known shape.
    if (offset != 0) return false;
    *resumeAt = 0;
    *checkBegin = 0;
    return size > 0;
  }
  --lastLineFeed;
  const char* checkFrom = lastLineFeed;
  if (lastLineFeed + 1 == end) {
    // The last record is empty: the check takes the one before it.
    while (checkFrom > begin && checkFrom[-1] != '\n') --checkFrom;
    if (checkFrom == begin) {
      if (offset != 0) return false;
    } else {
      --checkFrom;
    }
  }
  *resumeAt = offset + static_cast<uint64_t>(lastLineFeed - begin) + 1;
  *checkBegin = offset + static_cast<uint64_t>(checkFrom - begin);
  return true;
}

bool ScanIndexForward(FileHandle file, uint64_t from, uint64_t to,
                      const WantedIds& wanted,
                      std::vector<ScannedMatch>* matches, ScanShape* shape,
                      std::vector<char>* buffer) {
  *shape = ScanShape();
  matches->assign(wanted.Ids().size(), ScannedMatch());
  if (to == 0) return true;
  RecordScanner scanner(wanted, matches);
  scanner.SkipLine();
  // The scan starts at the byte before `from`, whose line feed starts the
  // first record.
  const uint64_t scanStart = from == 0 ? 0 : from - 1;
  const uint32_t readSize = static_cast<uint32_t>(
      std::min<uint64_t>(kIndexScanReadSize, to - scanStart));
  // The caller's buffer, kept from one look to the next: a fresh megabyte
  // a minute costs more in page faults than reading into it, and more so
  // under some systems' emulation layers.
  if (buffer->size() < readSize) buffer->resize(readSize);
  uint64_t at = scanStart;
  uint32_t size = 0;
  while (at < to) {
    size = static_cast<uint32_t>(std::min<uint64_t>(readSize, to - at));
    if (!ReadIndexBytes(file, at, buffer->data(), size)) return false;
    if (at == 0 && from == 0) {
      if ((*buffer)[0] != kIndexVersion) return true;
      shape->holdsRecords = true;
      const void* headerEnd = std::memchr(buffer->data(), '\n', size);
      if (headerEnd != nullptr) {
        shape->headerLength = static_cast<uint64_t>(
            static_cast<const char*>(headerEnd) - buffer->data() + 1);
        shape->headerHash = HashRegion(
            buffer->data(), static_cast<size_t>(shape->headerLength));
      }
    }
    scanner.Feed(at, buffer->data(), size, at + size == to);
    at += size;
  }

  // The end's shape, from the last read where it holds enough of the end,
  // else from one more read of it.
  const uint64_t lastRead = to - size;
  uint64_t tailBegin = to > kEndShapeBytes ? to - kEndShapeBytes : 0;
  tailBegin = std::max(tailBegin, scanStart);
  const char* tail = buffer->data();
  if (tailBegin >= lastRead) {
    tail += tailBegin - lastRead;
  } else if (!ReadIndexBytes(file, tailBegin, buffer->data(),
                             static_cast<uint32_t>(to - tailBegin))) {
    return false;
  }
  if (FindEndShape(tail, static_cast<size_t>(to - tailBegin), tailBegin,
                   &shape->resumeAt, &shape->checkBegin)) {
    shape->checkKnown = true;
    shape->checkHash = HashRegion(tail + (shape->checkBegin - tailBegin),
                                  static_cast<size_t>(to - shape->checkBegin));
  }
  return true;
}

}  // namespace corvane
