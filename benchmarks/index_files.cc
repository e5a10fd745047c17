/*
 * Builds index files of text records and gives the benchmarks ways to search them and to read
 * them. WriteIndexFile writes the header line "2 index" and then one RecordOf line per record.
 * Field 6 of each record is its MessageIdOf, and field 7 is the previous record's.
 * FindStraightforwardly gets the whole file through ReadWhole and walks the records from the end.
 * The three Scan functions only read bytes and run memchr for a NUL, whose result is returned so
 * the read cannot be dropped. Each call opens, reads and closes the file itself, and any failure
 * to open or read aborts the program.
 */
#include "benchmarks/index_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crosspost/id_text.h"
#include "parse/text_split.h"
#include "platform/platform.h"

namespace corvane {
namespace bench {

namespace {

// The whole file in one buffer of length + 1 with a NUL after the last
// byte, the way an in-memory search reads it.
std::unique_ptr<char[]> ReadWhole(const char* path, uint64_t* length) {
  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForReading(path);
  if (file == nullptr || !platform.GetFileLength(file, length)) std::abort();
  std::unique_ptr<char[]> text(new char[*length + 1]);
  if (platform.ReadFileAt(file, 0, text.get(),
                          static_cast<uint32_t>(*length)) !=
      static_cast<int64_t>(*length)) {
    std::abort();
  }
  platform.CloseFile(file);
  // The NUL lets strlen in FindStraightforwardly find the end without the length.
  text[*length] = '\0';
  return text;
}

}  // namespace

bool FindStraightforwardly(const char* path, const char* id, std::string* key) {
  uint64_t length = 0;
  std::unique_ptr<char[]> text = ReadWhole(path, &length);
  // An empty file also returns here, since its byte 0 is the added NUL.
  if (text[0] != '2') return false;
  // strlen stops at the first NUL, so a NUL inside the file would end the search there.
  char* end = text.get() + std::strlen(text.get());
  for (;;) {
    char* lineFeed = end;
    while (lineFeed > text.get() && lineFeed[-1] != '\n') --lineFeed;
    // Only the header line has no line feed before it. Reaching the start therefore means every
    // record was tried. For "2 index\nA\nB\n" the passes try the empty text after the last line
    // feed, then B, then A, then return false.
    if (lineFeed == text.get()) return false;
    --lineFeed;
    *lineFeed = '\0';
    char* fields[16];
    // Records from RecordOf have 16 fields, which fit the array. Field 6 is the Message-Id,
    // compared case-insensitively, and field 1 is the key.
    if (SplitFields(lineFeed + 1, '\x01', fields, 16) >= 14 &&
        EqualIgnoringAsciiCase(fields[6], id)) {
      *key = fields[1];
      return true;
    }
    end = lineFeed;
  }
}

bool ReadWholeAndScan(const char* path, std::vector<char>* buffer) {
  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForReading(path);
  uint64_t length = 0;
  if (file == nullptr || !platform.GetFileLength(file, &length)) std::abort();
  buffer->resize(static_cast<size_t>(length));
  if (platform.ReadFileAt(file, 0, buffer->data(),
                          static_cast<uint32_t>(length)) !=
      static_cast<int64_t>(length)) {
    std::abort();
  }
  platform.CloseFile(file);
  // Files written here hold no NUL, so the pass covers every byte.
  return std::memchr(buffer->data(), '\0', buffer->size()) != nullptr;
}

bool ReadBackwardsAndScan(const char* path, FolderIndexReadSizes sizes) {
  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForReading(path);
  uint64_t length = 0;
  if (file == nullptr || !platform.GetFileLength(file, &length)) std::abort();
  // The block holds sizes.largest bytes, so sizes.first must not exceed it.
  std::unique_ptr<char[]> block(new char[sizes.largest]);
  const void* found = nullptr;
  uint64_t readSize = sizes.first;
  for (uint64_t position = length; position > 0 && found == nullptr;) {
    // The read size doubles up to sizes.largest, and the last read takes only what is left. With
    // first 4 KiB and largest 64 KiB, a 100 KiB file is read as 4, 8, 16, 32 and 40 KiB. An empty
    // file is not read at all and returns false.
    uint32_t size = static_cast<uint32_t>(std::min(readSize, position));
    position -= size;
    if (platform.ReadFileAt(file, position, block.get(), size) != size) {
      std::abort();
    }
    found = std::memchr(block.get(), '\0', size);
    readSize = std::min<uint64_t>(2 * readSize, sizes.largest);
  }
  platform.CloseFile(file);
  return found != nullptr;
}

bool ReadTailAndScan(const char* path, uint64_t bytes,
                     std::vector<char>* buffer) {
  Platform& platform = Platform::Current();
  FileHandle file = platform.OpenFileForReading(path);
  uint64_t length = 0;
  if (file == nullptr || !platform.GetFileLength(file, &length)) std::abort();
  // Asking for more than the file holds reads the whole file from offset 0.
  bytes = std::min(bytes, length);
  buffer->resize(static_cast<size_t>(bytes) + 1);
  if (platform.ReadFileAt(file, length - bytes, buffer->data(),
                          static_cast<uint32_t>(bytes)) !=
      static_cast<int64_t>(bytes)) {
    std::abort();
  }
  platform.CloseFile(file);
  return std::memchr(buffer->data(), '\0', static_cast<size_t>(bytes)) !=
         nullptr;
}

std::string MessageIdOf(int record) {
  char id[64];
  // The decimal record number makes each id distinct.
  std::snprintf(id, sizeof id, "<%d.%08x@news%d.host.example>", record,
                static_cast<unsigned>(record) * 2654435761u, record % 13);
  return id;
}

// A record shaped like the host's: key, date, sender, subject, group,
// Message-Id, References, sizes and flags.
std::string RecordOf(int record) {
  char text[512];
  // Field 1 is 1000 + record. Field 7 is the previous record's id, and record 0 names its own.
  int length =
      std::snprintf(text, sizeof text,
                    "%08x\x01%d\x01Thu, %02d Dec 2026 %02d:%02d:%02d +0000\x01"
                    "Poster Number%d <poster%d@users.example>\x01"
                    "Re: Thread %d about the matter at hand\x01"
                    "comp.example.discussion\x01%s\x01%s\x01%d\x01%d\x01"
                    "0\x01"
                    "1\x01"
                    "0\x01\x01"
                    "0x%04x\x01"
                    "1\n",
                    record * 97, 1000 + record, 1 + record % 28, record % 24,
                    record % 60, (record / 60) % 60, record % 977, record % 977,
                    record / 3, MessageIdOf(record).c_str(),
                    MessageIdOf(record > 0 ? record - 1 : 0).c_str(),
                    1200 + record % 5000, 20 + record % 300, record & 0xffff);
  return std::string(text, static_cast<size_t>(length));
}

uint64_t WriteIndexFile(const std::string& path, int records) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  uint64_t size = 0;
  std::string chunk = "2 index\n";
  for (int i = 0; i < records; ++i) {
    chunk += RecordOf(i);
    // Text is written in pieces of just over 1 MiB. With zero records nothing is written, not even
    // the header, and 0 is returned.
    if (chunk.size() > (1 << 20) || i == records - 1) {
      std::fwrite(chunk.data(), 1, chunk.size(), out);
      // The returned size includes the header line.
      size += chunk.size();
      chunk.clear();
    }
  }
  std::fclose(out);
  return size;
}

}  // namespace bench
}  // namespace corvane
