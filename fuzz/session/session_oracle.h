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
// copies stay within their bounds.
//
// The fuzzer owns it for one session. A failed check aborts the process.

#ifndef CORVANE_FUZZ_SESSION_SESSION_ORACLE_H_
#define CORVANE_FUZZ_SESSION_SESSION_ORACLE_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "fuzz/session/memory_platform.h"
#include "fuzz/session/session_host.h"

namespace corvane {
namespace fuzz {

class SessionOracle {
 public:
  // Tells the Message-Id that the fuzzer wrote into a mail's header; false
  // for a mail it wrote none for.
  using WrittenMessageId =
      std::function<bool(const std::string& mailId, std::string* messageId)>;

  SessionOracle(std::string dataFolder, WrittenMessageId writtenMessageId);

  // Forgets the index versions of the last event.
  void BeginEvent() { indexVersions.clear(); }
  // The plug-in is about to read the index at `foldedPath`, which holds
  // `content`; kept unless a version of this event is kept already.
  void SeeIndexRead(const std::string& foldedPath, const std::string& content);
  // The index at `foldedPath` now holds `content`, in the middle of the
  // event.
  void SeeIndexRewritten(const std::string& foldedPath,
                         const std::string& content);

  // Judges the host calls of one event, in order.
  void CheckCalls(const std::vector<HostCall>& calls, bool withSetStatus);
  // Judges what is left after the event: open files and keys, the largest
  // read, and the controller's late copies (null: none running).
  void CheckKept(const MemoryPlatform& platform,
                 const CrosspostReader* controller, bool withSetStatus);

 private:
  void CheckMark(const HostCall& mark, const std::string& article);

  const std::string dataFolder;
  const WrittenMessageId writtenMessageId;
  // Each article's Message-Id as of its last header query.
  std::map<std::string, std::string> propagatedIds;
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
