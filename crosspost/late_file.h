// The late copies kept across restarts: the file Corvane.late in the host's
// data folder, its format, and writing it so that a reader finds the old
// file or the new one, never a mix.
//
// The file is the plug-in's own, a text that a person can read in Notepad:
// a first line naming the format and its version, one late copy a line,
// and a last line with the count of copy lines and a CRC-32 of every byte
// before it. A file that fails any check is not used at all: it is set
// aside as Corvane.late.bad and the plug-in goes on without late copies.
//
// Everything here goes through Platform::Current(); nothing calls the host.
// Runs on the host's calling thread.

#ifndef CORVANE_CROSSPOST_LATE_FILE_H_
#define CORVANE_CROSSPOST_LATE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crosspost/index_state.h"

namespace corvane {

// The file's name in the data folder, and the names of its neighbours.
constexpr char kLateFileName[] = "Corvane.late";
constexpr char kLateFileTempName[] = "Corvane.late.tmp";
constexpr char kBadLateFileName[] = "Corvane.late.bad";

// The most bytes read of the file; a longer file is damaged.
constexpr uint32_t kLateFileReadLimit = 2 * 1024 * 1024;

// What the file holds at most; a file with more is damaged. Folder ids and
// mail ids are paths, at most kLongestPath bytes (id_text.h).
constexpr size_t kLateFileMostCopies = 1024;
constexpr size_t kLateFileLongestMessageId = 2047;
constexpr size_t kLateFileMostArticles = 8;

// A folder's index as last seen (index_state.h).
using SavedIndexState = IndexState;

// One late copy as the file keeps it.
struct SavedLateCopy {
  // Relative to the data folder, as the host names folders: "box\group\".
  std::string folderId;
  std::string messageId;
  // The read articles it is a copy of, in the order they were read; each a
  // mail id relative to the data folder ("box\group\?key").
  std::vector<std::string> articleMailIds;
  // The wall clock when it was remembered, and the per-minute calls it has
  // waited since, counted across restarts.
  int64_t rememberedAt = 0;
  uint32_t minutesWaited = 0;
  SavedIndexState index;
};

// The format, line by line, each line ending in LF alone:
//   Corvane late copies 1
//   <copy>...
//   end <count of copy lines> <CRC-32 of every byte before this line>
// A copy's fields are separated by tabs, in this order: folder id,
// Message-Id, remembered-at (seconds), minutes waited, the index state as
// SavedIndexState orders its fields (flags 0 or 1), and last the article
// mail ids, one field each. Numbers are decimal, with '-' only before a
// negative signed one; the CRC is 8 hex digits, small letters. In texts,
// every control byte, DEL and '%' is written %XX (capital hex digits), and
// every other byte as it is, so a code page 932 text reads as written.
// There is one way to write each file: a decoder refuses any other
// spelling, as it cannot come from the encoder.

// True when `copy` can be written and read back: a folder id of at most
// kLongestPath bytes whose last character is '\', a Message-Id of 1 to
// kLateFileLongestMessageId bytes without LF or 0x01 (which no index record
// can hold), 1 to kLateFileMostArticles article mail ids of at most
// kLongestPath bytes holding '?', and no text holding NUL. Characters are
// taken apart with Platform::Current()'s lead bytes.
bool CanSaveLateCopy(const SavedLateCopy& copy);

// The file's bytes for `copies`, in the order given (oldest first). Copies
// that CanSaveLateCopy refuses are left out, and then the oldest ones as
// far as needed to keep within kLateFileMostCopies and kLateFileReadLimit
// bytes: what is written can always be read back. May throw
// std::bad_alloc.
std::string EncodeLateFile(const std::vector<SavedLateCopy>& copies);

// Parses the file's bytes. True with every copy in `*copies` when the file
// passes every check; false, with `*copies` empty, when any check fails.
// Never trusts a count or a length it has not checked. May throw
// std::bad_alloc.
bool DecodeLateFile(const std::string& bytes,
                    std::vector<SavedLateCopy>* copies);

// The CRC-32 of `size` bytes, as zip computes it (the reflected polynomial
// 0xEDB88320): what the file's last line holds.
uint32_t LateFileChecksum(const char* bytes, size_t size);

enum class LateFileRead {
  kAbsent,    // no file: nothing was waited for
  kRead,      // read and used
  kDamaged,   // failed a check; set aside as Corvane.late.bad
  kNotAFile,  // something else bears the name: it is left as it is
  kUnreadable,  // could not be opened or read (held by another program)
};

// Reads `dataFolder`'s Corvane.late, at most kLateFileReadLimit + 1 bytes
// of it, into `*copies` (emptied unless kRead). A damaged file is renamed
// to Corvane.late.bad, replacing an older one. A data folder whose names
// would not fit the host's path buffers (kPathBufferSize) holds no file:
// kAbsent. May throw std::bad_alloc.
// REQUIRES: `dataFolder` ends in a path separator.
LateFileRead ReadLateFile(const std::string& dataFolder,
                          std::vector<SavedLateCopy>* copies);

// Writes `copies` to `dataFolder`'s Corvane.late: whole to the temporary
// file, flushed, then put in place in one step. No copies: the file is
// removed, and nothing else is done. False when anything failed; the old
// file then stands as it was (and a temporary file is removed where it
// can be). False at once, writing nothing, when something that is no
// regular file bears the name, or the names would not fit the host's path
// buffers. May throw std::bad_alloc.
// REQUIRES: `dataFolder` ends in a path separator.
bool WriteLateFile(const std::string& dataFolder,
                   const std::vector<SavedLateCopy>& copies);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_LATE_FILE_H_
