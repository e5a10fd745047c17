// Explanation: what the plug-in would do for one read article, and why, as
// ExplainingReader records it while the plug-in's own controller runs.
//
// Plain data, owned by whoever asked for it. Texts are bytes as the host
// gives them, in the system's ANSI code page.

#ifndef CORVANE_TOOLS_EXPLAIN_EXPLANATION_H_
#define CORVANE_TOOLS_EXPLAIN_EXPLANATION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {
namespace explain {

// Where a group's copy was looked for, and what came of it.
struct GroupExplanation {
  enum class Outcome {
    kMarked,          // the copy was found and marked read
    kOwnFolder,       // the group's folder is the article's own
    kIdTooLong,       // the folder's id would not fit the host's buffers
    kAlreadyHandled,  // an earlier group of the article gave the same folder
    kNoFolder,        // the data folder holds no such folder
    kNotNewsFolder,   // the folder exists but holds no news.ini
    kPathTooLong,     // a file's path in the folder would not fit the
                      // host's buffers: the data folder is too long
    kWatchedForLateCopy,  // no copy in Folder.idx yet, or no Folder.idx:
                          // the plug-in looks again for a day (late copy)
    kNoIndex,             // no Folder.idx in the folder
    kNoRecord,            // Folder.idx holds no record with the Message-Id
    kCopyIdTooLong,       // it holds one, but the copy's id would not fit
    kNotMarked,           // a copy was found, but the plug-in asked no mark
    kSkipped,             // none of the above: the plug-in went no further
    kOnContinuationLine,  // the group is on a continuation line of Xref,
                          // which the plug-in does not read
  };

  // The group as the plug-in took it from Xref.
  std::string group;
  // The line of the Xref field that holds the group: 1 for the groups the
  // plug-in handles, 2 or more for those on continuation lines.
  int xrefLine = 1;
  // The folder the group resolves to; empty when it could not be told.
  std::string folderId;
  // The line of IFilter.def whose rule gave the folder; 0 when the folder is
  // the one named after the group.
  int64_t ruleLine = 0;
  // What the plug-in looked at, in its order; each is meaningful only when
  // the step before it was taken.
  bool newsFolderTested = false;
  bool newsFolder = false;
  // Whether the folder exists; told only when it holds no news.ini.
  bool folderExists = true;
  bool indexSearched = false;
  bool indexExists = false;
  // The file of the folder, "news.ini" or "Folder.idx", whose full path
  // would be longer than 259 bytes; empty when both fit.
  std::string fileTooLong;
  // Whether the plug-in remembered the copy as a late copy: it looks for
  // it again every minute and after every retrieval, for a day.
  bool watchedForLateCopy = false;
  // The copy's mail id as the index gave it; empty when none was found.
  std::string copyMailId;
  // The key of the copy's record when the index holds one but gave no
  // mail id for it.
  std::string unusedKey;
  // Where the copy's record stood: how many records of Folder.idx, and how
  // many bytes, follow it. Meaningful when recordLocated.
  bool recordLocated = false;
  uint64_t recordsAfter = 0;
  uint64_t bytesAfter = 0;
  // The mail id the plug-in asked the host to mark; empty when none.
  std::string markedMailId;
  Outcome outcome = Outcome::kSkipped;
};

struct Explanation {
  std::string mailId;
  // The article's folder: its mail id up to the last '?'.
  std::string folderId;
  std::string mailboxId;
  // Whether the data folder holds the mailbox's folder.
  bool mailboxExists = true;
  // The host's AlwaysRead setting, and where it was taken from.
  enum class SettingSource { kGiven, kHostSettings, kNotSet };
  int alwaysRead = 0;
  SettingSource alwaysReadSource = SettingSource::kGiven;

  // What the plug-in took from the header; headerRead is false when the
  // plug-in got no header text and went no further.
  bool headerRead = false;
  // Xref's first line, the one the plug-in reads, without its line end.
  std::string xref;
  // Xref's continuation lines, without their leading blanks and line ends.
  std::vector<std::string> xrefContinuation;
  std::string messageId;
  // Whether the article's own folder was tested, and is a news folder; and,
  // when it is not, whether the folder exists at all.
  bool folderTested = false;
  bool newsFolder = false;
  bool folderExists = true;

  // The groups in Xref's order: first those the plug-in handled, then
  // those on continuation lines (kOnContinuationLine).
  std::vector<GroupExplanation> groups;
  // The mail ids the host was asked to mark read, in order: the verdict.
  std::vector<std::string> marks;
  // The folders in which the plug-in keeps looking for a late copy, in
  // order: where a copy that arrives within a day is marked.
  std::vector<std::string> watchedFolders;
  // The plug-in's trace lines, each as label and value.
  struct TraceLine {
    std::string label;
    std::string value;
  };
  std::vector<TraceLine> traceLines;

  // The first blank-separated field of Xref: the server's name.
  std::string Server() const;
};

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_EXPLANATION_H_
