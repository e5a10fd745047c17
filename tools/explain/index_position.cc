/*
 * Finds where a copy's record stands in a folder index in one forward pass. LocateRecord checks
 * the id, opens the file through Platform::Current and runs a ForwardScan, which reads 64 KiB
 * blocks, cuts them at line feeds into records and feeds each record to RecordMatcher until it
 * decides. On a match the record's key field is read back from the file and compared with the
 * wanted key. The first line is skipped as the header, a later match replaces an earlier one, and
 * the last match becomes counts of records and bytes after it.
 */
#include "tools/explain/index_position.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crosspost/folder_index_match.h"
#include "platform/platform.h"

namespace corvane {
namespace explain {

namespace {

constexpr uint32_t kBlockSize = 64 * 1024;

// Reads the index forward, record by record, and keeps the position of the
// last record that matches the id and carries the key.
class ForwardScan {
 public:
  // The id is kept by pointer and the key by reference, so both must outlive the scan;
  // LocateRecord's arguments do.
  ForwardScan(Platform& platform, FileHandle file, const char* id,
              const std::string& key)
      : platform(platform),
        file(file),
        id(id),
        idLength(std::strlen(id)),
        key(key),
        matcher(id, idLength) {}

  bool Run(uint64_t length, RecordPosition* position);

 private:
  void FeedPiece(const char* bytes, size_t size);
  // The record that began at recordStart ends at `end` (its line feed, or
  // the end of the file).
  void EndRecord(uint64_t end);
  bool KeyIs(uint64_t begin, uint64_t end);

  Platform& platform;
  FileHandle file;
  const char* id;
  size_t idLength;
  const std::string& key;

  RecordMatcher matcher;
  RecordMatcher::Outcome outcome = RecordMatcher::kUndecided;
  // The index's first line is its header: the first EndRecord neither counts nor matches it.
  bool inHeader = true;
  // File offset of the current record's first byte.
  uint64_t recordStart = 0;
  uint64_t records = 0;
  bool found = false;
  uint64_t foundRecord = 0;
  uint64_t foundEnd = 0;
};

bool ForwardScan::Run(uint64_t length, RecordPosition* position) {
  std::vector<char> block(kBlockSize);
  uint64_t offset = 0;
  while (offset < length) {
    uint32_t size =
        static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, length - offset));
    int64_t got = platform.ReadFileAt(file, offset, block.data(), size);
    // A failed or empty read before the known length ends the scan with no result.
    if (got <= 0) return false;
    const char* at = block.data();
    const char* end = at + got;
    while (at < end) {
      const void* lineFeed = std::memchr(at, '\n', end - at);
      const char* pieceEnd =
          lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
      // A record that crosses a block boundary reaches the matcher in several pieces; the line
      // feed itself is never fed.
      FeedPiece(at, pieceEnd - at);
      if (lineFeed == nullptr) break;
      EndRecord(offset + (pieceEnd - block.data()));
      at = pieceEnd + 1;
      recordStart = offset + (at - block.data());
    }
    offset += static_cast<uint64_t>(got);
  }
  // A last record without a line feed ends at the end of the file; a file ending in a line feed
  // leaves recordStart equal to offset and adds no record.
  if (recordStart < offset) EndRecord(offset);
  if (!found) return false;
  // Five records with the match at the third give two after.
  position->recordsAfter = records - foundRecord;
  // foundEnd is the record's line feed, so one at offset 59 in a 100-byte file leaves 40 bytes;
  // for a last record without one, foundEnd equals offset and min makes the result 0.
  position->bytesAfter = offset - std::min(offset, foundEnd + 1);
  return true;
}

void ForwardScan::FeedPiece(const char* bytes, size_t size) {
  // Once the matcher has decided, the rest of the record is ignored.
  if (inHeader || outcome != RecordMatcher::kUndecided || size == 0) return;
  outcome = matcher.Feed(bytes, size);
}

void ForwardScan::EndRecord(uint64_t end) {
  if (inHeader) {
    inHeader = false;
  } else {
    ++records;
    if (outcome == RecordMatcher::kMatch &&
        KeyIs(recordStart + matcher.KeyBegin(), recordStart + matcher.KeyEnd())) {
      found = true;
      foundRecord = records;
      foundEnd = end;
    }
  }
  // Each record starts with a fresh matcher.
  matcher = RecordMatcher(id, idLength);
  outcome = RecordMatcher::kUndecided;
}

bool ForwardScan::KeyIs(uint64_t begin, uint64_t end) {
  // Lengths are compared first, so an empty key matches only an empty field and needs no read.
  if (end - begin != key.size()) return false;
  std::string bytes(key.size(), '\0');
  return key.empty() ||
         (platform.ReadFileAt(file, begin, &bytes[0],
                              static_cast<uint32_t>(bytes.size())) ==
              static_cast<int64_t>(bytes.size()) &&
          bytes == key);
}

}  // namespace

// The key's size is bounded because KeyIs reads it in one call whose size is a uint32_t.
bool LocateRecord(const char* indexPath, const char* messageId,
                  const std::string& key, RecordPosition* position) {
  // The matcher takes no id that no field could hold.
  if (messageId == nullptr || *messageId == '\0' ||
      std::strchr(messageId, '\n') != nullptr ||
      std::strchr(messageId, kIndexFieldSeparator) != nullptr ||
      key.size() > UINT32_MAX) {
    return false;
  }
  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForReading(indexPath);
  if (file == nullptr) return false;
  uint64_t length = 0;
  // The length is taken once, so bytes appended during the scan are not read.
  bool located = platform.GetFileLength(file, &length) &&
                 ForwardScan(platform, file, messageId, key).Run(length, position);
  // The file is closed whether the scan succeeds or not.
  platform.CloseFile(file);
  return located;
}

}  // namespace explain
}  // namespace corvane
