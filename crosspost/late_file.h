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

// The file's bytes for `copies`, in the order given (oldest first).
std::string EncodeLateFile(const std::vector<SavedLateCopy>& copies);

// Parses the file's bytes. True with every copy in `*copies` when the file
// passes every check; false, with `*copies` empty, when any check fails.
// Never trusts a count or a length it has not checked.
bool DecodeLateFile(const std::string& bytes,
                    std::vector<SavedLateCopy>* copies);

enum class LateFileRead {
  kAbsent,    // no file: nothing was waited for
  kRead,      // read and used
  kDamaged,   // failed a check; set aside as Corvane.late.bad
  kNotAFile,  // something else bears the name: it is left as it is
  kUnreadable,  // could not be opened or read (held by another program)
};

// Reads `dataFolder`'s Corvane.late. A damaged file is renamed to
// Corvane.late.bad, replacing an older one.
// REQUIRES: `dataFolder` ends in a path separator.
LateFileRead ReadLateFile(const std::string& dataFolder,
                          std::vector<SavedLateCopy>* copies);

// Writes `copies` to `dataFolder`'s Corvane.late: whole to the temporary
// file, flushed, then put in place in one step. No copies: the file is
// removed. False when anything failed; the old file then stands as it was
// (and a temporary file is removed where it can be).
bool WriteLateFile(const std::string& dataFolder,
                   const std::vector<SavedLateCopy>& copies);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_LATE_FILE_H_
