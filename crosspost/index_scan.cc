#include "crosspost/index_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "crosspost/folder_index_match.h"
#include "crosspost/id_text.h"

namespace corvane {

namespace {

constexpr char kIndexVersion = '2';
// The separator before field 13: a record that reaches it counts.
constexpr int kSeparatorsOfACountedRecord = 13;
constexpr int kKeyField = 1;
constexpr int kIdField = 6;

// Takes a record's bytes one piece at a time and reports a wanted id's
// record as soon as its separator before field 13 has been seen.
class RecordScanner {
 public:
  RecordScanner(const std::map<std::string, size_t>& wanted,
                std::vector<ScannedMatch>* matches)
      : wanted(wanted), matches(matches) {
    for (const auto& entry : wanted) {
      longestId = std::max(longestId, entry.first.size());
    }
  }

  // Starts by skipping to the end of the line that holds the first byte:
  // the header, or the end of a record whose start was not read.
  void SkipLine() { skipping = true; }

  // Takes `size` bytes that the file holds at `offset`.
  void Feed(uint64_t offset, const char* bytes, size_t size);

  uint64_t LastRecordBegin() const { return lastRecordBegin; }
  void SetLastRecordBegin(uint64_t at) { lastRecordBegin = at; }

 private:
  void StartRecord(uint64_t at);
  void TakeSeparator(uint64_t at);

  const std::map<std::string, size_t>& wanted;
  std::vector<ScannedMatch>* matches;
  size_t longestId = 0;

  bool skipping = false;
  uint64_t lastRecordBegin = 0;
  uint64_t recordBegin = 0;
  int separators = 0;
  // Fields 1 and 6 as far as read; a field longer than any use for it is
  // not kept, and its record cannot match.
  std::string key;
  bool keyTooLong = false;
  std::string id;
  bool idTooLong = false;
};

void RecordScanner::StartRecord(uint64_t at) {
  skipping = false;
  recordBegin = at;
  lastRecordBegin = at;
  separators = 0;
  key.clear();
  keyTooLong = false;
  id.clear();
  idTooLong = false;
}

void RecordScanner::TakeSeparator(uint64_t at) {
  ++separators;
  if (separators < kSeparatorsOfACountedRecord) return;
  // Decided: the rest of the line does not matter.
  skipping = true;
  if (keyTooLong || idTooLong) return;
  auto entry = wanted.find(FoldAsciiCase(id));
  if (entry == wanted.end()) return;
  uint64_t matchLength = at - recordBegin + 1;
  if (matchLength >= kLongestCheckedMatch) return;
  ScannedMatch& match = (*matches)[entry->second];
  match.found = true;
  match.key = key;
  match.recordBegin = recordBegin;
  match.matchLength = matchLength;
}

void RecordScanner::Feed(uint64_t offset, const char* bytes, size_t size) {
  const char* end = bytes + size;
  for (const char* at = bytes; at < end; ++at) {
    if (skipping) {
      const void* lineFeed = std::memchr(at, '\n', end - at);
      if (lineFeed == nullptr) return;
      at = static_cast<const char*>(lineFeed);
      StartRecord(offset + static_cast<uint64_t>(at - bytes) + 1);
      continue;
    }
    char byte = *at;
    if (byte == '\n') {
      StartRecord(offset + static_cast<uint64_t>(at - bytes) + 1);
    } else if (byte == '\0') {
      skipping = true;
    } else if (byte == kIndexFieldSeparator) {
      TakeSeparator(offset + static_cast<uint64_t>(at - bytes));
    } else if (separators == kKeyField) {
      if (key.size() < kLongestPath) {
        key.push_back(byte);
      } else {
        keyTooLong = true;
      }
    } else if (separators == kIdField) {
      if (id.size() < longestId) {
        id.push_back(byte);
      } else {
        idTooLong = true;
      }
    }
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

bool ScanIndexForward(FileHandle file, uint64_t from, uint64_t to,
                      const std::map<std::string, size_t>& wanted,
                      std::vector<ScannedMatch>* matches, IndexEnd* end) {
  *end = IndexEnd{to, from, std::string()};
  if (to == 0) return true;
  RecordScanner scanner(wanted, matches);
  scanner.SkipLine();
  scanner.SetLastRecordBegin(from);
  // The scan itself starts at the byte before `from`, whose line feed starts
  // the first record; the bytes before it are read only when the tail
  // needs them.
  const uint64_t scanStart = from == 0 ? 0 : from - 1;
  const uint64_t tailStart = to > kIndexTailBytes ? to - kIndexTailBytes : 0;
  uint64_t at = std::min(scanStart, tailStart);
  const uint32_t readSize =
      static_cast<uint32_t>(std::min<uint64_t>(kIndexScanReadSize, to - at));
  std::unique_ptr<char[]> buffer(new char[readSize]);
  while (at < to) {
    uint32_t size =
        static_cast<uint32_t>(std::min<uint64_t>(readSize, to - at));
    if (!ReadAll(file, at, buffer.get(), size)) return false;
    if (at == 0 && from == 0 && buffer[0] != kIndexVersion) {
      end->lastRecordBegin = 0;
      return true;
    }
    uint64_t skip =
        scanStart > at ? std::min<uint64_t>(scanStart - at, size) : 0;
    scanner.Feed(at + skip, buffer.get() + skip, size - skip);
    if (at + size > tailStart) {
      // The tail may straddle two reads.
      uint64_t first = std::max(at, tailStart);
      end->tail.append(buffer.get() + (first - at),
                       static_cast<size_t>(at + size - first));
    }
    at += size;
  }
  end->lastRecordBegin = scanner.LastRecordBegin();
  return true;
}

}  // namespace corvane
