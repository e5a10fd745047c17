// CrosspostReader: the plug-in's one controller.
//
// The shell creates it when the host starts the plug-in, hands it every mail
// the user opens, and destroys it when the host ends the plug-in. It decides
// when an opened article has become read and marks the article's copies in
// the other newsgroup folders of the current mailbox read as well.
//
// A copy that has not reached its folder when the article is read is
// remembered as a late copy, looked for again every minute and after every
// retrieval, and marked when it arrives, for a day (late_copies.h).
//
// Every operation is virtual and is called through the object, also from
// within the class, so that a test can watch or replace any step. Each step
// lives in a file of its own: crosspost_reader.cc (OnOpenMail),
// propagation.cc, folder_resolution.cc, folder_lookup.cc, read_marking.cc,
// late_copy_marking.cc.
//
// Failures end the work for an article or group quietly: a missing header,
// folder, index or copy marks nothing. An id or path that would not fit the
// host's own 260-byte buffers names nothing the host keeps, and is skipped.
// A text the host returns lasts only until the host's next call (some
// hosts give every text in one buffer), so each is copied before another
// host call is made; the mail id the host passes in is copied too.
// Runs on the host's calling thread, one call at a time; takes no lock.

#ifndef CORVANE_CROSSPOST_CROSSPOST_READER_H_
#define CORVANE_CROSSPOST_CROSSPOST_READER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crosspost/folder_index.h"
#include "crosspost/late_copies.h"
#include "filter/filter_rules.h"

namespace corvane {

// Header name to header value. The caller puts in the names it wants, each
// with an empty value; FetchHeaders fills in the values. std::string orders
// by unsigned bytes, a prefix first, as every map of the plug-in does.
using HeaderMap = std::map<std::string, std::string>;

class CrosspostReader {
 public:
  CrosspostReader();
  // Deletes the rule sets in ascending mailbox order and drops a pending
  // mail id without propagating it.
  virtual ~CrosspostReader();

  CrosspostReader(const CrosspostReader&) = delete;
  CrosspostReader& operator=(const CrosspostReader&) = delete;

  // Called for every mail the user opens. Propagates the pending mail if the
  // host now reports it read, then propagates, remembers or forgets
  // `mailId` by its read flag and the host's AlwaysRead setting. Keeps only
  // a copy of `mailId`.
  virtual void OnOpenMail(const char* mailId);
  // Marks the copies of the read article `mailId` in the other newsgroups
  // of its Xref header read.
  virtual void PropagateRead(const char* mailId);
  // Fills the values of `headers` from the host's header text of `mailId`.
  // 1 when the host gave a header text, 0 (map untouched) when it gave none.
  virtual int FetchHeaders(const char* mailId, HeaderMap& headers);
  // Finds the folder of `group` in the current mailbox and marks the copy
  // of message `messageId` there read. 1 when a copy was marked, else 0.
  // `group` is the caller's working text and may be cut in place. Within
  // one PropagateRead, a folder already handled for the article is skipped
  // (0), so that no copy is marked twice.
  virtual int MarkCopyInGroup(const char* articleFolderId, char* group,
                              const char* messageId);
  // The mail id of the message `messageId` in folder `folderId`, or empty.
  virtual std::string FindMailByMessageId(const char* folderId,
                                          const char* messageId);
  // Writes a trace line and asks the host to mark `mailId` read. 1 when
  // asked; 0, doing nothing, for an empty id, an id with more than one '?'
  // (a key holding one, which the host would take for part of the folder
  // id) or a host without BKA_SetStatus.
  virtual int MarkRead(const char* mailId);
  // 1 when `folderId` holds news.ini, else 0.
  virtual int IsNewsFolder(const char* folderId);
  // A minute has passed: looks for the late copies, then forgets those that
  // have waited a day.
  virtual void OnEveryMinute();
  // The host has fetched new articles: looks for the late copies.
  virtual void OnFinishRetrieve();
  // Marks every late copy that has arrived in its folder's index while its
  // article is still read, and forgets it. Makes no host call when none
  // has arrived.
  virtual void MarkArrivedLateCopies();
  // The host ends the plug-in: the late copies are written to their data
  // folders' files, so that the next start awaits them again.
  virtual void OnExit();

