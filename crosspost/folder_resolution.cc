// Resolving a newsgroup to its folder in the current mailbox and marking the
// article's copy there.

#include <memory>
#include <string>

#include "crosspost/crosspost_reader.h"
#include "crosspost/group_folder.h"
#include "crosspost/id_text.h"
#include "host/host_api.h"

namespace corvane {

FilterRules* CrosspostReader::RulesForMailbox(const char* mailboxId) {
  auto entry = rulesByMailbox.try_emplace(mailboxId).first;
  std::unique_ptr<FilterRules>& rules = entry->second;
  if (rules == nullptr) {
    const char* dataFolder = hostApi.BKA_GetDataFolder();
    if (dataFolder == nullptr) return nullptr;
    // The map's copy of the id: `mailboxId` may be a text of the host's,
    // which the call just made may have overwritten.
    rules = std::make_unique<FilterRules>(dataFolder, entry->first.c_str());
  }
  return rules.get();
}

int CrosspostReader::MarkCopyInGroup(const char* articleFolderId, char* group,
                                     const char* messageId) {
  if (articleFolderId == nullptr || group == nullptr) return 0;
  const char* currentMailbox = hostApi.BKA_GetCurrentMailBox();
  if (currentMailbox == nullptr) return 0;
  // Copied before the host is called again, which may overwrite it.
  const std::string mailboxId = currentMailbox;
  std::string target = mailboxId;
  // A mailbox id the host's own buffers could not hold names no folder.
  if (target.size() > kLongestPath) return 0;

  // The mailbox's rules are made before anything is known of the group, so
  // that they are read once for the mailbox, not once per group.
  FilterRules* rules = RulesForMailbox(mailboxId.c_str());
  if (rules == nullptr) return 0;
  // Within one article the rules file is looked at for the first group
  // only (see FolderForGroupAsRead).
  const char* ruledFolder =
      article != nullptr && article->rulesLookedAt == rules
          ? rules->FolderForGroupAsRead(group)
          : rules->FolderForGroup(group);
  if (article != nullptr) article->rulesLookedAt = rules;
  if (ruledFolder != nullptr) {
    target = ruledFolder;
  } else if (!AppendGroupFolder(group, &target)) {
    return 0;
  }

  if (EqualFolderIds(target.c_str(), articleFolderId)) return 0;
  // An Xref that names a group twice, or two groups that rules file into
  // one folder, would otherwise mark the same copy again.
  if (article != nullptr &&
      !article->folders.insert(FoldFolderId(target)).second) {
    return 0;
  }
  if (IsNewsFolder(target.c_str()) == 0) return 0;
  std::string copy = FindMailByMessageId(target.c_str(), messageId);
  int marked = MarkRead(copy.c_str());
  if (copy.empty()) {
    RememberLateCopy(target.c_str(), messageId);
  } else if (marked != 0 && messageId != nullptr) {
    // Marked now, the copy is no longer awaited from an earlier reading.
    ForgetLateCopyInHand(target, messageId);
  }
  return marked;
}

}  // namespace corvane
