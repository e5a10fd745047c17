// Feeds arbitrary bytes to the late-copy file's reader, as the data
// folder's Corvane.late through the in-memory platform, and checks what
// must hold for any file:
// - it is read and used whole, or refused whole and set aside as
//   Corvane.late.bad, with no copy kept;
// - every copy read can be written again, and at most 1,024 are read;
// - the format has one spelling: the copies read, written again, give the
//   very bytes read, and those bytes read again give the same copies.
//
// Input: one byte, then the file. When the byte is odd, the file is given
// without its end line and the fuzzer adds a right one (the count of the
// lines after the first, the checksum of all), so that mutations reach the
// checks of the copy lines instead of stopping at the checksum.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crosspost/late_file.h"
#include "tests/fake_platform.h"

namespace {

using corvane::SavedIndexState;
using corvane::SavedLateCopy;

constexpr char kDataFolder[] = "C:\\Data\\";
constexpr char kPath[] = "C:\\Data\\Corvane.late";
constexpr char kBadPath[] = "C:\\Data\\Corvane.late.bad";

void Check(bool holds) {
  if (!holds) std::abort();
}

bool SameIndex(const SavedIndexState& a, const SavedIndexState& b) {
  return a.valid == b.valid && a.holdsRecords == b.holdsRecords &&
         a.length == b.length && a.modified == b.modified &&
         a.takenAt == b.takenAt && a.resumeAt == b.resumeAt &&
         a.checkBegin == b.checkBegin && a.checkHash == b.checkHash &&
         a.headerLength == b.headerLength && a.headerHash == b.headerHash &&
         a.minutesSinceWholeSearch == b.minutesSinceWholeSearch &&
         a.changedSinceWholeSearch == b.changedSinceWholeSearch;
}

bool SameCopies(const std::vector<SavedLateCopy>& a,
                const std::vector<SavedLateCopy>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].folderId != b[i].folderId || a[i].messageId != b[i].messageId ||
        a[i].articleMailIds != b[i].articleMailIds ||
        a[i].rememberedAt != b[i].rememberedAt ||
        a[i].minutesWaited != b[i].minutesWaited ||
        !SameIndex(a[i].index, b[i].index)) {
      return false;
    }
  }
  return true;
}

// `body` with the end line a writer would give it.
std::string Sealed(const std::string& body) {
  size_t lines = 0;
  for (size_t at = body.find('\n'); at != std::string::npos;
       at = body.find('\n', at + 1)) {
    ++lines;
  }
  uint32_t checksum = corvane::LateFileChecksum(body.data(), body.size());
  std::string end = "end " + std::to_string(lines > 0 ? lines - 1 : 0) + " ";
  for (int shift = 28; shift >= 0; shift -= 4) {
    end += "0123456789abcdef"[(checksum >> shift) & 0xF];
  }
  return body + end + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) bytes = Sealed(bytes);
  corvane::test::FakePlatform platform;
  corvane::test::ScopedPlatform usingFake(&platform);
  platform.files[kPath].content = bytes;

  std::vector<SavedLateCopy> copies = {SavedLateCopy()};
  corvane::LateFileRead result = corvane::ReadLateFile(kDataFolder, &copies);
  Check(platform.openFileCount == 0);
  if (result != corvane::LateFileRead::kRead) {
    Check(result == corvane::LateFileRead::kDamaged);
    Check(copies.empty());
    Check(platform.files.count(kPath) == 0);
    Check(platform.files[kBadPath].content == bytes);
    return 0;
  }
  Check(platform.files.count(kBadPath) == 0);
  Check(copies.size() <= corvane::kLateFileMostCopies);
  for (const SavedLateCopy& copy : copies) {
    Check(corvane::CanSaveLateCopy(copy));
  }

  const std::string again = corvane::EncodeLateFile(copies);
  Check(again == bytes);
  std::vector<SavedLateCopy> readAgain;
  Check(corvane::DecodeLateFile(again, &readAgain));
  Check(SameCopies(copies, readAgain));
  return 0;
}
