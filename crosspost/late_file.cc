#include "crosspost/late_file.h"

#include <cstring>

#include "crosspost/id_text.h"
#include "platform/platform.h"

namespace corvane {

namespace {

constexpr char kFormatLine[] = "Corvane late copies 1\n";
constexpr size_t kFormatLineLength = sizeof kFormatLine - 1;
constexpr char kEndWord[] = "end ";
constexpr size_t kEndWordLength = sizeof kEndWord - 1;
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// A copy line's fields before the article mail ids: the folder id, the
// Message-Id, remembered-at, minutes waited and the 12 of the index state.
constexpr size_t kFixedFields = 16;
constexpr size_t kMostFields = kFixedFields + kLateFileMostArticles;

// The longest line a copy can make: every text byte written as %XX, every
// number at its longest, a tab between fields and the line feed.
constexpr size_t kLongestSignedNumber = 20;    // -9223372036854775808
constexpr size_t kLongestUnsignedNumber = 20;  // 18446744073709551615
constexpr size_t kLongestMinuteCount = 10;     // 4294967295
constexpr size_t kLongestCopyLine =
    3 * (kLongestPath + kLateFileLongestMessageId +
         kLateFileMostArticles * kLongestPath) +
    3 * kLongestSignedNumber + 6 * kLongestUnsignedNumber +
    2 * kLongestMinuteCount + 3 + (kMostFields - 1) + 1;
// A longer line is damaged; the bound is rounded up, as only the checks of
// each field tell exactly what a copy can hold.
constexpr size_t kLongestLine = 16 * 1024;
static_assert(kLongestCopyLine <= kLongestLine, "a copy must fit a line");

// "end 1024 01234567\n"
constexpr size_t kLongestEndLine = kEndWordLength + 4 + 1 + 8 + 1;

size_t EndLineLength(size_t count) {
  size_t digits = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : 4;
  return kLongestEndLine - 4 + digits;
}

// The data folder's names must fit the host's path buffers; the temporary
// and the set-aside names are the longest.
static_assert(sizeof kLateFileTempName == sizeof kBadLateFileName &&
                  sizeof kLateFileTempName > sizeof kLateFileName,
              "the neighbours' names are the longest");

bool NamesFit(const std::string& dataFolder) {
  return dataFolder.size() + sizeof kBadLateFileName - 1 <= kLongestPath;
}

// --- The checksum ---

// Eight tables, so that the checksum takes eight bytes a step: entry b of
// table t is the checksum's change for byte b followed by t zero bytes.
struct ChecksumTables {
  uint32_t entries[8][256];
  constexpr ChecksumTables() : entries() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t value = byte;
      for (int bit = 0; bit < 8; ++bit) {
        value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      }
      entries[0][byte] = value;
    }
    for (int table = 1; table < 8; ++table) {
      for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t previous = entries[table - 1][byte];
        entries[table][byte] = (previous >> 8) ^ entries[0][previous & 0xFF];
      }
    }
  }
};
constexpr ChecksumTables kChecksumTables;

// --- Texts ---

// Bytes that a reader could take for a field or line end, or that Notepad
// would not show, and the escape's own mark.
bool NeedsEscape(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || byte == '%';
}

// True when the last character of `text` is a single-byte '\\': on code
// page 932 a double-byte character may end in the byte 0x5C.
bool EndsInSeparator(const std::string& text) {
  Platform& platform = Platform::Current();
  bool lastIsSeparator = false;
  for (size_t at = 0; at < text.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    lastIsSeparator = byte == '\\';
    if (platform.IsLeadByte(byte)) ++at;
  }
  return lastIsSeparator;
}

bool IsPathText(const std::string& text) {
  return !text.empty() && text.size() <= kLongestPath &&
         text.find('\0') == std::string::npos;
}

// --- Writing a copy line ---

// Appends `text` in runs of the bytes that stand as they are.
void AppendText(const std::string& text, std::string* out) {
  size_t run = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (!NeedsEscape(byte)) continue;
    const char escape[3] = {'%', kUpperHex[byte >> 4], kUpperHex[byte & 0xF]};
    out->append(text, run, at - run).append(escape, 3);
    run = at + 1;
  }
  out->append(text, run, std::string::npos);
}

