#include "crosspost/folder_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "crosspost/folder_index_match.h"
#include "platform/platform.h"

namespace corvane {

namespace {

constexpr char kIndexVersion = '2';

// Closes the index on every way out of a lookup.
class OpenFile {
 public:
  OpenFile(Platform& platform, FileHandle handle)
      : platform(platform), handle(handle) {}
  ~OpenFile() { platform.CloseFile(handle); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

 private:
  Platform& platform;
  FileHandle handle;
};

// The last line feed in [begin, end), or null. Scans forward with memchr,
// which every C library makes fast, where a byte loop backwards would not be.
const char* FindLastLineFeed(const char* begin, const char* end) {
  const char* last = nullptr;
  while (begin < end) {
    const void* found = std::memchr(begin, '\n', end - begin);
    if (found == nullptr) break;
    last = static_cast<const char*>(found);
    begin = last + 1;
  }
  return last;
}

// The start of the record that holds `inside`: just after the line feed
// before it, or `begin`. Records are short, so a byte loop is the cheapest.
const char* FindRecordStart(const char* begin, const char* inside) {
  while (inside > begin && inside[-1] != '\n') --inside;
  return inside;
}

// Reads `size` bytes at `offset`, taking as many reads as the platform
// needs. Any shortfall means the file changed under the search; it is taken
// as the end of what can be searched.
bool ReadExactly(Platform& platform, FileHandle file, uint64_t offset,
                 char* buffer, uint64_t size) {
  while (size > 0) {
    uint32_t request =
        static_cast<uint32_t>(std::min<uint64_t>(size, uint64_t{1} << 30));
    int64_t got = platform.ReadFileAt(file, offset, buffer, request);
    if (got <= 0 || static_cast<uint64_t>(got) > request) return false;
    offset += static_cast<uint64_t>(got);
    buffer += got;
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

// A record that matched, where the search found it.
struct Match {
  std::string key;
  // The file offset of its first byte, which follows a line feed.
  uint64_t recordBegin = 0;
  // Its bytes up to the start of field 13, where the match was decided.
  uint64_t length = 0;
};

bool CanBeReadAgain(uint64_t matchLength) {
  return matchLength < kLongestCheckedMatch;  // with the line feed before it
}

// One search of one open index of `length` bytes.
//
// The file is read backwards into the back of a buffer of twice the largest
// read. Each read goes just before the carry: the head of a record whose
// start lies in bytes not yet read. Once a read brings a line feed,
// everything after it up to the end of the carry is whole records, which
// are searched in place; what lies before it becomes the next carry. A head
// that grows beyond the largest read is not carried: the search only
// remembers where that record ends, keeps reading back to its start and
// then reads the record again from the file, forward, in pieces.
class IndexSearch {
 public:
  // REQUIRES: `id` is as FindKeyByMessageIdInBlocks accepts it, and outlives
  // the search; `length` > 0.
  IndexSearch(Platform& platform, FileHandle file, uint64_t length,
              const char* id, size_t idLength, FolderIndexReadSizes sizes,
              IndexEnd* end)
      : platform(platform),
        file(file),
        length(length),
        id(id),
        idLength(idLength),
        firstRead(sizes.first),
        largestRead(static_cast<uint32_t>(
            std::min<uint64_t>(sizes.largest, length))),
        finder(id, idLength),
        buffer(new char[2 * size_t{largestRead}]),
        bufferEnd(buffer.get() + 2 * size_t{largestRead}),
        end(end) {}

  // Stores the match nearest the end in `*match` and returns true; false
  // when there is none, when the file fails, or when the match is too long
  // to be read again.
  bool Run(Match* match);
  // True when a read failed or came up short: the search did not cover
  // the file, whatever Run said.
  bool ReadFailed() const { return readFailed; }

 private:
  enum Step { kFound, kNotFound, kGoOn };

  Step SearchBlock(uint64_t offset, uint32_t size, Match* match);
  void KeepHead(uint64_t offset, const char* block, const char* headEnd);
  Step SearchWholeRecords(uint64_t offset, const char* block,
                          const char* begin, const char* end, Match* match);
  Step MatchRecordInFile(uint64_t begin, uint64_t end, Match* match);
  void NoteEnd(uint64_t offset, const char* block, uint32_t size);

  Platform& platform;
  const FileHandle file;
  const uint64_t length;
  const char* const id;
  const size_t idLength;
  const uint32_t firstRead;
  const uint32_t largestRead;  // never more than the file holds
  const IdWindowFinder finder;

  const std::unique_ptr<char[]> buffer;
  char* const bufferEnd;
  size_t carry = 0;  // bytes just before bufferEnd
  // While reading back to the start of a record too long to carry, where
  // that record ends; the carry is then empty.
  bool inLongRecord = false;
  uint64_t longRecordEnd = 0;
  // Told what the first read, the one at the end of the file, holds; may
  // be null.
  IndexEnd* const end;
  bool readFailed = false;
};

bool IndexSearch::Run(Match* match) {
  uint64_t readSize = firstRead;
  for (uint64_t position = length; position > 0;) {
    uint32_t size = static_cast<uint32_t>(std::min(readSize, position));
    position -= size;
    Step step = SearchBlock(position, size, match);
    if (step != kGoOn) return step == kFound;
    readSize = std::min<uint64_t>(2 * readSize, largestRead);
  }
  return false;
}

// Reads the block at `offset` and searches whatever it completes.
IndexSearch::Step IndexSearch::SearchBlock(uint64_t offset, uint32_t size,
                                           Match* match) {
  char* block = bufferEnd - carry - size;
  if (!ReadExactly(platform, file, offset, block, size)) {
    readFailed = true;
    return kNotFound;
  }
  if (offset + size == length) NoteEnd(offset, block, size);
  if (offset == 0 && block[0] != kIndexVersion) return kNotFound;

  // Records before `recordsEnd` may now be whole; the one ending there is.
  const char* recordsEnd = block + size + carry;
  if (inLongRecord) {
    const char* lineFeed = FindLastLineFeed(block, block + size);
    if (lineFeed == nullptr) return kGoOn;
    Step step = MatchRecordInFile(offset + (lineFeed - block) + 1,
                                  longRecordEnd, match);
    if (step != kGoOn) return step;
    inLongRecord = false;
    recordsEnd = lineFeed;
  }

  const char* headEnd = recordsEnd;
  const char* scanEnd = std::min<const char*>(recordsEnd, block + size);
  const void* lineFeed = std::memchr(block, '\n', scanEnd - block);
  if (lineFeed != nullptr) {
    headEnd = static_cast<const char*>(lineFeed);
    Step step =
        SearchWholeRecords(offset, block, headEnd + 1, recordsEnd, match);
    if (step != kGoOn) return step;
  }
  if (offset == 0) return kNotFound;  // the head is the header line
  KeepHead(offset, block, headEnd);
  return kGoOn;
}

// Keeps, from the read of the file's last `size` bytes, its tail and where
// its last record starts.
void IndexSearch::NoteEnd(uint64_t offset, const char* block, uint32_t size) {
  if (end == nullptr) return;
  size_t tail = std::min<size_t>(size, kIndexTailBytes);
  end->tail.assign(block + size - tail, tail);
  // Records are short: looking back from the end finds the line feed at
  // once, where a scan of the whole read would cost every lookup.
  const char* lastRecord = FindRecordStart(block, block + size);
  end->lastRecordBegin =
      lastRecord != block ? offset + static_cast<uint64_t>(lastRecord - block)
                          : 0;
}

// Makes [block, headEnd), the start of the file's offset `offset` on, the
// new carry, or gives it up as too long.
void IndexSearch::KeepHead(uint64_t offset, const char* block,
                           const char* headEnd) {
  size_t head = static_cast<size_t>(headEnd - block);
  if (head > largestRead) {
    inLongRecord = true;
    longRecordEnd = offset + head;
    carry = 0;
    return;
  }
  if (block != bufferEnd - head) std::memmove(bufferEnd - head, block, head);
  carry = head;
}

// Searches the whole records in [begin, end) from the last one back; the
// buffer holds the file from offset `offset` on at `block`. Only records
// holding the id as a whole field are read field by field; after one that
// fails, the search goes on before its start.
IndexSearch::Step IndexSearch::SearchWholeRecords(uint64_t offset,
                                                  const char* block,
                                                  const char* begin,
                                                  const char* end,
                                                  Match* match) {
  const char* windowsEnd = end;
  while (const char* window = finder.FindLast(begin, windowsEnd)) {
    const char* start = FindRecordStart(begin, window);
    RecordMatcher matcher(id, idLength);
    if (matcher.Feed(start, end - start) == RecordMatcher::kMatch) {
      if (!CanBeReadAgain(matcher.MatchLength())) return kNotFound;
      match->key.assign(start + matcher.KeyBegin(), start + matcher.KeyEnd());
      match->recordBegin = offset + static_cast<uint64_t>(start - block);
      match->length = matcher.MatchLength();
      return kFound;
    }
    if (start == begin) break;
    windowsEnd = start - 1;  // no window holds the line feed before it
  }
  return kGoOn;
}

// Decides the record [begin, end) of the file by reading it again from its
// start, in pieces of the largest read; reading stops as soon as the
// outcome is known, mostly within the first few fields. kGoOn when it does
// not match.
IndexSearch::Step IndexSearch::MatchRecordInFile(uint64_t begin, uint64_t end,
                                                 Match* match) {
  // The carry is empty, so the whole buffer is free.
  char* piece = buffer.get();
  RecordMatcher matcher(id, idLength);
  for (uint64_t at = begin; at < end;) {
    uint32_t size =
        static_cast<uint32_t>(std::min<uint64_t>(largestRead, end - at));
    if (!ReadExactly(platform, file, at, piece, size)) {
      readFailed = true;
      return kNotFound;
    }
    RecordMatcher::Outcome outcome = matcher.Feed(piece, size);
    if (outcome == RecordMatcher::kNoMatch) return kGoOn;
    if (outcome == RecordMatcher::kMatch) {
      if (!CanBeReadAgain(matcher.MatchLength())) return kNotFound;
      // Shorter than the match, so it fits a size_t.
      size_t keyLength =
          static_cast<size_t>(matcher.KeyEnd() - matcher.KeyBegin());
      std::string key(keyLength, '\0');
      if (!ReadExactly(platform, file, begin + matcher.KeyBegin(), &key[0],
                       keyLength)) {
        readFailed = true;
        return kNotFound;
      }
      match->key.swap(key);
      match->recordBegin = begin;
      match->length = matcher.MatchLength();
      return kFound;
    }
    at += size;
  }
  return kGoOn;
}

// Searches the index as it is now. False when it holds no match, or is no
// index of the known version.
bool FindMatch(Platform& platform, FileHandle file, const char* id,
               size_t idLength, FolderIndexReadSizes sizes, Match* match,
               IndexEnd* end) {
  // Whatever the host appends after this point is not searched.
  uint64_t length = 0;
  if (!platform.GetFileLength(file, &length)) return false;
  if (end != nullptr) *end = IndexEnd{length, 0, std::string()};
  if (length == 0) return false;
  // The version comes first, so that a file of another kind is not read
  // through; but where the first read takes in the whole file, it tells
  // the version as well, without a read of its own.
  char version = '\0';
  if (length > sizes.first) {
    if (platform.ReadFileAt(file, 0, &version, 1) != 1) {
      if (end != nullptr) *end = IndexEnd();
      return false;
    }
    if (version != kIndexVersion) return false;
  }
  IndexSearch search(platform, file, length, id, idLength, sizes, end);
  if (search.Run(match)) return true;
  // What was not read may hold the id: a later look must search it all.
  if (search.ReadFailed() && end != nullptr) *end = IndexEnd();
  return false;
}

// Reads `match` again, in one read from the line feed before it, and tells
// whether the file still holds it there: the line feed, then a record with
// the same key whose field 6 is the id. A match that the search put
// together from two versions of a file being rewritten fails this.
bool StillHolds(Platform& platform, FileHandle file, const char* id,
                size_t idLength, const Match& match) {
  // CanBeReadAgain let the search report it, so this fits a size_t.
  size_t size = static_cast<size_t>(match.length) + 1;
  std::unique_ptr<char[]> bytes(new char[size]);
  if (!ReadExactly(platform, file, match.recordBegin - 1, bytes.get(), size) ||
      bytes[0] != '\n') {
    return false;
  }
  const char* record = bytes.get() + 1;
  RecordMatcher matcher(id, idLength);
  if (matcher.Feed(record, size - 1) != RecordMatcher::kMatch) return false;
  return match.key.size() == matcher.KeyEnd() - matcher.KeyBegin() &&
         std::memcmp(match.key.data(), record + matcher.KeyBegin(),
                     match.key.size()) == 0;
}

bool FindKey(const char* indexPath, const char* messageId,
             FolderIndexReadSizes sizes, std::string* key, IndexEnd* end);

}  // namespace

bool FindKeyByMessageId(const char* indexPath, const char* messageId,
                        std::string* key) {
  return FindKeyByMessageIdInBlocks(indexPath, messageId, kFolderIndexReadSizes,
                                    key);
}

bool FindKeyByMessageIdInBlocks(const char* indexPath, const char* messageId,
                                FolderIndexReadSizes sizes, std::string* key) {
  return FindKey(indexPath, messageId, sizes, key, nullptr);
}

bool FindKeyByMessageIdSeeingEnd(const char* indexPath, const char* messageId,
                                 std::string* key, IndexEnd* end) {
  return FindKey(indexPath, messageId, kFolderIndexReadSizes, key, end);
}

bool IndexRecordStillMatches(FileHandle file, const char* messageId,
                             uint64_t recordBegin, uint64_t matchLength,
                             const std::string& key) {
  Match match;
  match.key = key;
  match.recordBegin = recordBegin;
  match.length = matchLength;
  try {
    return StillHolds(Platform::Current(), file, messageId,
                      std::strlen(messageId), match);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

bool FindKey(const char* indexPath, const char* messageId,
             FolderIndexReadSizes sizes, std::string* key, IndexEnd* end) {
  assert(sizes.first >= 1 && sizes.first <= sizes.largest &&
         sizes.largest <= (uint32_t{1} << 30));
  if (messageId == nullptr) return false;
  size_t idLength = std::strlen(messageId);
  // No field holds a line feed or a separator, so such an id can match
  // nothing; leaving them out also lets the matching code assume it.
  if (idLength == 0 || std::memchr(messageId, '\n', idLength) != nullptr ||
      std::memchr(messageId, kIndexFieldSeparator, idLength) != nullptr) {
    return false;
  }

  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForReading(indexPath);
  if (file == nullptr) return false;
  OpenFile closer(platform, file);
  try {
    // A match that does not hold when read again came from a file being
    // rewritten; a second search sees it as it is by then. Two failures in
    // a row mean the host is busy with it, and the lookup leaves it alone.
    for (int search = 0; search < 2; ++search) {
      Match match;
      if (!FindMatch(platform, file, messageId, idLength, sizes, &match,
                     end)) {
        return false;
      }
      if (StillHolds(platform, file, messageId, idLength, match)) {
        key->swap(match.key);
        return true;
      }
      // The id may well stand in the file: a later look must search all of
      // it, not only what follows this end.
      if (end != nullptr) *end = IndexEnd();
    }
    return false;
  } catch (const std::bad_alloc&) {
    // The host must never see an exception; running out of memory ends the
    // lookup like any other failure to read the index.
    return false;
  }
}

}  // namespace

}  // namespace corvane
