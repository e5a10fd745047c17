// SessionOracle: the checks the session fuzzer makes after every event.
//
// Above all, that every mail the plug-in marked read is a copy of the
// article read: its mail id is a folder id, "?" and a key, and that folder's
// index, in a version the plug-in read during the event, holds a record
// with that key whose Message-Id is the article's (blanks around it and the
// case of A-Z aside). Which article a mark is for it takes from the host
// calls before it: the mail whose header the plug-in asked for (a
// propagation), or whose read flag it asked for (a late copy). Besides:
// each article marks each folder once from its last propagation on, late
// copies counted; no file or settings key stays open; reads and late
// copies stay within their bounds. Articles and their marks belong to the
// host's data folder of the moment: a mail id names another mail in
// another data folder. What CheckCalls read of an event is kept for the
// late copies' checks (late_copy_oracle.h).
//
// The fuzzer owns it for one session. A failed check aborts the process.

#ifndef CORVANE_FUZZ_SESSION_SESSION_ORACLE_H_
#define CORVANE_FUZZ_SESSION_SESSION_ORACLE_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "fuzz/session/memory_platform.h"
#include "fuzz/session/session_host.h"

namespace corvane {
namespace fuzz {

// The Message-Id with surrounding blanks and line ends dropped and the
// ASCII letters folded: two ids the fuzzer counts as the same message.
std::string IdForComparison(const std::string& id);

// What one event did, as the host calls tell it.
struct EventFacts {
  struct Mark {
    std::string mailId;
    // The article it is for: the mail whose header or read flag the
    // plug-in asked for last before it.
    std::string article;
    // The article came from its read flag: a late copy's mark.
    bool late = false;
  };
  std::vector<Mark> marks;
  // The mails whose header the plug-in asked for and got, in order.
  std::vector<std::string> headersGiven;
  // The mails whose read flag the plug-in found clear.
  std::set<std::string> foundUnread;
};

class SessionOracle {
 public:
  // Tells the Message-Id that the fuzzer wrote into a mail's header; false
  // for a mail it wrote none for.
  using WrittenMessageId =
      std::function<bool(const std::string& mailId, std::string* messageId)>;

  SessionOracle(std::string dataFolder, WrittenMessageId writtenMessageId);

  // The host now names `dataFolder` as its data folder.
  void SetDataFolder(std::string dataFolder) {
    this->dataFolder = std::move(dataFolder);
  }

  // Forgets the index versions of the last event.
  void BeginEvent() { indexVersions.clear(); }
  // The plug-in is about to read the index at `foldedPath`, which holds
  // `content`; kept unless a version of this event is kept already.
  void SeeIndexRead(const std::string& foldedPath, const std::string& content);
  // The index at `foldedPath` now holds `content`, in the middle of the
  // event.
  void SeeIndexRewritten(const std::string& foldedPath,
                         const std::string& content);

  // The plug-in went without BKC_OnExit while its kept file still named a
  // copy in `folderId` for `article` (both of `dataFolderOfCopy`): a mark
  // forgotten within its last minute was not written, and the copy may be
  // marked once more.
  void MarkMayComeAgain(const std::string& dataFolderOfCopy,
                        const std::string& article,
                        const std::string& folderId);

  // Judges the host calls of one event, in order, and keeps what they did.
  void CheckCalls(const std::vector<HostCall>& calls, bool withSetStatus);
  const EventFacts& Facts() const { return facts; }
  // The versions of the index at `foldedPath` that the plug-in read during
  // the event, oldest first; null for none.
  const std::vector<std::string>* IndexVersions(
      const std::string& foldedPath) const;
  // Judges what is left after the event: open files and keys, the largest
  // read, and the controller's late copies (null: none running).
  void CheckKept(const MemoryPlatform& platform,
                 const CrosspostReader* controller, bool withSetStatus);

 private:
  // `late`: the article came from its read flag, not its header.
  void CheckMark(const HostCall& mark, const std::string& article, bool late);
  // The article's key in the maps below: the data folder (folded) and its
  // mail id.
  std::string ArticleKey(const std::string& mailId) const;

  std::string dataFolder;
  const WrittenMessageId writtenMessageId;
  EventFacts facts;
  // Each article's Message-Id as of its last header query, and every one
  // it had at a header query, as IdForComparison gives them.
  std::map<std::string, std::string> propagatedIds;
  std::map<std::string, std::set<std::string>> everPropagatedIds;
  // The folders (folded) each article has marked since its last header
  // query.
  std::map<std::string, std::set<std::string>> markedFolders;
  // Every version of each index (by folded path) that the plug-in read
  // during the current event.
  std::map<std::string, std::vector<std::string>> indexVersions;
  // The count of late copies the transcript told last.
  size_t toldLateCopies = 0;
};

}  // namespace fuzz
}  // namespace corvane

#endif  // CORVANE_FUZZ_SESSION_SESSION_ORACLE_H_