void AppendUnsigned(uint64_t value, std::string* out) {
  char digits[kLongestUnsignedNumber];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out->append(first, digits + sizeof digits);
}

void AppendSigned(int64_t value, std::string* out) {
  if (value < 0) {
    out->push_back('-');
    // Unsigned negation, so that the smallest value has its magnitude too.
    AppendUnsigned(0 - static_cast<uint64_t>(value), out);
  } else {
    AppendUnsigned(static_cast<uint64_t>(value), out);
  }
}

void AppendCopyLine(const SavedLateCopy& copy, std::string* out) {
  const SavedIndexState& index = copy.index;
  AppendText(copy.folderId, out);
  out->push_back('\t');
  AppendText(copy.messageId, out);
  out->push_back('\t');
  AppendSigned(copy.rememberedAt, out);
  out->push_back('\t');
  AppendUnsigned(copy.minutesWaited, out);
  for (uint64_t number :
       {uint64_t{index.valid}, uint64_t{index.holdsRecords}, index.length}) {
    out->push_back('\t');
    AppendUnsigned(number, out);
  }
  for (int64_t time : {index.modified, index.takenAt}) {
    out->push_back('\t');
    AppendSigned(time, out);
  }
  for (uint64_t number :
       {index.resumeAt, index.checkBegin, index.checkHash, index.headerLength,
        index.headerHash, uint64_t{index.minutesSinceWholeSearch},
        uint64_t{index.changedSinceWholeSearch}}) {
    out->push_back('\t');
    AppendUnsigned(number, out);
  }
  for (const std::string& mailId : copy.articleMailIds) {
    out->push_back('\t');
    AppendText(mailId, out);
  }
  out->push_back('\n');
}

// --- Reading a copy line ---

// One field of a line, without its tab.
struct Field {
  const char* begin;
  size_t size;
};

// The value of the hex digit `c` as `digits` spells them, or -1.
int HexValue(char c, const char* digits) {
  for (int value = 0; value < 16; ++value) {
    if (digits[value] == c) return value;
  }
  return -1;
}

// Decodes a text field into `*text`, at most `longest` bytes. False for a
// raw control byte or DEL, a bad escape, an escape of a byte that needs
// none, or a longer text.
bool ParseText(const Field& field, size_t longest, std::string* text) {
  text->clear();
  size_t run = 0;
  for (size_t at = 0; at < field.size; ++at) {
    unsigned char byte = static_cast<unsigned char>(field.begin[at]);
    if (!NeedsEscape(byte)) continue;
    if (byte != '%' || field.size - at < 3) return false;
    int high = HexValue(field.begin[at + 1], kUpperHex);
    int low = HexValue(field.begin[at + 2], kUpperHex);
    if (high < 0 || low < 0 ||
        !NeedsEscape(static_cast<unsigned char>(high * 16 + low))) {
      return false;
    }
    text->append(field.begin + run, at - run);
    text->push_back(static_cast<char>(high * 16 + low));
    at += 2;
    run = at + 1;
    if (text->size() > longest) return false;
  }
  text->append(field.begin + run, field.size - run);
  return text->size() <= longest;
}

// Decimal digits only, without a leading zero, at most `largest`.
bool ParseUnsigned(const Field& field, uint64_t largest, uint64_t* value) {
  if (field.size == 0 || (field.size > 1 && field.begin[0] == '0')) {
    return false;
  }
  uint64_t parsed = 0;
  for (size_t at = 0; at < field.size; ++at) {
    char c = field.begin[at];
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (digit > largest || parsed > (largest - digit) / 10) return false;
    parsed = parsed * 10 + digit;
  }
  *value = parsed;
  return true;
}

// As ParseUnsigned, with '-' before a negative value (never before 0).
bool ParseSigned(const Field& field, int64_t* value) {
  constexpr uint64_t kLargest = 9223372036854775807u;
  uint64_t magnitude = 0;
  if (field.size > 0 && field.begin[0] == '-') {
    Field digits{field.begin + 1, field.size - 1};
    if (!ParseUnsigned(digits, kLargest + 1, &magnitude) || magnitude == 0) {
      return false;
    }
    // Unsigned negation, then a conversion that keeps the bits: the
    // smallest value has no positive counterpart.
    uint64_t bits = 0 - magnitude;
    std::memcpy(value, &bits, sizeof bits);
    return true;
  }
  if (!ParseUnsigned(field, kLargest, &magnitude)) return false;
  *value = static_cast<int64_t>(magnitude);
  return true;
}

