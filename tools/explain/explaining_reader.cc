/*
 * Wraps the crosspost reader so the steps it takes while marking an article's copies read are
 * recorded into an Explanation. Each override calls the base first and then stores what it saw.
 * Headers and Xref lines go on the explanation itself. Folder tests, index searches and marks go
 * on the group entry that MarkCopyInGroup points `group` at while its base call runs.
 * CompleteResolution then fills in that entry's rule line and folder id, OutcomeOf picks its
 * single outcome, and AddContinuationGroups expects those entries to exist already when it ties
 * Xref words to them.
 */
#include "tools/explain/explaining_reader.h"

#include <vector>

#include "crosspost/folder_index.h"
#include "crosspost/group_folder.h"
#include "crosspost/id_text.h"
#include "filter/filter_rules.h"
#include "host/host_api.h"
#include "platform/platform.h"
#include "tools/explain/index_position.h"
#include "tools/explain/system.h"
#include "tools/explain/xref_field.h"

namespace corvane {
namespace explain {

namespace {

using Outcome = GroupExplanation::Outcome;

// The full path of `fileName` in the folder, as the plug-in composes it.
std::string PathOf(const char* folderId, const char* fileName) {
  // A null data folder counts as empty, so the result is just the folder id and file name and the
  // length checks still apply.
  const char* dataFolder = hostApi.BKA_GetDataFolder();
  return std::string(dataFolder != nullptr ? dataFolder : "") +
         (folderId != nullptr ? folderId : "") + fileName;
}

}  // namespace

bool ExplainingReader::IsLateCopy(const std::string& folderId,
                                  const char* messageId) const {
  if (messageId == nullptr) return false;
  // Folding the ASCII case lets ids that differ only in case match the keys in the watches.
  const std::string idKey = FoldAsciiCase(messageId);
  // Any watch on an equal folder that lists the id is enough; watches on other folders are
  // ignored.
  for (const auto& watch : LateCopies().Watches()) {
    if (EqualFolderIds(watch.second.folderId.c_str(), folderId.c_str()) &&
        watch.second.copies.count(idKey) != 0) {
      return true;
    }
  }
  return false;
}

ExplainingReader::ExplainingReader(Explanation* explanation)
    : explanation(explanation) {}

int ExplainingReader::FetchHeaders(const char* mailId, HeaderMap& headers) {
  int found = CrosspostReader::FetchHeaders(mailId, headers);
  explanation->headerRead = found != 0;
  // A folded value keeps more than its first line; the lines after it come
  // from the header itself.
  const std::string& xref = headers["Xref"];
  // With no CR or LF, find returns npos and substr keeps the whole value.
  explanation->xref = xref.substr(0, xref.find_first_of("\r\n"));
  explanation->messageId = headers["Message-Id"];
  const char* header = hostApi.BKA_GetHeader(mailId);
  if (header != nullptr) {
    // Left empty when the host returns no header.
    explanation->xrefContinuation = XrefContinuationLines(header);
  }
  return found;
}

void ExplainingReader::AddContinuationGroups() {
  // Only an article whose own folder was tested and found to be a news folder gets its Xref words
  // mapped.
  if (!explanation->folderTested || !explanation->newsFolder) return;
  // Every group of the field, with its line; the first word names the
  // server, wherever it stands.
  struct Word {
    std::string group;
    int line;
  };
  std::vector<Word> words;
  std::vector<std::string> lines = {explanation->xref};
  lines.insert(lines.end(), explanation->xrefContinuation.begin(),
               explanation->xrefContinuation.end());
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const std::string& name : GroupsOnXrefLine(lines[i])) {
      words.push_back({name, static_cast<int>(i + 1)});
    }
  }
  // The first word is the server, not a group.
  if (!words.empty()) words.erase(words.begin());
  // The groups the controller handled appear among them in order; a word
  // on a continuation line that is none of them was never taken.
  std::vector<GroupExplanation>& groups = explanation->groups;
  const size_t handledCount = groups.size();
  size_t next = 0;
  for (const Word& word : words) {
    size_t k = next;
    while (k < handledCount && groups[k].group != word.group) ++k;
    if (k < handledCount) {
      groups[k].xrefLine = word.line;
      next = k + 1;
    } else if (word.line > 1) {
      GroupExplanation group;
      group.group = word.group;
      group.xrefLine = word.line;
      group.outcome = Outcome::kOnContinuationLine;
      groups.push_back(group);
    }
  }
}

int ExplainingReader::MarkCopyInGroup(const char* articleFolderId, char* group,
                                      const char* messageId) {
  explanation->groups.emplace_back();
  GroupExplanation* current = &explanation->groups.back();
  // The controller may cut the group in place.
  current->group = group != nullptr ? group : "";
  // While this is set, the IsNewsFolder, FindMailByMessageId and MarkRead overrides write into
  // this entry instead of the article-level fields. Clearing it afterwards stops later calls from
  // touching the entry.
  this->group = current;
  int marked = CrosspostReader::MarkCopyInGroup(articleFolderId, group,
                                                messageId);
  this->group = nullptr;
  // A late-copy watch only counts for a group whose index was searched.
  current->watchedForLateCopy =
      current->indexSearched && IsLateCopy(current->folderId, messageId);
  if (current->watchedForLateCopy) {
    explanation->watchedFolders.push_back(current->folderId);
  }
  CompleteResolution(current);
  // Passing this entry's own position makes OutcomeOf compare it only with the groups recorded
  // before it.
  current->outcome = OutcomeOf(*current, explanation->groups.size() - 1);
  return marked;
}

