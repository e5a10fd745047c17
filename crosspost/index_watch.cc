#include "crosspost/index_watch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "crosspost/folder_index.h"
#include "crosspost/index_scan.h"
#include "platform/platform.h"

namespace corvane {

namespace {

constexpr char kIndexVersion = '2';
// A header line is read whole up to this; a longer one leaves appends
// untold, and the index is then searched whole when it grows.
constexpr uint32_t kHeaderReadSize = 4096;
// The old last record is read again whole for the append check, up to this.
constexpr uint64_t kLongestCheckedRegion = 1024 * 1024;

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

enum class Region { kSame, kChanged, kUnreadable };

// Whether [begin, end) of the file still hashes to `hash`.
Region CheckRegion(FileHandle file, uint64_t begin, uint64_t end,
                   uint64_t hash) {
  if (end < begin || end - begin > kLongestCheckedRegion) {
    return Region::kChanged;
  }
  uint32_t size = static_cast<uint32_t>(end - begin);
  std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
  if (!ReadIndexBytes(file, begin, bytes.get(), size))
    return Region::kUnreadable;
  return HashRegion(bytes.get(), size) == hash ? Region::kSame
                                               : Region::kChanged;
}

// Reads the header line and the last record of the file's first `length`
// bytes into `*state`; false when a read fails. Where either is too long
// to be read here, `headerLength` stays 0: appends cannot be told.
bool ReadEdges(FileHandle file, uint64_t length, IndexState* state) {
  uint32_t headSize =
      static_cast<uint32_t>(std::min<uint64_t>(length, kHeaderReadSize));
  char head[kHeaderReadSize];
  if (!ReadIndexBytes(file, 0, head, headSize)) return false;
  state->holdsRecords = headSize > 0 && head[0] == kIndexVersion;
  const void* headerEnd = std::memchr(head, '\n', headSize);
  if (!state->holdsRecords || headerEnd == nullptr) return true;
  uint64_t headerLength =
      static_cast<uint64_t>(static_cast<const char*>(headerEnd) - head) + 1;

  uint64_t tailBegin = length > kEndShapeBytes ? length - kEndShapeBytes : 0;
  uint32_t tailSize = static_cast<uint32_t>(length - tailBegin);
  std::unique_ptr<char[]> tail(new char[tailSize]);
  if (!ReadIndexBytes(file, tailBegin, tail.get(), tailSize)) return false;
  if (!FindEndShape(tail.get(), tailSize, tailBegin, &state->resumeAt,
                    &state->checkBegin)) {
    return true;
  }
  state->checkHash =
      HashRegion(tail.get() + (state->checkBegin - tailBegin),
                 static_cast<size_t>(length - state->checkBegin));
  state->headerLength = headerLength;
  state->headerHash = HashRegion(head, static_cast<size_t>(headerLength));
  return true;
}

// Whether the grown index still holds its old header line and old last
// record where they stood.
Region CheckAppended(FileHandle file, const IndexState& state) {
  if (state.headerLength == 0 || state.headerLength > state.length) {
    return Region::kChanged;
  }
  Region header = CheckRegion(file, 0, state.headerLength, state.headerHash);
  if (header != Region::kSame) return header;
  return CheckRegion(file, state.checkBegin, state.length, state.checkHash);
}

}  // namespace

bool DueForWholeSearch(const IndexWatch& watch) {
  return watch.index.changedSinceWholeSearch &&
         watch.index.minutesSinceWholeSearch >= kWholeSearchIntervalMinutes;
}

void LookAgain(const std::string& watchKey, IndexWatch* watch, LookDepth depth,
               std::vector<ArrivedCopy>* arrived, std::vector<char>* buffer) {
  Platform& platform = Platform::Current();
  IndexState& state = watch->index;
  const int64_t takenAt = platform.CurrentTime();
  int64_t modified = 0;
  uint64_t statLength = 0;
  const char* path = watch->indexPath.c_str();
  if (!platform.QueryFileStatus(path, &modified, &statLength)) {
    // Missing, or no regular file: whatever comes there is searched whole.
    state.valid = false;
    return;
  }
  bool whole = depth == LookDepth::kWhole || !state.valid;
  if (!whole && IsTrusted(state) && modified == state.modified &&
      statLength == state.length) {
    return;
  }

  OpenIndex index(path);
  FileHandle file = index.Handle();
  uint64_t length = 0;
  if (file == nullptr || !platform.GetFileLength(file, &length)) {
    state.valid = false;
    return;
  }
  // The same length with another time, or a time that could not be
  // trusted, or a shorter file: written anew in place.
  if (!whole && length <= state.length) whole = true;
  if (!whole) {
    Region appended = CheckAppended(file, state);
    if (appended == Region::kUnreadable) {
      state.valid = false;
      return;
    }
    whole = appended == Region::kChanged;
  }

  std::vector<std::string> ids;
  ids.reserve(watch->copies.size());
  for (const auto& copy : watch->copies) ids.push_back(copy.first);
  WantedIds wanted(std::move(ids));
  std::vector<ScannedMatch> matches;
  ScanShape shape;
  if (!ScanIndexForward(file, whole ? 0 : state.resumeAt, length, wanted,
                        &matches, &shape, buffer)) {
    state.valid = false;
    return;
  }

  bool allHeld = true;
  for (size_t i = 0; i < matches.size(); ++i) {
    const ScannedMatch& match = matches[i];
    if (!match.found || !match.usable) continue;
    const std::string& idKey = wanted.Ids()[i];
    const LateCopy& copy = watch->copies.find(idKey)->second;
    if (!IndexRecordStillMatches(file, copy.messageId.c_str(),
                                 match.recordBegin, match.matchLength,
                                 match.key)) {
      allHeld = false;
      continue;
    }
    arrived->push_back(ArrivedCopy{watchKey, idKey, match.key});
  }

  IndexState next = state;
  if (whole) {
    next.holdsRecords = shape.holdsRecords;
    next.headerLength = shape.headerLength;
    next.headerHash = shape.headerHash;
    next.minutesSinceWholeSearch = 0;
    next.changedSinceWholeSearch = false;
  } else {
    next.changedSinceWholeSearch = true;
  }
  next.resumeAt = shape.resumeAt;
  next.checkBegin = shape.checkBegin;
  next.checkHash = shape.checkHash;
  // An old last record not read here leaves the next append untold.
  if (!shape.checkKnown) next.headerLength = 0;
  next.length = length;
  next.takenAt = takenAt;
  // Taken after every read: a write during the look shows as a time not
  // older than its start.
  if (!platform.QueryFileStatus(path, &next.modified, nullptr)) {
    allHeld = false;
  }
  // A match that did not hold: the host is rewriting the index, and it is
  // searched whole next time.
  next.valid = allHeld;
  state = next;
}

IndexState CaptureIndexState(const std::string& indexPath, uint64_t length,
                             int64_t takenAt) {
  IndexState state;
  if (length == 0) return state;
  Platform& platform = Platform::Current();
  OpenIndex index(indexPath.c_str());
  if (index.Handle() == nullptr) return state;
  try {
    if (!ReadEdges(index.Handle(), length, &state)) return IndexState();
  } catch (const std::bad_alloc&) {
    return IndexState();
  }
  if (!platform.QueryFileStatus(indexPath.c_str(), &state.modified, nullptr)) {
    return IndexState();
  }
  state.length = length;
  state.takenAt = takenAt;
  state.valid = true;
  return state;
}

}  // namespace corvane