  // The copies awaited; for tests and tools that check its bounds.
  const LateCopyStore& LateCopies() const { return lateCopies; }

 protected:
  const std::string& PendingMailId() const { return pendingMailId; }
  // The rules of `mailboxId`, made at the first need; null when the host
  // names no data folder. Protected so that a subclass that explains a
  // decision can ask the very rules that made it.
  FilterRules* RulesForMailbox(const char* mailboxId);

 private:
  // The opened mail still waiting to become read; empty when none.
  std::string pendingMailId;
  // Mailbox id to that mailbox's incoming-filter rules, made at first need
  // and kept for the controller's life.
  std::map<std::string, std::unique_ptr<FilterRules>> rulesByMailbox;
  // The copies of read articles not yet in their folders.
  LateCopyStore lateCopies;
  // The looks' read buffer, kept while copies are awaited (index_scan.h).
  std::vector<char> lookBuffer;

  // What FindMailByMessageId saw of the index it searched last.
  struct IndexLookup {
    // False until a lookup has run: nothing is known of the index.
    bool searched = false;
    bool recordFound = false;
    // The data folder the lookup's path was made from.
    std::string dataFolder;
    std::string indexPath;
    IndexEnd end;
    // The clock when the lookup started.
    int64_t startedAt = 0;
  };
  // What PropagateRead has done so far for the article it handles.
  struct ArticleProgress {
    // The article's own mail id, copied before the host is called.
    std::string mailId;
    // Of the group being handled.
    IndexLookup lookup;
    // The folders handled, by folder id folded as folder ids compare
    // (FoldFolderId: A-Z only in single-byte characters).
    std::set<std::string> folders;
    // The rule set whose file has been looked at for the article, if any,
    // so that its further groups do not look again.
    FilterRules* rulesLookedAt = nullptr;
  };
  // PropagateRead's own progress while it runs; null otherwise.
  ArticleProgress* article = nullptr;

  // Remembers the copy of `messageId` in `folderId` as late when the lookup
  // just made there found no record of it.
  void RememberLateCopy(const char* folderId, const char* messageId);
  // Forgets the late copy of `messageId` in `folderId`, in whichever data
  // folder it was remembered: the article read is that copy. Until the
  // kept files are read back, it is also noted, so that the copy is not
  // read back either.
  void ForgetLateCopyInHand(const std::string& folderId,
                            const std::string& messageId);

  // The late copies kept across restarts, in each data folder's own file
  // (late_file.h). The host's data folder is asked for once per start, at
  // the first minute, retrieval end or exit; a file is read once, before
  // it is first written.
  struct KeptFile {
    std::string dataFolder;
    bool read = false;
    // Something else bears the file's name: the copies stay in memory.
    bool memoryOnly = false;
  };
  // By data folder, folded as folder ids compare.
  std::map<std::string, KeptFile> keptFiles;
  bool dataFolderAsked = false;
  // The copies the user took in hand (or a propagation marked) while a
  // kept file was still unread, by folder id as FoldFolderId folds it and
  // id as FoldAsciiCase folds it: read back, they would be marked again
  // behind the user's back. Beyond the store's bound, nothing more is read
  // back at all.
  std::set<std::pair<std::string, std::string>> inHandBeforeReadBack;
  bool tooManyInHandBeforeReadBack = false;
  bool AllKeptFilesRead() const;
  void LoadKeptLateCopies();
  void ReadKeptFile(KeptFile* kept);
  // Writes the files of the data folders whose copies changed; with
  // `always`, also when nothing changed (the minutes waited did).
  void SaveKeptLateCopies(bool always);
};

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_CROSSPOST_READER_H_