bool ParseFlag(const Field& field, bool* flag) {
  uint64_t value = 0;
  if (!ParseUnsigned(field, 1, &value)) return false;
  *flag = value == 1;
  return true;
}

bool ParseMinutes(const Field& field, uint32_t* minutes) {
  uint64_t value = 0;
  if (!ParseUnsigned(field, UINT32_MAX, &value)) return false;
  *minutes = static_cast<uint32_t>(value);
  return true;
}

bool ParseIndexState(const Field* fields, SavedIndexState* index) {
  return ParseFlag(fields[0], &index->valid) &&
         ParseFlag(fields[1], &index->holdsRecords) &&
         ParseUnsigned(fields[2], UINT64_MAX, &index->length) &&
         ParseSigned(fields[3], &index->modified) &&
         ParseSigned(fields[4], &index->takenAt) &&
         ParseUnsigned(fields[5], UINT64_MAX, &index->resumeAt) &&
         ParseUnsigned(fields[6], UINT64_MAX, &index->checkBegin) &&
         ParseUnsigned(fields[7], UINT64_MAX, &index->checkHash) &&
         ParseUnsigned(fields[8], UINT64_MAX, &index->headerLength) &&
         ParseUnsigned(fields[9], UINT64_MAX, &index->headerHash) &&
         ParseMinutes(fields[10], &index->minutesSinceWholeSearch) &&
         ParseFlag(fields[11], &index->changedSinceWholeSearch);
}

// Cuts the line [begin, end), its line feed left off, at its tabs into
// `fields`. False when it has fewer fields than a copy needs or more than
// it can hold.
bool SplitLine(const char* begin, const char* end, Field* fields,
               size_t* count) {
  *count = 0;
  const char* fieldBegin = begin;
  for (const char* at = begin;; ++at) {
    if (at != end && *at != '\t') continue;
    if (*count == kMostFields) return false;
    fields[(*count)++] =
        Field{fieldBegin, static_cast<size_t>(at - fieldBegin)};
    if (at == end) break;
    fieldBegin = at + 1;
  }
  return *count > kFixedFields;
}

bool ParseCopyLine(const char* begin, const char* end, SavedLateCopy* copy) {
  Field fields[kMostFields];
  size_t count = 0;
  if (!SplitLine(begin, end, fields, &count) ||
      !ParseText(fields[0], kLongestPath, &copy->folderId) ||
      !ParseText(fields[1], kLateFileLongestMessageId, &copy->messageId) ||
      !ParseSigned(fields[2], &copy->rememberedAt) ||
      !ParseMinutes(fields[3], &copy->minutesWaited) ||
      !ParseIndexState(fields + 4, &copy->index)) {
    return false;
  }
  copy->articleMailIds.resize(count - kFixedFields);
  for (size_t i = kFixedFields; i < count; ++i) {
    if (!ParseText(fields[i], kLongestPath,
                   &copy->articleMailIds[i - kFixedFields])) {
      return false;
    }
  }
  return CanSaveLateCopy(*copy);
}

// Parses "end <count> <checksum>\n" from `begin` to the file's end.
bool ParseEndLine(const char* begin, const char* end, uint64_t* count,
                  uint32_t* checksum) {
  size_t size = static_cast<size_t>(end - begin);
  if (size > kLongestEndLine || size < kEndWordLength ||
      std::memcmp(begin, kEndWord, kEndWordLength) != 0) {
    return false;
  }
  const char* countBegin = begin + kEndWordLength;
  const void* space =
      std::memchr(countBegin, ' ', static_cast<size_t>(end - countBegin));
  if (space == nullptr) return false;
  const char* hex = static_cast<const char*>(space) + 1;
  Field countField{countBegin, static_cast<size_t>(hex - 1 - countBegin)};
  if (!ParseUnsigned(countField, kLateFileMostCopies, count) ||
      end - hex != 9 || end[-1] != '\n') {
    return false;
  }
  uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    int digit = HexValue(hex[i], kLowerHex);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *checksum = value;
  return true;
}

