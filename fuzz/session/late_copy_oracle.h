// LateCopyOracle: the session fuzzer's checks on late copies.
//
// It follows every copy the plug-in awaits (the controller's LateCopyStore)
// from event to event and holds the plug-in to its promises:
//
// - Never missed. A copy stands usably when the record that counts for its
//   id in its folder's index (the nearest the end, of at least 14 fields,
//   in an index whose first byte is '2') can be read again in one read and
//   has a key that makes a mail id the host can hold. Such a copy, awaited
//   while one of its articles is read and the host's data folder is the one
//   it was remembered under, is marked within 61 per-minute calls after it
//   came to stand there, and one call later for each other folder watched
//   meanwhile: the hourly whole search takes one index a call, the one that
//   has waited longest first. The host rewriting the index in the middle of an
//   event, or an open or a read of it failing, counts as the copy coming to
//   stand anew, since no look can vouch for a file that changes under every
//   read. A copy the plug-in stops awaiting without marking it is held to
//   the same, unless it went for a stated reason: marked; its article's
//   copy in that folder read by the user (in hand); another data folder;
//   all its articles unread when it arrived; its day over (1,440 minutes or
//   24 hours of the clock); the bounds made room and it was the oldest; its
//   record's key names no mail the host can hold; the controller ended
//   (what it kept across the restart comes back as copies new to the
//   oracle, with their ages).
//
// - A late copy is marked under the key of the record that counts for its
//   id, in a version of the index the look read: not under an older
//   record's, even where the newer one cannot be read again.
//
// - A copy the user made unread stays unread. A mail that the plug-in took
//   as read (it marked it, or propagated it as the article read) and that
//   the user then makes unread is not marked by a later look as a copy of a
//   Message-Id it was read under, unless an article of that id was read
//   again since, or the user read the mail itself.
//
// Besides: a copy keeps all its articles (up to kArticlesPerLateCopy), its
// age starts when it is remembered, it is kept a day at most, and the
// plug-in counts every per-minute call.
//
// The fuzzer owns it for one session. A failed check aborts the process.

#ifndef CORVANE_FUZZ_SESSION_LATE_COPY_ORACLE_H_
#define CORVANE_FUZZ_SESSION_LATE_COPY_ORACLE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "fuzz/session/index_records.h"
#include "fuzz/session/memory_platform.h"
#include "fuzz/session/session_oracle.h"

namespace corvane {
namespace fuzz {

// The host's mails in its current data folder, as the fuzzer made them.
struct HostMails {
  std::function<bool(const std::string& mailId)> isRead;
  // The Message-Id the fuzzer wrote into the mail's header, false for none;
  // `*plain` when the header gives it so that the plug-in reads exactly
  // those bytes.
  std::function<bool(const std::string& mailId, std::string* messageId,
                     bool* plain)>
      writtenId;
};

// What the fuzzer tells of one event besides its host calls.
struct LateEvent {
  // The host's data folder during the event.
  std::string dataFolder;
  // The event was a call of BKC_OnEveryMinute, or of BKC_OnOpenMail (the
  // only one in which the plug-in remembers copies; in others it may bring
  // back those it kept across a restart, with their ages).
  bool minute = false;
  bool opening = false;
  int64_t now = 0;
  // The indexes (folded paths) rewritten during the event, or whose open or
  // read failed.
  std::set<std::string> disturbedIndexes;
};

class LateCopyOracle {
 public:
  explicit LateCopyOracle(HostMails mails) : mails(std::move(mails)) {}

  // The controller is gone (or replaced), and with it every copy awaited.
  void ControllerEnded();
  // The user set or cleared the read flag of `mailId` in `dataFolder`.
  void UserChangedReadFlag(const std::string& dataFolder,
                           const std::string& mailId, bool read);
  // The plug-in went without BKC_OnExit while the kept file of
  // `dataFolder` still named the copy of `messageId` in `folderId`: a mark
  // or a copy in hand within its last minute was not written, so a mail of
  // that folder the user made unread since may be marked once more.
  void KeptCopyMayComeBack(const std::string& dataFolder,
                           const std::string& folderId,
                           const std::string& messageId);
  // Notes, just before a plug-in call, which copies stand usably: the host
  // changes the files and read flags between calls, so that a copy comes
  // to stand before the call, not after it.
  void BeforeCall(const std::string& dataFolder, MemoryPlatform& platform);
  // Judges the event just played: its host calls as `checked` read them,
  // the files as `platform` now holds them, and the controller's copies
  // (null: none running).
  void CheckEvent(const LateEvent& event, const SessionOracle& checked,
                  MemoryPlatform& platform, const CrosspostReader* controller);