std::string ExplainingReader::FindMailByMessageId(const char* folderId,
                                                  const char* messageId) {
  std::string copy = CrosspostReader::FindMailByMessageId(folderId, messageId);
  if (group == nullptr) return copy;
  group->indexSearched = true;
  std::string indexPath = PathOf(folderId, "Folder.idx");
  // The recorded file name makes OutcomeOf answer kPathTooLong before it looks at any other index
  // result.
  if (indexPath.size() > kLongestPath) group->fileTooLong = "Folder.idx";
  group->indexExists =
      Platform::Current().QueryFileStatus(indexPath.c_str(), nullptr, nullptr);
  group->copyMailId = copy;
  // The extra key search runs only when no copy was found and the index file exists.
  if (copy.empty() && group->indexExists) {
    // The index may hold the copy under a key that makes its mail id too
    // long for the host; the plug-in's own search tells.
    FindKeyByMessageId(indexPath.c_str(), messageId, &group->unusedKey);
  }
  if (!copy.empty()) {
    RecordPosition position;
    // For a copy id "abc?42" the key is "42". Without a '?', rfind gives npos, npos + 1 wraps to
    // 0, and the whole id is used.
    std::string key = copy.substr(copy.rfind('?') + 1);
    group->recordLocated =
        LocateRecord(indexPath.c_str(), messageId, key, &position);
    group->recordsAfter = position.recordsAfter;
    group->bytesAfter = position.bytesAfter;
  }
  return copy;
}

int ExplainingReader::MarkRead(const char* mailId) {
  int asked = CrosspostReader::MarkRead(mailId);
  // The id is recorded only for a nonzero answer inside a group.
  if (asked != 0 && group != nullptr) group->markedMailId = mailId;
  return asked;
}

int ExplainingReader::IsNewsFolder(const char* folderId) {
  int news = CrosspostReader::IsNewsFolder(folderId);
  // A news folder counts as existing without asking the host.
  bool exists = news != 0 || HostFolderExists(PathOf(folderId, ""));
  // Outside a group, the answer describes the article's own folder, which AddContinuationGroups
  // checks.
  if (group == nullptr) {
    explanation->folderTested = true;
    explanation->newsFolder = news != 0;
    explanation->folderExists = exists;
  } else {
    group->folderId = folderId;
    group->newsFolderTested = true;
    group->newsFolder = news != 0;
    group->folderExists = exists;
    if (PathOf(folderId, "news.ini").size() > kLongestPath) {
      group->fileTooLong = "news.ini";
    }
  }
  return news;
}

void ExplainingReader::CompleteResolution(GroupExplanation* current) {
  const char* mailboxId = explanation->mailboxId.c_str();
  FilterRules* rules = RulesForMailbox(mailboxId);
  // The rules have just answered for this group; asking again reads
  // nothing unless the file changed in between.
  if (rules != nullptr) {
    current->ruleLine = rules->RuleLineNumber(current->group.c_str());
    // The rules supply the folder only when none was recorded and a rule line matched.
    if (current->folderId.empty() && current->ruleLine != 0) {
      const char* folder = rules->FolderForGroup(current->group.c_str());
      if (folder != nullptr) current->folderId = folder;
    }
  }
  // With neither a folder nor a rule, the folder id is derived from the mailbox id and the group.
  if (current->folderId.empty() && current->ruleLine == 0) {
    // AppendGroupFolder gets a writable, NUL-terminated copy of the group name.
    std::vector<char> group(current->group.begin(), current->group.end());
    group.push_back('\0');
    std::string folderId = mailboxId;
    // The folder id starts as the mailbox id and is kept only when the append succeeds.
    if (AppendGroupFolder(group.data(), &folderId)) {
      current->folderId = folderId;
    }
  }
}

Outcome ExplainingReader::OutcomeOf(const GroupExplanation& current,
                                    size_t index) const {
  // The checks run from the furthest step reached backwards, so a mark outranks a found copy, and
  // that outranks any index result.
  if (!current.markedMailId.empty()) return Outcome::kMarked;
  if (!current.copyMailId.empty()) return Outcome::kNotMarked;
  if (current.indexSearched) {
    if (!current.fileTooLong.empty()) return Outcome::kPathTooLong;
    if (current.watchedForLateCopy) return Outcome::kWatchedForLateCopy;
    if (!current.indexExists) return Outcome::kNoIndex;
    return current.unusedKey.empty() ? Outcome::kNoRecord
                                     : Outcome::kCopyIdTooLong;
  }
  if (current.newsFolderTested) {
    if (!current.newsFolder && !current.fileTooLong.empty()) {
      return Outcome::kPathTooLong;
    }
    if (current.newsFolder) return Outcome::kSkipped;
    return current.folderExists ? Outcome::kNotNewsFolder : Outcome::kNoFolder;
  }
  // With no folder id and nothing tested, the group is reported as kIdTooLong.
  if (current.folderId.empty()) return Outcome::kIdTooLong;
  if (EqualFolderIds(current.folderId.c_str(), explanation->folderId.c_str())) {
    return Outcome::kOwnFolder;
  }
  // Only earlier entries are compared, so the first group on a folder is kSkipped and later ones
  // on the same folder are kAlreadyHandled.
  for (size_t i = 0; i < index; ++i) {
    if (EqualFolderIds(explanation->groups[i].folderId.c_str(),
                       current.folderId.c_str())) {
      return Outcome::kAlreadyHandled;
    }
  }
  return Outcome::kSkipped;
}

}  // namespace explain
}  // namespace corvane