// DecodeLateFile's work, into `*copies`, which may hold a part on failure.
bool ParseFile(const std::string& bytes, std::vector<SavedLateCopy>* copies) {
  if (bytes.size() > kLateFileReadLimit || bytes.size() <= kFormatLineLength ||
      bytes.compare(0, kFormatLineLength, kFormatLine) != 0 ||
      bytes.back() != '\n') {
    return false;
  }
  // The last line starts after the line feed before the file's last byte;
  // the format line's own line feed is the earliest there can be.
  size_t endLine = bytes.rfind('\n', bytes.size() - 2) + 1;
  uint64_t count = 0;
  uint32_t checksum = 0;
  const char* data = bytes.data();
  if (!ParseEndLine(data + endLine, data + bytes.size(), &count, &checksum) ||
      LateFileChecksum(data, endLine) != checksum) {
    return false;
  }
  copies->reserve(static_cast<size_t>(count));
  for (size_t at = kFormatLineLength; at < endLine;) {
    size_t lineFeed = bytes.find('\n', at);
    if (lineFeed - at + 1 > kLongestLine || copies->size() == count) {
      return false;
    }
    copies->emplace_back();
    if (!ParseCopyLine(data + at, data + lineFeed, &copies->back())) {
      return false;
    }
    at = lineFeed + 1;
  }
  return copies->size() == count;
}

// --- The file ---

// Where `*bytes` gets at most kLateFileReadLimit + 1 bytes of `file`.
bool ReadAtMostLimit(FileHandle file, std::string* bytes) {
  Platform& platform = Platform::Current();
  uint64_t length = 0;
  if (!platform.GetFileLength(file, &length)) return false;
  // A longer file is damaged however it ends: one byte over tells it.
  size_t wanted = static_cast<size_t>(
      (length < kLateFileReadLimit ? length : kLateFileReadLimit) + 1);
  bytes->resize(wanted);
  size_t got = 0;
  while (got < wanted) {
    int64_t read = platform.ReadFileAt(file, got, &(*bytes)[got],
                                       static_cast<uint32_t>(wanted - got));
    if (read < 0) return false;
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  bytes->resize(got);
  return true;
}

// Writes `bytes` to `path` and closes it. False when any step failed.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForWriting(path.c_str());
  if (file == nullptr) return false;
  bool written = platform.WriteToFile(file, bytes.data(),
                                      static_cast<uint32_t>(bytes.size())) &&
                 platform.FlushFile(file);
  bool closed = platform.CloseWrittenFile(file);
  return written && closed;
}

}  // namespace

uint32_t LateFileChecksum(const char* bytes, size_t size) {
  const auto& table = kChecksumTables.entries;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes);
  uint32_t value = 0xFFFFFFFFu;
  for (; size >= 8; size -= 8, at += 8) {
    uint32_t low = value ^ (uint32_t{at[0]} | uint32_t{at[1]} << 8 |
                            uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24);
    value = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^
            table[5][(low >> 16) & 0xFF] ^ table[4][low >> 24] ^
            table[3][at[4]] ^ table[2][at[5]] ^ table[1][at[6]] ^
            table[0][at[7]];
  }
  for (; size > 0; --size, ++at) {
    value = table[0][(value ^ *at) & 0xFF] ^ (value >> 8);
  }
  return value ^ 0xFFFFFFFFu;
}

bool CanSaveLateCopy(const SavedLateCopy& copy) {
  if (!IsPathText(copy.folderId) || !EndsInSeparator(copy.folderId) ||
      copy.messageId.empty() ||
      copy.messageId.size() > kLateFileLongestMessageId ||
      copy.messageId.find_first_of(std::string("\0\n\x01", 3)) !=
          std::string::npos ||
      copy.articleMailIds.empty() ||
      copy.articleMailIds.size() > kLateFileMostArticles) {
    return false;
  }
  for (const std::string& mailId : copy.articleMailIds) {
    if (!IsPathText(mailId) || mailId.find('?') == std::string::npos) {
      return false;
    }
  }
  return true;
}

