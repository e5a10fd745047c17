// ExplainingReader: the plug-in's own controller, watched step by step.
//
// Each override records what the step was given and what it answered into
// an Explanation, and otherwise leaves the decision to CrosspostReader. The
// marks go to whatever HostApi is bound; ExplainHost binds one that only
// records them. A copy the controller remembers as late is told as watched:
// the controller would look for it again each minute for a day. One article
// at a time, on one thread.

#ifndef CORVANE_TOOLS_EXPLAIN_EXPLAINING_READER_H_
#define CORVANE_TOOLS_EXPLAIN_EXPLAINING_READER_H_

#include <string>

#include "crosspost/crosspost_reader.h"
#include "tools/explain/explanation.h"

namespace corvane {
namespace explain {

class ExplainingReader : public CrosspostReader {
 public:
  // Records into `*explanation`, which must outlive the reader. Takes the
  // mailbox of its rules from explanation->mailboxId.
  explicit ExplainingReader(Explanation* explanation);

  int FetchHeaders(const char* mailId, HeaderMap& headers) override;
  int MarkCopyInGroup(const char* articleFolderId, char* group,
                      const char* messageId) override;
  std::string FindMailByMessageId(const char* folderId,
                                  const char* messageId) override;
  int MarkRead(const char* mailId) override;
  int IsNewsFolder(const char* folderId) override;

  // Adds the groups on Xref's continuation lines that the controller did
  // not take, after those it handled, and tells the line of each group;
  // none when it handled no group because the article's folder is no news
  // folder. Called after the article has been propagated.
  void AddContinuationGroups();

 private:
  // Fills in what the steps did not show of the group's folder: the rule
  // that gave it, or the folder named after the group.
  void CompleteResolution(GroupExplanation* group);
  // True when the controller now waits for the copy of `messageId` in
  // `folderId` as a late copy.
  bool IsLateCopy(const std::string& folderId, const char* messageId) const;
  // Tells from the recorded steps why the group ended as it did.
  GroupExplanation::Outcome OutcomeOf(const GroupExplanation& group,
                                      size_t index) const;

  Explanation* explanation;
  // The group that MarkCopyInGroup is handling; null outside it.
  GroupExplanation* group = nullptr;
};

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_EXPLAINING_READER_H_
