/*
 * Follows, event by event, each copy the plug-in's LateCopyStore awaits, in a map of its own keyed
 * by watch key and id key, and stops the run through Require when the plug-in breaks a promise
 * about those copies. CheckEvent is the entry for each event. With no controller it forgets every
 * copy; otherwise it counts the per-minute call and runs CheckLateMarks, NoteReads, FollowStore
 * and CheckNeverMissed in that order. That order means marks are judged against the copies and
 * reads known before the event, and a copy the event marked is dropped, with its excuse, before
 * its deadline is checked. BeforeCall notes which copies came to stand before a call.
 * UserChangedReadFlag and KeptCopyMayComeBack feed the takenAsRead and madeUnread sets, which
 * outlive a controller.
 */
#include "fuzz/session/late_copy_oracle.h"

#include <algorithm>
#include <limits>

#include "crosspost/folder_index.h"
#include "crosspost/id_text.h"
#include "crosspost/late_copies.h"
#include "fuzz/session/transcript.h"

namespace corvane {
namespace fuzz {

namespace {

// A copy that came to stand after this many per-minute calls is marked by
// the last of the next kMinutesToMark.
constexpr int64_t kMinutesToMark = 61;
// A header value this long may have been cut, and the plug-in drops it.
constexpr size_t kLongestHeaderId = 2046;

// The folder part of a mail id is the text before its last '?', or the whole id when it has none;
// "a?b?7" gives "a?b".
std::string FolderOf(const std::string& mailId) {
  size_t cut = mailId.rfind('?');
  return cut == std::string::npos ? mailId : mailId.substr(0, cut);
}

// The key part is the text after the last '?', empty when there is none; "a?b?7" gives "7".
std::string KeyOf(const std::string& mailId) {
  size_t cut = mailId.rfind('?');
  return cut == std::string::npos ? std::string() : mailId.substr(cut + 1);
}

// Either way of folding may take two folder ids for one: an excuse holds
// when either does.
bool MaybeSameFolder(const std::string& a, const std::string& b) {
  return MemoryPlatform::Fold(a) == MemoryPlatform::Fold(b) ||
         EqualFolderIds(a.c_str(), b.c_str());
}

// A promise holds only where both ways of folding take two data folders
// for one.
bool SameDataFolder(const std::string& a, const std::string& b) {
  // Both comparisons must agree here, the reverse of MaybeSameFolder, so a copy is held to a
  // promise only when neither reading of the ids tells the two data folders apart.
  return MemoryPlatform::Fold(a) == MemoryPlatform::Fold(b) &&
         EqualFolderIds(a.c_str(), b.c_str());
}

// The plug-in can read the record again and take its key.
bool Findable(const NearestRecord& record) {
  // The match must be strictly shorter than kLongestCheckedMatch, while the key may reach
  // kLongestPath itself.
  return record.matchLength < kLongestCheckedMatch &&
         record.key.size() <= kLongestPath;
}

// Its mail id is one the host can hold and find the folder of.
bool Nameable(const std::string& folderId, const NearestRecord& record) {
  std::string mailId = folderId + "?" + record.key;
  // find equals rfind only when the joined id holds just the one '?' added above, so a folder id
  // or key with a '?' of its own fails, since FolderOf and KeyOf would split it at the wrong
  // place.
  return mailId.size() <= kLongestPath && mailId.find('?') == mailId.rfind('?');
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// FollowStore adds this up for copies new to the oracle, to judge whether they may have pushed the
// store past kLateCopyTextLimit.
size_t TextBytesOf(const IndexWatch& watch, const LateCopy& copy) {
  size_t bytes = watch.dataFolder.size() + watch.folderId.size() +
                 watch.indexPath.size() + copy.messageId.size();
  for (const std::string& article : copy.articleMailIds) {
    bytes += article.size();
  }
  return bytes;
}

// The articles a copy waits for: those the plug-in names, after those it
// no longer names, the oldest going beyond the limit as in the plug-in.
std::vector<std::string> MergeArticles(const std::vector<std::string>& known,
                                       const std::vector<std::string>& named) {
  std::vector<std::string> merged;
  for (const std::string& article : known) {
    if (!Contains(named, article)) merged.push_back(article);
  }
  merged.insert(merged.end(), named.begin(), named.end());
  // Were the limit 2, known {a, b} and named {b, c} give a, then b, c; the first, a, is cut,
  // leaving b, c.
  if (merged.size() > kArticlesPerLateCopy) {
    merged.erase(merged.begin(), merged.end() - kArticlesPerLateCopy);
  }
  return merged;
}

std::string Describe(const std::string& messageId, const std::string& folder) {
  return ShowText(messageId) + " in " + ShowText(folder);
}

}  // namespace

// Only what belongs to the controller goes; takenAsRead, madeUnread, propagatedAs, inexactArticles
// and the parsed indexes describe host mails and files and are kept.
void LateCopyOracle::ControllerEnded() {
  awaited.clear();
  minutes = 0;
  storedCopies = 0;
  storedTextBytes = 0;
}

std::string LateCopyOracle::MailKey(const std::string& dataFolder,
                                    const std::string& mailId) const {
  // The data folder is folded but the mail id is not; the line feed between them lets
  // KeptCopyMayComeBack pick out one data folder's keys by prefix.
  return MemoryPlatform::Fold(dataFolder) + '\n' + mailId;
}

void LateCopyOracle::UserChangedReadFlag(const std::string& dataFolder,
                                         const std::string& mailId, bool read) {
  const std::string key = MailKey(dataFolder, mailId);
  // The user reading the mail itself lifts the promise that it stays unread.
  if (read) {
    madeUnread.erase(key);
    return;
  }
  // A mail the plug-in took as read counts as read whatever its flag says:
  // it was propagated as the user read it.
  auto taken = takenAsRead.find(key);
  if (taken == takenAsRead.end()) return;
  // Merged, not replaced, so ids made unread earlier stay promised.
  madeUnread[key].insert(taken->second.begin(), taken->second.end());
  takenAsRead.erase(taken);
}

void LateCopyOracle::KeptCopyMayComeBack(const std::string& dataFolder,
                                         const std::string& folderId,
                                         const std::string& messageId) {
  const std::string prefix = MemoryPlatform::Fold(dataFolder) + '\n';
  const std::string folder = MemoryPlatform::Fold(folderId);
  const std::string id = MemoryPlatform::Fold(messageId);
  // Only mails of this data folder whose folder part folds like `folderId` lose the id; other
  // folders keep their promise.
  for (auto& unread : madeUnread) {
    if (unread.first.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string mailId = unread.first.substr(prefix.size());
    if (MemoryPlatform::Fold(FolderOf(mailId)) == folder) {
      unread.second.erase(id);
    }
  }
}

void LateCopyOracle::CheckEvent(const LateEvent& event,
                                const SessionOracle& checked,
                                MemoryPlatform& platform,
                                const CrosspostReader* controller) {
  // With no controller running, everything it awaited goes and the minute count restarts at zero.
  if (controller == nullptr) {
    ControllerEnded();
    return;
  }
  if (event.minute) ++minutes;
  const LateCopyStore& store = controller->LateCopies();
  // The plug-in's count must equal the oracle's after this event's minute is added.
  Require(store.Minutes() == minutes, "the plug-in counts every minute",
          std::to_string(store.Minutes()) + " of " + std::to_string(minutes));
  // CheckLateMarks reads awaited, propagatedAs and madeUnread before NoteReads and FollowStore
  // change them for this event; FollowStore erases marked copies before CheckNeverMissed times
  // those left.
  CheckLateMarks(event, checked, platform);
  NoteReads(event, checked, platform);
  FollowStore(event, checked, platform, store);
  CheckNeverMissed(event, platform);
}

std::vector<NearestRecord> LateCopyOracle::RecordsSeen(
    const std::string& indexPath, const std::string& idKey,
    const SessionOracle& checked, MemoryPlatform& platform) const {
  std::vector<const std::string*> versions;
  const std::string path = MemoryPlatform::Fold(indexPath);
  if (const std::vector<std::string>* read = checked.IndexVersions(path)) {
    for (const std::string& version : *read) versions.push_back(&version);
  }
  // The version the event left comes last, so a mark may match a version it read or the final
  // file.
  if (const MemoryPlatform::Node* index = platform.FindFile(indexPath)) {
    versions.push_back(&index->content);
  }
  std::vector<NearestRecord> records;
  for (const std::string* version : versions) {
    std::map<std::string, NearestRecord> nearest = NearestRecordsById(*version);
    auto found = nearest.find(idKey);
    if (found != nearest.end()) records.push_back(found->second);
  }
  return records;
}

std::set<std::string> LateCopyOracle::IdsMarkedLate(
    const EventFacts::Mark& mark, const LateEvent& event,
    const SessionOracle& checked, MemoryPlatform& platform) const {
  const std::string folder = FolderOf(mark.mailId);
  std::set<std::string> candidates;
  // Candidates come from two sides: the ids the article was propagated with in this data folder,
  // and awaited copies whose folder may be the mark's, in a data folder both folds agree on,
  // waiting for this article.
  auto propagated = propagatedAs.find(MailKey(event.dataFolder, mark.article));
  if (propagated != propagatedAs.end()) candidates = propagated->second;
  for (const auto& entry : awaited) {
    const Awaited& copy = entry.second;
    if (MaybeSameFolder(folder, copy.folderId) &&
        SameDataFolder(copy.dataFolder, event.dataFolder) &&
        Contains(copy.articles, mark.article)) {
      candidates.insert(copy.idKey);
    }
  }
  std::set<std::string> ids;
  // Joined as plain strings, with no separator added.
  const std::string indexPath = event.dataFolder + folder + "Folder.idx";
  for (const std::string& id : candidates) {
    for (const NearestRecord& record :
         RecordsSeen(indexPath, id, checked, platform)) {
      // An id counts only when some seen version's record for it holds exactly the mark's key, so
      // a mark under an older record's key matches none.
      if (record.key == KeyOf(mark.mailId)) ids.insert(id);
    }
  }
  return ids;
}

void LateCopyOracle::CheckLateMarks(const LateEvent& event,
                                    const SessionOracle& checked,
                                    MemoryPlatform& platform) {
  for (const EventFacts::Mark& mark : checked.Facts().marks) {
    if (!mark.late) continue;
    const std::string article = MailKey(event.dataFolder, mark.article);
    std::set<std::string> ids = IdsMarkedLate(mark, event, checked, platform);
    // A mark matching no id passes only for an article whose id the fuzzer could not tell exactly.
    Require(!ids.empty() || inexactArticles.count(article) != 0,
            "a late copy is marked under its id's record nearest the end",
            mark.mailId + " for " + mark.article);
    auto unread = madeUnread.find(MailKey(event.dataFolder, mark.mailId));
    if (unread == madeUnread.end() || unread->second.empty()) continue;
    // Fails only when at least one id matched and every matched id is one the user made this mail
    // unread under; with none matched, allUnread starts false.
    bool allUnread = !ids.empty();
    for (const std::string& id : ids) {
      allUnread = allUnread && unread->second.count(id) != 0;
    }
    Require(!allUnread, "a copy the user made unread stays unread",
            mark.mailId + " for " + mark.article);
  }
}

void LateCopyOracle::NoteReads(const LateEvent& event,
                               const SessionOracle& checked,
                               MemoryPlatform& platform) {
  const EventFacts& facts = checked.Facts();
  for (const EventFacts::Mark& mark : facts.marks) {
    std::set<std::string>& taken =
        takenAsRead[MailKey(event.dataFolder, mark.mailId)];
    if (mark.late) {
      // A late mark takes the mail as read under each id it may be for; a plain mark does so under
      // its article's written id, and only when the header gives it exactly.
      std::set<std::string> ids = IdsMarkedLate(mark, event, checked, platform);
      taken.insert(ids.begin(), ids.end());
      continue;
    }
    std::string id;
    bool plain = false;
    if (mails.writtenId(mark.article, &id, &plain) && plain) {
      taken.insert(MemoryPlatform::Fold(id));
    }
  }
  for (const std::string& mailId : facts.headersGiven) {
    std::string id;
    bool plain = false;
    if (!mails.writtenId(mailId, &id, &plain)) continue;
    // An article of that id is read again: its copies may be marked anew.
    const std::string compared = IdForComparison(id);
    // Every mail in any data folder loses that id from madeUnread, compared by IdForComparison; an
    // empty comparison form clears nothing.
    for (auto& unread : madeUnread) {
      for (auto it = unread.second.begin(); it != unread.second.end();) {
        it = IdForComparison(*it) == compared && !compared.empty()
                 ? unread.second.erase(it)
                 : std::next(it);
      }
    }
    const std::string article = MailKey(event.dataFolder, mailId);
    // An id the plug-in may read otherwise than written cannot be followed by its bytes, so such
    // an article only relaxes CheckLateMarks.
    if (!plain) {
      inexactArticles.insert(article);
      continue;
    }
    propagatedAs[article].insert(MemoryPlatform::Fold(id));
    // The plug-in holds the mail in hand only when it went on to propagate
    // it: a header id it could take whole, in a news folder.
    const std::string newsIni =
        event.dataFolder + FolderOf(mailId) + "news.ini";
    if (id.size() <= kLongestHeaderId && newsIni.size() <= kLongestPath &&
        platform.FindFile(newsIni) != nullptr) {
      takenAsRead[article].insert(MemoryPlatform::Fold(id));
    }
  }
}

const char* LateCopyOracle::ExcuseFor(const Awaited& copy,
                                      const LateEvent& event,
                                      const SessionOracle& checked,
                                      MemoryPlatform& platform,
                                      bool arrived) const {
  // Reasons are tried in a fixed order, and the first that holds is returned; the text goes only
  // into the log.
  if (!SameDataFolder(copy.dataFolder, event.dataFolder)) {
    return "the host's data folder is another";
  }
  const EventFacts& facts = checked.Facts();
  // Matches when the mail's written id, in its comparison form and not empty, equals the copy's id
  // in that form.
  auto sameId = [this, &copy](const std::string& mailId) {
    std::string id;
    bool plain = false;
    return mails.writtenId(mailId, &id, &plain) &&
           !IdForComparison(id).empty() &&
           IdForComparison(id) == IdForComparison(copy.messageId);
  };
  for (const EventFacts::Mark& mark : facts.marks) {
    if (MaybeSameFolder(FolderOf(mark.mailId), copy.folderId) &&
        (Contains(copy.articles, mark.article) || sameId(mark.article))) {
      return "marked";
    }
  }
  for (const std::string& mailId : facts.headersGiven) {
    if (MaybeSameFolder(FolderOf(mailId), copy.folderId) && sameId(mailId)) {
      return "the user read that copy";
    }
  }
  bool allUnread = true;
  for (const std::string& article : copy.articles) {
    // An article read earlier still counts as unread when this event found it unread, but only for
    // a copy dropped now.
    bool unread = !mails.isRead(article) ||
                  (arrived && facts.foundUnread.count(article) != 0);
    allUnread = allUnread && unread;
  }
  if (allUnread) return "its articles are unread";
  // Either clock is enough: the per-minute count or the event's seconds reaching the lifetime.
  if (minutes - copy.rememberedAtMinute >=
          static_cast<int64_t>(kLateCopyLifetimeMinutes) ||
      event.now - copy.rememberedAt >= kLateCopyLifetimeSeconds) {
    return "its day is over";
  }
  // Survivors of sequence 5 and 9 give oldestSurvivor 5, so a missing copy of sequence 3 is
  // excused and one of 7 is not.
  if (roomMade && copy.sequence < oldestSurvivor) {
    return "the bounds made room";
  }
  if (arrived) {
    // Any seen version whose record the plug-in could read again, but whose key makes no mail id
    // the host can hold, excuses the copy.
    for (const NearestRecord& record :
         RecordsSeen(copy.indexPath, copy.idKey, checked, platform)) {
      if (Findable(record) && !Nameable(copy.folderId, record)) {
        return "its key names no mail";
      }
    }
  }
  return nullptr;
}

void LateCopyOracle::FollowStore(const LateEvent& event,
                                 const SessionOracle& checked,
                                 MemoryPlatform& platform,
                                 const LateCopyStore& store) {
  const LateCopyStore::WatchMap& watches = store.Watches();
  // Looks a key up in the plug-in's store, watch by watch key and then copy by id key; null when
  // either is missing.
  auto stored = [&watches](const Key& key) -> const LateCopy* {
    auto watch = watches.find(key.first);
    if (watch == watches.end()) return nullptr;
    auto copy = watch->second.copies.find(key.second);
    return copy == watch->second.copies.end() ? nullptr : &copy->second;
  };

  // Whether this event may have dropped the oldest copies to make room.
  size_t newCopies = 0;
  size_t newBytes = 0;
  // A survivor is a copy followed as held with an unchanged sequence; every other stored copy, new
  // or renewed, counts toward the room it may have taken.
  oldestSurvivor = std::numeric_limits<uint64_t>::max();
  for (const auto& watch : watches) {
    for (const auto& copy : watch.second.copies) {
      auto known = awaited.find(Key(watch.first, copy.first));
      if (known != awaited.end() && known->second.held &&
          known->second.sequence == copy.second.sequence) {
        oldestSurvivor = std::min(oldestSurvivor, copy.second.sequence);
      } else {
        ++newCopies;
        newBytes += TextBytesOf(watch.second, copy.second);
      }
    }
  }
  // The count limit is reached at equality, while the text limit must be passed.
  roomMade = storedCopies + newCopies >= kLateCopyLimit ||
             storedTextBytes + newBytes > kLateCopyTextLimit;

  for (auto entry = awaited.begin(); entry != awaited.end();) {
    Awaited& copy = entry->second;
    if (stored(entry->first) != nullptr) {
      ++entry;
      continue;
    }
    if (const char* excuse =
            ExcuseFor(copy, event, checked, platform, copy.held)) {
      CORVANE_SAY(
          "    no longer awaited: " + Describe(copy.messageId, copy.folderId) +
          " (" + excuse + ")");
      entry = awaited.erase(entry);
      continue;
    }
    // With no excuse the copy stays followed but not held, so CheckNeverMissed still holds it to
    // its deadline.
    if (copy.held) {
      CORVANE_SAY("    the plug-in stops awaiting " +
                  Describe(copy.messageId, copy.folderId) +
                  " for no stated reason");
      copy.held = false;
    }
    ++entry;
  }

  for (const auto& watch : watches) {
    for (const auto& entry : watch.second.copies) {
      const LateCopy& copy = entry.second;
      const Key key(watch.first, entry.first);
      auto known = awaited.find(key);
      if (known != awaited.end() && known->second.held &&
          known->second.sequence == copy.sequence) {
        continue;
      }
      // Copies new or renewed in an opening event must carry this event's minute and second;
      // copies a restart brings back in other events keep their ages.
      Require(!event.opening || (copy.rememberedAtMinute == minutes &&
                                 copy.rememberedAt == event.now),
              "a late copy's day starts when it is remembered",
              Describe(copy.messageId, watch.second.folderId));
      // Creates the entry when the copy is new; otherwise it still holds the previous state, which
      // ExcuseFor reads below.
      Awaited& followed = awaited[key];
      // A copy forgotten and remembered anew within the event starts with
      // the article that remembered it; otherwise none of its articles
      // may go but the oldest beyond the limit.
      const bool fresh =
          known == awaited.end() ||
          ExcuseFor(followed, event, checked, platform, false) != nullptr;
      std::vector<std::string> articles =
          fresh ? copy.articleMailIds
                : MergeArticles(followed.articles, copy.articleMailIds);
      // For a copy held until now and not excused, the merge must change nothing: the plug-in's
      // list must already keep every known article, apart from the oldest beyond the limit.
      Require(fresh || !followed.held || articles == copy.articleMailIds,
              "a late copy waits for every article it was remembered for",
              Describe(copy.messageId, watch.second.folderId));
      followed.dataFolder = watch.second.dataFolder;
      followed.folderId = watch.second.folderId;
      followed.indexPath = watch.second.indexPath;
      followed.messageId = copy.messageId;
      followed.idKey = entry.first;
      followed.articles = std::move(articles);
      followed.held = true;
      followed.sequence = copy.sequence;
      followed.rememberedAtMinute = copy.rememberedAtMinute;
      followed.rememberedAt = copy.rememberedAt;
    }
  }
  // The next event counts its new copies against these.
  storedCopies = store.size();
  storedTextBytes = store.TextBytes();

  // Ages are checked only on per-minute events, and a held copy must be younger than its lifetime
  // by both clocks.
  if (!event.minute) return;
  for (const auto& entry : awaited) {
    const Awaited& copy = entry.second;
    if (!copy.held) continue;
    Require(minutes - copy.rememberedAtMinute <
                    static_cast<int64_t>(kLateCopyLifetimeMinutes) &&
                event.now - copy.rememberedAt < kLateCopyLifetimeSeconds,
            "a late copy is kept a day at most",
            Describe(copy.messageId, copy.folderId) +
                ", remembered at minute " +
                std::to_string(copy.rememberedAtMinute) + " and second " +
                std::to_string(copy.rememberedAt) + ", now " +
                std::to_string(minutes) + " and " + std::to_string(event.now));
  }
}

bool LateCopyOracle::AnyArticleRead(const Awaited& copy) const {
  for (const std::string& article : copy.articles) {
    if (mails.isRead(article)) return true;
  }
  return false;
}

const NearestRecord* LateCopyOracle::UsableRecord(const Awaited& copy,
                                                  MemoryPlatform& platform) {
  const MemoryPlatform::Node* index = platform.FindFile(copy.indexPath);
  if (index == nullptr) return nullptr;
  // Reparsed only when the file's bytes changed since the last parse of that folded path; the
  // returned pointer points into this cache.
  ParsedIndex& known = parsed[MemoryPlatform::Fold(copy.indexPath)];
  if (known.content != index->content) {
    known.content = index->content;
    known.nearest = NearestRecordsById(known.content);
  }
  auto found = known.nearest.find(copy.idKey);
  if (found == known.nearest.end() || !Findable(found->second) ||
      !Nameable(copy.folderId, found->second)) {
    return nullptr;
  }
  return &found->second;
}

const NearestRecord* LateCopyOracle::AwaitedRecord(
    const Awaited& copy, const std::string& dataFolder,
    MemoryPlatform& platform) {
  // The data folder must agree by both folds, and an article must be read, before the index is
  // looked at.
  return SameDataFolder(copy.dataFolder, dataFolder) && AnyArticleRead(copy)
             ? UsableRecord(copy, platform)
             : nullptr;
}

size_t LateCopyOracle::FoldersWatched() const {
  std::set<std::string> watches;
  // Distinct watch keys of every followed copy, held or not.
  for (const auto& entry : awaited) watches.insert(entry.first.first);
  return watches.size();
}

void LateCopyOracle::BeforeCall(const std::string& dataFolder,
                                MemoryPlatform& platform) {
  const size_t folders = FoldersWatched();
  for (auto& entry : awaited) {
    Awaited& copy = entry.second;
    const NearestRecord* record = AwaitedRecord(copy, dataFolder, platform);
    // A copy coming to stand before the call starts its clock at the count before that call's
    // minute.
    if (record != nullptr && !copy.standing) {
      CORVANE_SAY("    " + Describe(copy.messageId, copy.folderId) +
                  " stands under key " + ShowText(record->key) +
                  " after minute " + std::to_string(minutes));
      copy.standingSince = minutes;
      copy.foldersWatched = 0;
    }
    // A copy that stops standing loses its clock; a standing one raises foldersWatched to the most
    // folders watched while it stood.
    copy.standing = record != nullptr;
    if (copy.standing) {
      copy.foldersWatched = std::max(copy.foldersWatched, folders);
    }
  }
}

void LateCopyOracle::CheckNeverMissed(const LateEvent& event,
                                      MemoryPlatform& platform) {
  const size_t folders = FoldersWatched();
  for (auto& entry : awaited) {
    Awaited& copy = entry.second;
    const NearestRecord* record =
        AwaitedRecord(copy, event.dataFolder, platform);
    // A copy that no longer stands usably is off the clock.
    if (record == nullptr) {
      copy.standing = false;
      continue;
    }
    const bool disturbed =
        event.disturbedIndexes.count(MemoryPlatform::Fold(copy.indexPath)) != 0;
    // Coming to stand only after the call, or an index rewritten or failing to read during the
    // event, restarts the clock at this minute.
    if (!copy.standing || disturbed) {
      if (!copy.standing) {
        CORVANE_SAY("    " + Describe(copy.messageId, copy.folderId) +
                    " stands under key " + ShowText(record->key) +
                    " after minute " + std::to_string(minutes));
      }
      copy.standing = true;
      copy.standingSince = minutes;
      copy.foldersWatched = folders;
      continue;
    }
    copy.foldersWatched = std::max(copy.foldersWatched, folders);
    // Each other folder may take the hourly whole search's call once
    // before this one's.
    const int64_t queued =
        copy.foldersWatched > 1 ? static_cast<int64_t>(copy.foldersWatched) - 1
                                : 0;
    // Standing since minute 10 with 3 folders watched gives queued 2, so minutes minus 10 must
    // stay below 63, that is, the copy must be marked by minute 72.
    Require(minutes - copy.standingSince < kMinutesToMark + queued,
            "a late copy that stands in its index is marked within 61 minutes",
            Describe(copy.messageId, copy.folderId) + " under key " +
                record->key + ", standing since minute " +
                std::to_string(copy.standingSince));
  }
}

}  // namespace fuzz
}  // namespace corvane
