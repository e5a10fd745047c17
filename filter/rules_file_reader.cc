#include "filter/rules_file_reader.h"

#include <cassert>

namespace corvane {

namespace {

// Ctrl-Z: the C runtime's text mode takes it for the end of the file.
constexpr int kEndOfText = 0x1A;

}  // namespace

RulesFileReader::RulesFileReader(uint32_t blockSize)
    : blockSize(blockSize), block(new char[blockSize]) {
  assert(blockSize >= 1);
}

RulesFileReader::~RulesFileReader() {
  if (file != nullptr) platform->CloseFile(file);
}

bool RulesFileReader::Open(const char* path) {
  assert(file == nullptr);
  // The file is closed through the platform that opened it, even if a test
  // puts another one in place meanwhile.
  platform = &Platform::Current();
  file = platform->OpenFileForReading(path);
  if (file == nullptr) return false;
  if (!platform->GetFileLength(file, &fileLength)) {
    platform->CloseFile(file);
    file = nullptr;
    return false;
  }
  return true;
}

int RulesFileReader::ReadLine(char* line, int size) {
  assert(file != nullptr && size >= 2);
  int count = 0;
  while (count < size - 1) {
    int c = ReadTextByte();
    if (c < 0) break;
    line[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[count] = '\0';
  return failed ? 0 : count;
}

int RulesFileReader::ReadTextByte() {
  int c = NextFileByte(true);
  // The pair is looked for across block boundaries, so where the file is
  // cut into blocks never changes the lines.
  if (c == '\r' && NextFileByte(false) == '\n') c = NextFileByte(true);
  if (c == kEndOfText) {
    // The end stays the end: nothing after the Ctrl-Z is handed out.
    atEnd = true;
    blockNext = blockUsed;
    return -1;
  }
  return c;
}

int RulesFileReader::NextFileByte(bool consume) {
  if (blockNext == blockUsed && !FillBlock()) return -1;
  unsigned char byte = static_cast<unsigned char>(block[blockNext]);
  if (consume) ++blockNext;
  return byte;
}

bool RulesFileReader::FillBlock() {
  if (atEnd || failed) return false;
  uint64_t left = fileLength - fileOffset;
  uint32_t wanted = left < blockSize ? static_cast<uint32_t>(left) : blockSize;
  if (wanted == 0) {
    atEnd = true;
    return false;
  }
  int64_t got = platform->ReadFileAt(file, fileOffset, block.get(), wanted);
  // A platform that claims more than it was asked for is not trusted with
  // the buffer.
  if (got < 0 || got > static_cast<int64_t>(wanted)) {
    failed = true;
    return false;
  }
  if (got == 0) {
    atEnd = true;
    return false;
  }
  blockUsed = static_cast<uint32_t>(got);
  blockNext = 0;
  fileOffset += blockUsed;
  return true;
}

}  // namespace corvane
