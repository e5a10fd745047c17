/*
 * Implements the session fuzzer's checks after each event. During an event the fuzzer feeds index
 * reads and rewrites into indexVersions. CheckCalls then walks the logged host calls in order,
 * takes the current article from the last GetHeader or GetStatus, and passes each SetStatus to
 * CheckMark, which looks for a matching record in a kept index version. Per-article state is keyed
 * by ArticleKey, so it outlives events and keeps data folders apart. CheckKept finally checks the
 * handle counts, the read bound and the controller's late-copy bounds.
 */
#include "fuzz/session/session_oracle.h"

#include <utility>

#include "crosspost/late_copies.h"
#include "fuzz/session/index_records.h"
#include "fuzz/session/transcript.h"

namespace corvane {
namespace fuzz {

namespace {

constexpr uint32_t kLargestRead = 2 * 1024 * 1024;

std::string FolderOfMail(const std::string& mailId) {
  // The folder is everything before the last '?', or the whole id when there is none, e.g. "a?b?7"
  // gives "a?b".
  size_t cut = mailId.rfind('?');
  return cut == std::string::npos ? mailId : mailId.substr(0, cut);
}

}  // namespace

std::string IdForComparison(const std::string& id) {
  const char* kBlanks = " \t\r\n";
  size_t begin = id.find_first_not_of(kBlanks);
  // An empty or all-blank id compares as empty, which counts as no id.
  if (begin == std::string::npos) return std::string();
  size_t end = id.find_last_not_of(kBlanks);
  // E.g. " <X@Y>\r\n" gives "<x@y>".
  return MemoryPlatform::Fold(id.substr(begin, end - begin + 1));
}

SessionOracle::SessionOracle(std::string dataFolder,
                             WrittenMessageId writtenMessageId)
    : dataFolder(std::move(dataFolder)),
      writtenMessageId(std::move(writtenMessageId)) {}

void SessionOracle::SeeIndexRead(const std::string& foldedPath,
                                 const std::string& content) {
  std::vector<std::string>& versions = indexVersions[foldedPath];
  // Only the first read of a path in an event is kept. Rewrites append, so the versions run oldest
  // first.
  if (versions.empty()) versions.push_back(content);
}

void SessionOracle::SeeIndexRewritten(const std::string& foldedPath,
                                      const std::string& content) {
  indexVersions[foldedPath].push_back(content);
}

const std::vector<std::string>* SessionOracle::IndexVersions(
    const std::string& foldedPath) const {
  auto versions = indexVersions.find(foldedPath);
  return versions == indexVersions.end() ? nullptr : &versions->second;
}

std::string SessionOracle::ArticleKey(const std::string& mailId) const {
  // Folding the data folder makes two spellings that differ only in A-Z case share state; the mail
  // id stays as given.
  return MemoryPlatform::Fold(dataFolder) + '\n' + mailId;
}

void SessionOracle::MarkMayComeAgain(const std::string& dataFolderOfCopy,
                                     const std::string& article,
                                     const std::string& folderId) {
  auto marked = markedFolders.find(MemoryPlatform::Fold(dataFolderOfCopy) +
                                   '\n' + article);
  if (marked != markedFolders.end()) {
    // Removing the folder lets CheckMark accept one more mark there; an article with no entry is
    // left alone.
    marked->second.erase(MemoryPlatform::Fold(folderId));
  }
}

void SessionOracle::CheckCalls(const std::vector<HostCall>& calls,
                               bool withSetStatus) {
  // facts start fresh each event, while the per-article maps carry over.
  facts = EventFacts();
  std::string article;
  bool articleByStatus = false;
  bool articleRead = false;
  int debugWrites = 0;
  for (const HostCall& call : calls) {
    if (call.function == "GetHeader") {
      article = call.mailId;
      articleByStatus = false;
      // A header query starts a new propagation, so the folders marked so far are forgotten.
      markedFolders[ArticleKey(article)].clear();
      std::string messageId;
      if (writtenMessageId(article, &messageId)) {
        propagatedIds[ArticleKey(article)] = messageId;
        // A blank id is kept in propagatedIds but never in the ever-set, so no late copy can match
        // it.
        if (!IdForComparison(messageId).empty()) {
          everPropagatedIds[ArticleKey(article)].insert(
              IdForComparison(messageId));
        }
      } else {
        // With no written id, a mark that follows this article fails the check that a mark follows
        // its article's header.
        propagatedIds.erase(ArticleKey(article));
      }
      if (call.value != 0) facts.headersGiven.push_back(article);
    } else if (call.function == "GetStatus") {
      article = call.mailId;
      articleByStatus = true;
      // Bit 0 of the answered status is the read flag, e.g. 3 counts as read and 2 as unread.
      articleRead = (call.value & 1) != 0;
      if (!articleRead) facts.foundUnread.insert(article);
    }

    if (call.function == "note") CORVANE_SAY("    " + call.mailId);
    // Of the three writes of a trace line, the second is its value.
    if (call.function == "debug" && ++debugWrites % 3 == 2) {
      CORVANE_SAY("    trace " + ShowText(call.mailId));
    }
    if (call.function == "GetStatus" || call.function == "GetHeader") {
      CORVANE_SAY("    " + call.function + " " + ShowText(call.mailId) +
                  (call.function == "GetStatus"
                       ? " -> " + std::to_string(call.value)
                       : ""));
    }
    if (call.function == "SetStatus") {
      CORVANE_SAY("    mark " + ShowText(call.mailId) + " as a copy of " +
                  ShowText(article));
      Require(withSetStatus, "no mark without BKA_SetStatus", call.mailId);
      // The article is taken as it stands at this call; a GetHeader or GetStatus later in the
      // event does not change it.
      CheckMark(call, article, articleByStatus);
      facts.marks.push_back({call.mailId, article, articleByStatus});
      Require(!articleByStatus || articleRead,
              "a late copy is marked only while its article is read",
              call.mailId);
    }
  }
  // A remainder of 1 or 2 means the event ended partway through a trace line.
  Require(debugWrites % 3 == 0, "a trace line is three writes", "");
}

void SessionOracle::CheckMark(const HostCall& mark, const std::string& article,
                              bool late) {
  Require(mark.value == 1 && mark.mask == 0, "a mark sets the read flag only",
          mark.mailId);
  // Splitting at the last '?', as FolderOfMail does, lets a folder id itself contain '?'.
  size_t cut = mark.mailId.rfind('?');
  Require(cut != std::string::npos, "a mark names folder?key", mark.mailId);
  const std::string folderId = mark.mailId.substr(0, cut);
  const std::string key = mark.mailId.substr(cut + 1);

  auto propagated = propagatedIds.find(ArticleKey(article));
  Require(propagated != propagatedIds.end(),
          "a mark follows its article's header or read flag", mark.mailId);
  // A late copy awaits the article under the id it had when it was read,
  // which the host may have changed since.
  std::set<std::string> articleIds;
  if (late) {
    // A late copy may match any id the article had at any header query, while a propagation
    // matches only its current id.
    articleIds = everPropagatedIds[ArticleKey(article)];
  } else if (!IdForComparison(propagated->second).empty()) {
    articleIds.insert(IdForComparison(propagated->second));
  }
  Require(!articleIds.empty(), "an article without Message-Id has no copies",
          mark.mailId);
  Require(MemoryPlatform::Fold(folderId) !=
              MemoryPlatform::Fold(FolderOfMail(article)),
          "a copy lies outside the article's own folder", mark.mailId);

  bool found = false;
  auto versions = indexVersions.find(
      MemoryPlatform::Fold(dataFolder + folderId + "Folder.idx"));
  if (versions != indexVersions.end()) {
    for (const std::string& content : versions->second) {
      for (const IndexRecord& record : ReadIndexRecords(content)) {
        // A single record with that key and a matching id, in any kept version, is enough.
        found =
            found || (record.key == key &&
                      articleIds.count(IdForComparison(record.messageId)) != 0);
      }
    }
  }
  Require(found, "every mark names a real copy of the article",
          mark.mailId + " for " + article + " " + ShowText(propagated->second));
  // insert returns false for a folder already in the set, so marking one folder twice after the
  // same header query fails.
  Require(markedFolders[ArticleKey(article)]
              .insert(MemoryPlatform::Fold(folderId))
              .second,
          "an article marks each folder at most once", mark.mailId);
}

void SessionOracle::CheckKept(const MemoryPlatform& platform,
                              const CrosspostReader* controller,
                              bool withSetStatus) {
  Require(platform.openFiles == 0, "no file stays open", "");
  Require(platform.openKeys == 0, "no settings key stays open", "");
  Require(platform.largestRead <= kLargestRead, "a read takes at most 2 MiB",
          std::to_string(platform.largestRead));
  if (controller == nullptr) return;
  const LateCopyStore& late = controller->LateCopies();
  // The count is printed only when it changes, which keeps the transcript short.
  if (late.size() != toldLateCopies) {
    CORVANE_SAY("    late copies awaited: " + std::to_string(late.size()) +
                " (" + std::to_string(late.TextBytes()) + " bytes of text)");
    toldLateCopies = late.size();
  }
  Require(late.size() <= kLateCopyLimit, "late copies are bounded",
          std::to_string(late.size()));
  Require(late.TextBytes() <= kLateCopyTextLimit,
          "late copies' texts are bounded", std::to_string(late.TextBytes()));
  Require(withSetStatus || late.size() == 0,
          "a host without BKA_SetStatus leaves nothing to remember", "");
}

}  // namespace fuzz
}  // namespace corvane