 private:
  // A copy the plug-in awaits, or awaited and dropped without cause.
  struct Awaited {
    std::string dataFolder;
    std::string folderId;
    std::string indexPath;
    std::string messageId;
    std::string idKey;
    // Every article it waits for, also those the plug-in may have lost.
    std::vector<std::string> articles;
    bool held = false;
    uint64_t sequence = 0;
    int64_t rememberedAtMinute = 0;
    int64_t rememberedAt = 0;
    // Standing usably since this many per-minute calls, while at most this
    // many folders were watched.
    bool standing = false;
    int64_t standingSince = 0;
    size_t foldersWatched = 0;
  };
  using Key = std::pair<std::string, std::string>;  // watch key, id key

  struct ParsedIndex {
    std::string content;
    std::map<std::string, NearestRecord> nearest;
  };

  void NoteReads(const LateEvent& event, const SessionOracle& checked,
                 MemoryPlatform& platform);
  void FollowStore(const LateEvent& event, const SessionOracle& checked,
                   MemoryPlatform& platform, const LateCopyStore& store);
  void CheckNeverMissed(const LateEvent& event, MemoryPlatform& platform);
  // How many folders the copies awaited lie in, in whatever data folder.
  size_t FoldersWatched() const;
  // The record of `copy` when it stands usably now and one of its articles
  // is read in its own data folder, which the host shows; else null.
  const NearestRecord* AwaitedRecord(const Awaited& copy,
                                     const std::string& dataFolder,
                                     MemoryPlatform& platform);

  // Why the plug-in may have stopped awaiting `copy` during the event, or
  // null. `arrived` when it went now, not in an earlier event.
  const char* ExcuseFor(const Awaited& copy, const LateEvent& event,
                        const SessionOracle& checked, MemoryPlatform& platform,
                        bool arrived) const;
  // The ids that `mark`, a late one, may be for: of the copies awaited in
  // its folder for its article before the event, or any id its article was
  // propagated with; those whose record that counts stands under the
  // mark's key in a version of the index the event read or left.
  std::set<std::string> IdsMarkedLate(const EventFacts::Mark& mark,
                                      const LateEvent& event,
                                      const SessionOracle& checked,
                                      MemoryPlatform& platform) const;
  void CheckLateMarks(const LateEvent& event, const SessionOracle& checked,
                      MemoryPlatform& platform);
  // The record that counts for the id `idKey` in every version of the
  // index at `indexPath` that the event read, and in the one it left.
  std::vector<NearestRecord> RecordsSeen(const std::string& indexPath,
                                         const std::string& idKey,
                                         const SessionOracle& checked,
                                         MemoryPlatform& platform) const;
  // The record of `copy` when it stands usably now, else null.
  const NearestRecord* UsableRecord(const Awaited& copy,
                                    MemoryPlatform& platform);
  bool AnyArticleRead(const Awaited& copy) const;
  std::string MailKey(const std::string& dataFolder,
                      const std::string& mailId) const;

  const HostMails mails;
  std::map<Key, Awaited> awaited;
  // The per-minute calls of the running controller.
  int64_t minutes = 0;
  // The store as the last event left it.
  size_t storedCopies = 0;
  size_t storedTextBytes = 0;
  // Of the current event: whether it may have dropped the oldest copies to
  // make room, and the oldest copy it kept from before.
  bool roomMade = false;
  uint64_t oldestSurvivor = 0;
  // By folded path: each index as last parsed.
  std::map<std::string, ParsedIndex> parsed;
  // By MailKey: the Message-Ids (A-Z folded) under which the plug-in took
  // each mail as read, and those under which the user made it unread.
  std::map<std::string, std::set<std::string>> takenAsRead;
  std::map<std::string, std::set<std::string>> madeUnread;
  // By MailKey: the ids each article was propagated with, exactly as the
  // plug-in read them; and the articles propagated with an id the fuzzer
  // cannot tell so exactly.
  std::map<std::string, std::set<std::string>> propagatedAs;
  std::set<std::string> inexactArticles;
};

}  // namespace fuzz
}  // namespace corvane

#endif  // CORVANE_FUZZ_SESSION_LATE_COPY_ORACLE_H_
