// The copies the plug-in is waiting for, as the data folder's Corvane.late
// keeps them across restarts, told for the user: by folder, with the
// article each is waited for on behalf of, how long it has waited and how
// much longer it will. The file is only read: a damaged one is told as
// damaged, and not set aside as the plug-in would.
//
// Plain data and functions; any thread.

#ifndef CORVANE_TOOLS_EXPLAIN_WAITING_H_
#define CORVANE_TOOLS_EXPLAIN_WAITING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "crosspost/late_file.h"
#include "tools/explain/wording.h"

namespace corvane {
namespace explain {

struct WaitingCopies {
  enum class File {
    kAbsent,    // no Corvane.late: nothing is waited for
    kRead,      // read, and it passed every check
    kDamaged,   // it fails a check (or is too long): the plug-in will not
                // use it
    kNotAFile,  // something else bears the name: the plug-in keeps its
                // copies in memory only
  };
  File file = File::kAbsent;
  // The copies in the file's order, oldest first; empty unless kRead.
  std::vector<SavedLateCopy> copies;
  // The wall clock now, on the scale of the copies' rememberedAt.
  int64_t now = 0;
};

// The file's bytes taken apart as the plug-in reads them.
WaitingCopies DecodeWaitingCopies(const std::string& bytes, int64_t now);

// Lines ending in "\n": each folder with its copies, then a summary line
// that begins with "Summary: " ("まとめ：" in Japanese). UTF-8.
std::string WaitingText(const WaitingCopies& waiting, Language language);

// One JSON object on one line, ending in "\n", with English keys; its
// "summary" is in `language`. UTF-8.
std::string WaitingJson(const WaitingCopies& waiting, Language language);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_WAITING_H_