std::string EncodeLateFile(const std::vector<SavedLateCopy>& copies) {
  // The newest copies that can be saved, as many as a file may hold.
  std::vector<const SavedLateCopy*> saved;
  size_t textBytes = 0;
  for (auto copy = copies.rbegin();
       copy != copies.rend() && saved.size() < kLateFileMostCopies; ++copy) {
    if (!CanSaveLateCopy(*copy)) continue;
    saved.push_back(&*copy);
    textBytes += copy->folderId.size() + copy->messageId.size();
    for (const std::string& mailId : copy->articleMailIds) {
      textBytes += mailId.size() + 1;
    }
  }
  std::string bytes = kFormatLine;
  bytes.reserve(kFormatLineLength + textBytes + saved.size() * 200 +
                kLongestEndLine);
  std::vector<size_t> lineStarts;
  lineStarts.reserve(saved.size());
  for (auto copy = saved.rbegin(); copy != saved.rend(); ++copy) {
    lineStarts.push_back(bytes.size());
    AppendCopyLine(**copy, &bytes);
  }
  // Then the oldest go until the file fits. The end line is counted at its
  // exact length, so that every file the decoder takes, encoded again,
  // keeps all its copies.
  size_t dropped = 0;
  while (dropped < lineStarts.size() &&
         bytes.size() - (lineStarts[dropped] - kFormatLineLength) +
                 EndLineLength(lineStarts.size() - dropped) >
             kLateFileReadLimit) {
    ++dropped;
  }
  if (dropped > 0) {
    size_t cut =
        dropped < lineStarts.size() ? lineStarts[dropped] : bytes.size();
    bytes.erase(kFormatLineLength, cut - kFormatLineLength);
  }
  uint32_t checksum = LateFileChecksum(bytes.data(), bytes.size());
  bytes += kEndWord;
  AppendUnsigned(lineStarts.size() - dropped, &bytes);
  bytes.push_back(' ');
  for (int shift = 28; shift >= 0; shift -= 4) {
    bytes.push_back(kLowerHex[(checksum >> shift) & 0xF]);
  }
  bytes.push_back('\n');
  return bytes;
}

bool DecodeLateFile(const std::string& bytes,
                    std::vector<SavedLateCopy>* copies) {
  copies->clear();
  if (ParseFile(bytes, copies)) return true;
  copies->clear();
  return false;
}

LateFileRead ReadLateFile(const std::string& dataFolder,
                          std::vector<SavedLateCopy>* copies) {
  copies->clear();
  if (!NamesFit(dataFolder)) return LateFileRead::kAbsent;
  Platform& platform = Platform::Current();
  std::string path = dataFolder + kLateFileName;
  FileHandle file = platform.OpenFileForReading(path.c_str());
  if (file == nullptr) {
    if (!platform.PathExists(path.c_str())) return LateFileRead::kAbsent;
    return platform.QueryFileStatus(path.c_str(), nullptr, nullptr)
               ? LateFileRead::kUnreadable
               : LateFileRead::kNotAFile;
  }
  std::string bytes;
  bool read = ReadAtMostLimit(file, &bytes);
  platform.CloseFile(file);
  if (!read) return LateFileRead::kUnreadable;
  if (DecodeLateFile(bytes, copies)) return LateFileRead::kRead;
  platform.PutFileInPlace(path.c_str(),
                          (dataFolder + kBadLateFileName).c_str());
  return LateFileRead::kDamaged;
}

bool WriteLateFile(const std::string& dataFolder,
                   const std::vector<SavedLateCopy>& copies) {
  if (!NamesFit(dataFolder)) return false;
  Platform& platform = Platform::Current();
  std::string path = dataFolder + kLateFileName;
  bool exists = platform.PathExists(path.c_str());
  if (exists && !platform.QueryFileStatus(path.c_str(), nullptr, nullptr)) {
    return false;
  }
  if (copies.empty()) return !exists || platform.RemoveFile(path.c_str());
  std::string temporary = dataFolder + kLateFileTempName;
  if (WriteWhole(temporary, EncodeLateFile(copies)) &&
      platform.PutFileInPlace(temporary.c_str(), path.c_str())) {
    return true;
  }
  platform.RemoveFile(temporary.c_str());
  return false;
}

}  // namespace corvane
