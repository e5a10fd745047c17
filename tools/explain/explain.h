// Explain: runs the plug-in's controller on one article against a stand-in
// host and tells what it would do and why, changing nothing: the marks are
// recorded, not made, and the trace lines are kept, not written to the
// system's debug output.
//
// Replaces the module-wide HostApi and Platform::Current() while it runs and
// puts them back before it returns; one call at a time.

#ifndef CORVANE_TOOLS_EXPLAIN_EXPLAIN_H_
#define CORVANE_TOOLS_EXPLAIN_EXPLAIN_H_

#include <optional>
#include <string>

#include "tools/explain/explanation.h"

namespace corvane {
namespace explain {

struct ExplainRequest {
  // As the host gives them: the data folder ends in a separator, the
  // mailbox id in a backslash.
  std::string dataFolder;
  std::string mailboxId;
  std::string mailId;
  // The article's header text, as the host would return it.
  std::string header;
  // The host's AlwaysRead setting; without it, it is read from the host's
  // settings as the plug-in reads it.
  std::optional<int> alwaysRead;
};

// What the plug-in would do for the article once it counts as read.
Explanation Explain(const ExplainRequest& request);

enum class DataFolderResult {
  kMade,
  kNoFullPath,       // the path cannot be made absolute
  kNoSuchFolder,     // no folder stands there
  kOutsideCodePage,  // its path holds a character the ANSI code page lacks
};
// The data folder the host would give for the typed path `typed`: the
// system's full path of it (MakeFullFolderPath), ending in a separator, in
// the ANSI code page as the host hands it to the plug-in. The plug-in's
// limits of 259 bytes apply to paths made from it, so a relative path would
// not do. Sets `*fullPath`, when it is not null, to the typed full path,
// for telling the user, as soon as there is one.
DataFolderResult AsDataFolder(const std::string& typed, std::string* dataFolder,
                              std::string* fullPath = nullptr);
// Completes a mailbox id typed by a user with the backslash the host ends
// it with.
std::string AsMailboxId(std::string id);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_EXPLAIN_H_
