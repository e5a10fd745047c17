// Plays whole sessions of the host against the plug-in: the host starts,
// opens mails, switches mailboxes and data folders, changes its AlwaysRead
// setting, lets minutes pass (its clock moving on, or not) and ends
// retrievals, and between its calls rewrites the mailboxes' files, or
// holds an index locked or fails a read of it during the next call. The
// input is the program of those events; after every one the fuzzer checks
// what the plug-in did, above all that every mail it marked read is a copy
// of the article that was read, and that a late copy is marked once it
// stands in its index, within the hour, but never after the user made it
// unread (late_copy_oracle.h).
//
// The input, byte by byte: a mode byte (bit 0 the shared text buffer, bit
// 1 a host without BKA_SetStatus, bit 2 the adversarial mode, in which the
// index being read is rewritten in the middle of a lookup, bit 3 late
// arrivals: each mail opened first is a new article whose copies are in no
// index, and appended records mostly bring a copy of the mail opened
// last), then events,
// each a kind byte followed by its own bytes (see Session::Play). A missing
// byte reads as 0. With CORVANE_SESSION_TRANSCRIPT=1 in the environment
// the fuzzer writes what happened to stderr: the events, the host calls,
// the marks and the file changes, so that a finding can be read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crosspost/late_copies.h"
#include "crosspost/late_file.h"
#include "fuzz/session/index_records.h"
#include "fuzz/session/late_copy_oracle.h"
#include "fuzz/session/memory_platform.h"
#include "fuzz/session/session_host.h"
#include "fuzz/session/session_oracle.h"
#include "fuzz/session/session_program.h"
#include "fuzz/session/transcript.h"
#include "host/host_api.h"
#include "shell/exports.h"
#include "shell/plugin_module.h"

namespace {

using corvane::fuzz::FormatIndexRecord;
using corvane::fuzz::HostCall;
using corvane::fuzz::IndexHeaderLine;
using corvane::fuzz::IndexRecord;
using corvane::fuzz::LateCopyOracle;
using corvane::fuzz::LateEvent;
using corvane::fuzz::MemoryPlatform;
using corvane::fuzz::ReadIndexRecords;
using corvane::fuzz::Require;
using corvane::fuzz::SessionHost;
using corvane::fuzz::SessionOracle;
using corvane::fuzz::SessionProgram;
using corvane::fuzz::ShowText;

// --- The world: two mailboxes of news folders below each of two data
// folders ---

// The host starts in the first. The third is the first in other case,
// which names the same folder; the second holds the same folders, with
// the ids under other keys.
const char* const kDataFolders[] = {"D\\", "E\\", "d\\"};
constexpr size_t kWorlds = 2;
const char* const kMailboxes[] = {"M1\\", "M2\\"};
// The last is a folder without news.ini, which only a bare "fj" leads to.
const char* const kFolders[] = {"fj\\a\\",  "fj\\b\\", "fj\\c\\d\\",
                                "alt\\e\\", "moved\\", "fj\\"};
constexpr size_t kFolderCount = 6;
const char* const kKeys[] = {"1", "2", "3", "4", "7", "9"};
const char* const kIds[] = {"<a@x>", "<b@x>", "<c@x>", "<d@z>"};
// Stands in other header fields and in bodies, and some records hold it:
// a parser that took the Message-Id from there would mark one of those.
const char kDecoyId[] = "<decoy@z>";

std::string LongId() { return "<" + std::string(3000, 'L') + "@x>"; }

// The world of a data folder: 0 for the first, 1 for the second.
size_t WorldOf(const std::string& dataFolder) {
  return MemoryPlatform::Fold(dataFolder) == "e\\" ? 1 : 0;
}

// A Message-Id that the plug-in reads from a header as it stands: nothing
// before or after it to trim, nothing to cut it short.
bool IsPlainId(const std::string& id) {
  return !id.empty() && id.size() < 2047 &&
         static_cast<unsigned char>(id.front()) > ' ' &&
         static_cast<unsigned char>(id.back()) > ' ' &&
         id.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A header: its text, the Message-Id the fuzzer wrote into it, and
// whether it gives that id plainly.
struct Header {
  std::string text;
  std::string messageId;
  bool plain = false;
};

Header DefaultHeader(const std::string& messageId) {
  return {"Path: srv\r\nMessage-Id: " + messageId +
              "\r\nXref: srv fj.a:1 fj.b:2 fj.c.d:3 alt.e:4 "
              "ruled.group:5\r\nSubject: s\r\n\r\nbody\r\n",
          messageId, IsPlainId(messageId)};
}

// The index that folder kFolders[folder] starts with, in either mailbox
// of `world`: keys 1 to 4 holding the four ids, each folder and world in
// another order, and the decoy under key 7.
const std::string& InitialIndex(size_t world, size_t folder) {
  static const std::vector<std::string>* indexes = [] {
    auto* made = new std::vector<std::string>;
    for (size_t w = 0; w < kWorlds; ++w) {
      for (size_t f = 0; f < kFolderCount; ++f) {
        std::string index = IndexHeaderLine();
        for (size_t k = 0; k < 4; ++k) {
          index += FormatIndexRecord(kKeys[k], kIds[(f + k + w) % 4]);
        }
        made->push_back(index + FormatIndexRecord("7", kDecoyId));
      }
    }
    return made;
  }();
  return (*indexes)[world * kFolderCount + folder];
}

// The Message-Id of a mail of the initial indexes of `world`, whose header
// the host makes when the mail is first asked for.
bool InitialMessageId(size_t world, const std::string& mailId,
                      std::string* messageId) {
  for (const char* mailbox : kMailboxes) {
    for (size_t f = 0; f < kFolderCount; ++f) {
      std::string folder = std::string(mailbox) + kFolders[f] + "?";
      if (mailId.compare(0, folder.size(), folder) != 0) continue;
      const std::string key = mailId.substr(folder.size());
      for (size_t k = 0; k < 4; ++k) {
        if (key == kKeys[k]) {
          *messageId = kIds[(f + k + world) % 4];
          return true;
        }
      }
      if (key == "7") {
        *messageId = kDecoyId;
        return true;
      }
    }
  }
  return false;
}

// An index's header line, its whole record lines and the bytes after its
// last line feed.
struct IndexLines {
  std::string header;
  std::vector<std::string> records;
  std::string tail;
};

IndexLines SplitIndexLines(const std::string& content) {
  IndexLines lines;
  size_t begin = content.find('\n');
  if (begin == std::string::npos) {
    lines.tail = content;
    return lines;
  }
  lines.header = content.substr(0, ++begin);
  for (size_t end; (end = content.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    lines.records.push_back(content.substr(begin, end + 1 - begin));
  }
  lines.tail = content.substr(begin);
  return lines;
}

std::string JoinIndexLines(const IndexLines& lines) {
  std::string content = lines.header;
  for (const std::string& record : lines.records) content += record;
  return content + lines.tail;
}

std::string ReverseRecords(const std::string& content) {
  IndexLines lines = SplitIndexLines(content);
  std::reverse(lines.records.begin(), lines.records.end());
  return JoinIndexLines(lines);
}

// `content` with record `which` (of those with eight fields or more) holding
// `id` in field 6 and its subject, field 3, made as much shorter or longer,
// so that the index keeps its length; empty when no record can.
std::string WithIdInRecord(const std::string& content, size_t which,
                           const std::string& id) {
  IndexLines lines = SplitIndexLines(content);
  std::vector<std::string*> candidates;
  for (std::string& record : lines.records) {
    if (std::count(record.begin(), record.end(), '\x01') >= 7) {
      candidates.push_back(&record);
    }
  }
  if (candidates.empty()) return std::string();
  std::string& record = *candidates[which % candidates.size()];
  std::vector<size_t> separators;
  for (size_t at = 0; separators.size() < 7; ++at) {
    at = record.find('\x01', at);
    separators.push_back(at);
  }
  const size_t subjectLength = separators[3] - separators[2] - 1;
  const size_t idLength = separators[6] - separators[5] - 1;
  if (id.size() > idLength + subjectLength) return std::string();
  const size_t newSubjectLength = subjectLength + idLength - id.size();
  std::string subject = record.substr(separators[2] + 1, subjectLength);
  subject.resize(newSubjectLength, 's');
  record = record.substr(0, separators[2] + 1) + subject +
           record.substr(separators[3], separators[5] + 1 - separators[3]) +
           id + record.substr(separators[6]);
  return JoinIndexLines(lines);
}

class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Play(SessionProgram& program);

 private:
  enum EventKind {
    kStart,
    kExit,
    kReload,
    kOpenMail,
    kUserMarksRead,
    kUserMarksUnread,
    kSwitchMailbox,
    kChangeAlwaysRead,
    kMinutesPass,
    kRetrievalEnds,
    kAppendRecord,
    kCompactIndex,
    kDamageFile,
    kRemoveFile,
    kRewriteRules,
    kAppendLongRecord,
    kReadManyArticles,
    kChangeDataFolder,
    kUserMakesCopyUnread,
    kIndexFault,
    kRewriteSameLength,
    kEventKinds
  };

  // The Message-Id the fuzzer wrote into a mail's header, and whether the
  // header gives it plainly (IsPlainId, no blanks or folding around it).
  struct WrittenId {
    std::string id;
    bool plain = false;
  };
  // The mails of a data folder the host does not show at the moment.
  struct MailWorld {
    std::map<std::string, SessionHost::Mail> mails;
    std::map<std::string, WrittenId> writtenIds;
  };
  // A failure of one index during the next plug-in call.
  struct IndexFault {
    enum Kind { kLocked, kOpenFails, kReadFails, kReadShort, kKinds };
    std::string foldedPath;  // empty: none
    size_t kind = kLocked;
    // Which open or read of the index fails (not for kLocked).
    int ordinal = 0;
    int met = 0;
  };

  void BuildWorld();
  void DefineMail(const std::string& mailId, const std::string& messageId);
  void SetMailHeader(const std::string& mailId, const Header& header);
  void Load();
  void Unload();
  // Going without BKC_OnExit, the plug-in leaves its kept files as last
  // written, up to a minute behind: what they name may come back.
  void ExcuseWhatTheKeptFilesStillName();
  std::string IndexPath(const std::string& folderId) const {
    return host.dataFolder + folderId + "Folder.idx";
  }

  // Host events: each calls the plug-in at most once.
  void CallPlugin(const char* what, int (*call)(Session*),
                  SessionProgram& program);
  void OpenMail(SessionProgram& program);
  void SetReadFlag(SessionProgram& program, bool read);
  void SwitchMailbox(SessionProgram& program);
  void ChangeAlwaysRead(SessionProgram& program);
  void PassMinutes(SessionProgram& program);
  void ReadManyArticles(SessionProgram& program);
  void ChangeDataFolder(SessionProgram& program);
  void MakeCopyUnread(SessionProgram& program);
  void ChangeReadFlag(const std::string& mailId, bool read);

  // The files' side, between two host events.
  std::string PickFolder(SessionProgram& program);
  std::string PickMail(SessionProgram& program);
  std::string PickRecordId(SessionProgram& program);
  std::string PickKey(SessionProgram& program);
  Header MakeHeader(SessionProgram& program);
  void AppendRecord(SessionProgram& program);
  void CompactIndex(SessionProgram& program);
  void DamageFile(SessionProgram& program);
  void RemoveFile(SessionProgram& program);
  void RewriteRules(SessionProgram& program);
  void AppendLongRecord(SessionProgram& program);
  void RewriteWhileRead(const std::string& foldedPath);
  void ArmIndexFault(SessionProgram& program);
  bool IndexFaultHits(const std::string& foldedPath, bool open);
  void RewriteSameLength(SessionProgram& program);
  void NoteDuringCall(const std::string& text);

  // The checks after every event.
  bool WrittenMessageId(const std::string& mailId, std::string* messageId,
                        bool* plain = nullptr);
  void CheckEvent();

  MemoryPlatform platform;
  SessionHost host;
  corvane::Platform* previousPlatform = nullptr;
  bool adversarial = false;
  bool followLastArticle = false;
  // The Message-Id of the mail opened last, as the fuzzer wrote it.
  std::string lastArticleId;
  bool withSetStatus = true;
  bool loaded = false;
  // The clock, in seconds, which the platform tells and files take.
  int64_t now = 1000000;
  // What the slowest events may still take in this session.
  int minutesLeft = 1500;
  size_t articlesLeft = 300;
  int tooLongRecordsLeft = 1;
  std::vector<corvane::CrosspostReader*> lostControllers;

  // The Message-Id that the fuzzer wrote into each mail's header, in the
  // host's data folder of the moment; the other data folder's mails wait
  // here, by folded data folder.
  std::map<std::string, WrittenId> writtenIds;
  std::map<std::string, MailWorld> hiddenWorlds;
  // The mails the plug-in marked or propagated last, newest last.
  std::vector<std::string> takenAsRead;
  SessionOracle oracle{kDataFolders[0],
                       [this](const std::string& mailId, std::string* id) {
                         return WrittenMessageId(mailId, id);
                       }};
  LateCopyOracle lateOracle{corvane::fuzz::HostMails{
      [this](const std::string& mailId) {
        const SessionHost::Mail* mail = host.FindMail(mailId);
        return mail != nullptr && (mail->status & 1) != 0;
      },
      [this](const std::string& mailId, std::string* id, bool* plain) {
        return WrittenMessageId(mailId, id, plain);
      }}};
  // What the late copies' checks learn of the event under way.
  bool minuteCall = false;
  bool openCall = false;
  std::set<std::string> disturbedIndexes;
  IndexFault fault;
  bool faultArmed = false;
  // Adversarial mode: the index read of the current event before which the
  // index is rewritten (0 for none), and how.
  int rewriteAtRead = 0;
  int indexReads = 0;
  int rewriteKind = 0;
  // The mail id of the open event under way, which the host passes on.
  std::string openedMailId;
};

Session::~Session() {
  if (loaded) BKC_OnExit();
  for (corvane::CrosspostReader* controller : lostControllers) {
    delete controller;
  }
  delete corvane::pluginModule.controller;
  corvane::pluginModule = corvane::PluginModule();
  corvane::hostApi = corvane::HostApi();
  corvane::Platform::Replace(previousPlatform);
}

void Session::ExcuseWhatTheKeptFilesStillName() {
  std::set<std::string> seen;
  for (const char* dataFolder : kDataFolders) {
    if (!seen.insert(MemoryPlatform::Fold(dataFolder)).second) continue;
    const MemoryPlatform::Node* file =
        platform.FindFile(std::string(dataFolder) + corvane::kLateFileName);
    std::vector<corvane::SavedLateCopy> copies;
    if (file == nullptr || file->directory ||
        !corvane::DecodeLateFile(file->content, &copies)) {
      continue;
    }
    for (const corvane::SavedLateCopy& copy : copies) {
      for (const std::string& article : copy.articleMailIds) {
        oracle.MarkMayComeAgain(dataFolder, article, copy.folderId);
      }
      lateOracle.KeptCopyMayComeBack(dataFolder, copy.folderId,
                                     copy.messageId);
    }
  }
}

void Session::BuildWorld() {
  platform.now = now;
  host.mailbox = kMailboxes[0];
  for (size_t world = 0; world < kWorlds; ++world) {
    const std::string dataFolder = kDataFolders[world];
    for (const char* mailbox : kMailboxes) {
      for (size_t f = 0; f < kFolderCount; ++f) {
        std::string folderId = dataFolder + mailbox + kFolders[f];
        if (f + 1 < kFolderCount) {
          platform.WriteFile(folderId + "news.ini", "", now);
        }
        platform.WriteFile(folderId + "Folder.idx", InitialIndex(world, f),
                           now);
      }
    }
    platform.WriteFile(dataFolder + kMailboxes[0] + "IFilter.def",
                       ":Begin\r\n@0:X-Gazzet-To:ruled.group\t0\r\n!M:" +
                           std::string(kMailboxes[0]) + "moved\\\r\n:End\r\n",
                       now);
  }
  host.dataFolder = kDataFolders[0];
  platform.alwaysRead = std::string("\0\0\0\0", 4);
  host.defaultHeader = [this](const std::string& mailId) {
    std::optional<std::string> header;
    std::string messageId;
    if (InitialMessageId(WorldOf(host.dataFolder), mailId, &messageId)) {
      header = DefaultHeader(messageId).text;
    }
    return header;
  };
  platform.beforeRead = [this](const std::string& path) {
    RewriteWhileRead(path);
  };
  platform.openFails = [this](const std::string& path) {
    return IndexFaultHits(path, true);
  };
  platform.readResult = [this](const std::string& path, int64_t count) {
    if (!IndexFaultHits(path, false)) return count;
    return fault.kind == IndexFault::kReadFails ? int64_t{-1} : count / 2;
  };
  platform.onDebugWrite = [this](const char* text) {
    HostCall write;
    write.function = "debug";
    write.mailId = text;
    host.calls.push_back(write);
  };
}

void Session::DefineMail(const std::string& mailId,
                         const std::string& messageId) {
  SetMailHeader(mailId, DefaultHeader(messageId));
}

void Session::SetMailHeader(const std::string& mailId, const Header& header) {
  host.MailFor(mailId).header = header.text;
  writtenIds[mailId] = WrittenId{header.messageId, header.plain};
}

void Session::Load() {
  host.calls.clear();
  loaded = DllMain(&platform, 1, nullptr) == 1;
  CORVANE_SAY(std::string("  load: ") + (loaded ? "accepted" : "refused"));
}

void Session::Unload() {
  DllMain(&platform, 0, nullptr);
  // An unloaded library's memory goes with it; a controller the host did
  // not end first is lost, not destroyed.
  if (corvane::pluginModule.controller != nullptr) {
    lostControllers.push_back(corvane::pluginModule.controller);
  }
  corvane::pluginModule = corvane::PluginModule();
  corvane::hostApi = corvane::HostApi();
  loaded = false;
}

void Session::Play(SessionProgram& program) {
  uint8_t mode = program.Byte();
  host.sharedTextBuffer = (mode & 1) != 0;
  withSetStatus = (mode & 2) == 0;
  adversarial = (mode & 4) != 0;
  followLastArticle = (mode & 8) != 0;
  CORVANE_SAY(
      "mode: " + std::string(host.sharedTextBuffer ? "shared" : "separate") +
      " text buffer, " + (withSetStatus ? "with" : "without") +
      " BKA_SetStatus" +
      (adversarial ? ", indexes rewritten during lookups" : "") +
      (followLastArticle ? ", copies arrive late" : ""));
  previousPlatform = corvane::Platform::Replace(&platform);
  host.Install(&platform, withSetStatus);
  BuildWorld();
  Load();
  CallPlugin(
      "start", [](Session*) { return BKC_OnStart(); }, program);

  while (!program.AtEnd()) {
    switch (program.Pick(kEventKinds)) {
      case kStart:
        if (loaded) lateOracle.ControllerEnded();
        CallPlugin(
            "start", [](Session*) { return BKC_OnStart(); }, program);
        break;
      case kExit:
        if (loaded) lateOracle.ControllerEnded();
        CallPlugin(
            "exit", [](Session*) { return BKC_OnExit(); }, program);
        break;
      case kReload:
        CORVANE_SAY("unload and load again");
        ExcuseWhatTheKeptFilesStillName();
        Unload();
        lateOracle.ControllerEnded();
        Load();
        oracle.BeginEvent();
        disturbedIndexes.clear();
        CheckEvent();
        break;
      case kOpenMail:
        OpenMail(program);
        break;
      case kUserMarksRead:
        SetReadFlag(program, true);
        break;
      case kUserMarksUnread:
        SetReadFlag(program, false);
        break;
      case kSwitchMailbox:
        SwitchMailbox(program);
        break;
      case kChangeAlwaysRead:
        ChangeAlwaysRead(program);
        break;
      case kMinutesPass:
        PassMinutes(program);
        break;
      case kRetrievalEnds:
        CallPlugin(
            "retrieval ends", [](Session*) { return BKC_OnFinishRetrieve(0); },
            program);
        break;
      case kAppendRecord:
        AppendRecord(program);
        break;
      case kCompactIndex:
        CompactIndex(program);
        break;
      case kDamageFile:
        DamageFile(program);
        break;
      case kRemoveFile:
        RemoveFile(program);
        break;
      case kRewriteRules:
        RewriteRules(program);
        break;
      case kAppendLongRecord:
        AppendLongRecord(program);
        break;
      case kReadManyArticles:
        ReadManyArticles(program);
        break;
      case kChangeDataFolder:
        ChangeDataFolder(program);
        break;
      case kUserMakesCopyUnread:
        MakeCopyUnread(program);
        break;
      case kIndexFault:
        ArmIndexFault(program);
        break;
      case kRewriteSameLength:
        RewriteSameLength(program);
        break;
    }
  }
}

// --- Host events ---

void Session::CallPlugin(const char* what, int (*call)(Session*),
                         SessionProgram& program) {
  if (adversarial) {
    rewriteAtRead = program.Byte() % 8;
    rewriteKind = program.Byte();
  }
  if (!loaded) {
    CORVANE_SAY(std::string(what) + ": the plug-in is not loaded");
    return;
  }
  if (*what != '\0') CORVANE_SAY(what);
  lateOracle.BeforeCall(host.dataFolder, platform);
  oracle.BeginEvent();
  host.calls.clear();
  disturbedIndexes.clear();
  indexReads = 0;
  int answer = 0;
  try {
    answer = call(this);
  } catch (...) {
    Require(false, "no exception reaches the host", what);
  }
  rewriteAtRead = 0;
  faultArmed = false;
  Require(answer == 0, "every callback answers 0", what);
  CheckEvent();
}

void Session::OpenMail(SessionProgram& program) {
  std::string mailId = PickMail(program);
  uint8_t flags = program.Byte();
  if ((flags & 1) != 0) {
    Header header = MakeHeader(program);
    if ((flags & 4) != 0) {
      host.MailFor(mailId).header.reset();
      writtenIds[mailId] = WrittenId();
    } else {
      SetMailHeader(mailId, header);
    }
  } else if (followLastArticle && writtenIds.count(mailId) == 0) {
    // A new article, none of whose copies has arrived yet.
    DefineMail(mailId, "<s" + std::to_string(writtenIds.size()) + "@x>");
  }
  // Told without making the mail: the host should know no more of it than
  // a run without transcript does.
  const SessionHost::Mail* shown = host.FindMail(mailId);
  CORVANE_SAY("open " + ShowText(mailId) +
              (shown == nullptr ? " (a mail the host does not know)" : "") +
              (shown != nullptr && shown->header
                   ? ", header " + ShowText(*shown->header)
                   : ", no header"));
  host.currentMail = mailId;
  openedMailId = mailId;
  if (!WrittenMessageId(mailId, &lastArticleId)) lastArticleId.clear();
  openCall = true;
  CallPlugin(
      "  BKC_OnOpenMail",
      [](Session* session) {
        return BKC_OnOpenMail(
            session->host.TextForCallback(session->openedMailId));
      },
      program);
  openCall = false;
  // The host reads the mail it shows, at once or when the user lingers.
  if ((flags & 2) != 0) ChangeReadFlag(mailId, true);
}

void Session::SetReadFlag(SessionProgram& program, bool read) {
  std::string mailId = PickMail(program);
  CORVANE_SAY(std::string("the user marks ") + ShowText(mailId) +
              (read ? " read" : " unread"));
  ChangeReadFlag(mailId, read);
}

void Session::ChangeReadFlag(const std::string& mailId, bool read) {
  SessionHost::Mail& mail = host.MailFor(mailId);
  lateOracle.UserChangedReadFlag(host.dataFolder, mailId, read);
  mail.status = read ? (mail.status | 1) : (mail.status & ~1);
}

// The user makes unread a mail that the plug-in marked read, or that it
// propagated as the article read.
void Session::MakeCopyUnread(SessionProgram& program) {
  uint8_t choice = program.Byte();
  if (takenAsRead.empty()) {
    CORVANE_SAY("the user would make a copy unread, but none was read");
    return;
  }
  const std::string mailId =
      takenAsRead[takenAsRead.size() - 1 - choice % takenAsRead.size()];
  CORVANE_SAY("the user makes " + ShowText(mailId) + " unread again");
  ChangeReadFlag(mailId, false);
}

// The host names another data folder: the second, with the same folders
// and other mails in them, or the first again, in either case.
void Session::ChangeDataFolder(SessionProgram& program) {
  const std::string dataFolder = kDataFolders[program.Pick(3)];
  CORVANE_SAY("the host's data folder becomes " + ShowText(dataFolder));
  const std::string from = MemoryPlatform::Fold(host.dataFolder);
  const std::string to = MemoryPlatform::Fold(dataFolder);
  if (from != to) {
    MailWorld& left = hiddenWorlds[from];
    left.mails = std::move(host.mails);
    left.writtenIds = std::move(writtenIds);
    MailWorld& shown = hiddenWorlds[to];
    host.mails = std::move(shown.mails);
    writtenIds = std::move(shown.writtenIds);
    hiddenWorlds.erase(to);
  }
  host.dataFolder = dataFolder;
  oracle.SetDataFolder(dataFolder);
}

void Session::SwitchMailbox(SessionProgram& program) {
  switch (program.Pick(4)) {
    case 0:
    case 1:
      host.mailbox = kMailboxes[program.Pick(2)];
      break;
    case 2:
      host.mailbox = "";
      break;
    default:
      host.mailbox = program.Text(300);
  }
  CORVANE_SAY("the user switches to mailbox " + ShowText(host.mailbox));
}

void Session::ChangeAlwaysRead(SessionProgram& program) {
  platform.settingsKeyExists = true;
  switch (program.Pick(6)) {
    case 0:
      platform.alwaysRead.reset();
      break;
    case 1:
      platform.settingsKeyExists = false;
      break;
    case 2:
      platform.alwaysRead = std::string("\0\0\0\0", 4);
      break;
    case 3:
      platform.alwaysRead = std::string("\1\0\0\0", 4);
      break;
    case 4:
      platform.alwaysRead = std::string(1, static_cast<char>(program.Byte()));
      break;
    default:
      platform.alwaysRead = program.Text(8);
  }
  CORVANE_SAY("AlwaysRead: " + (platform.settingsKeyExists
                                    ? platform.alwaysRead
                                          ? ShowText(*platform.alwaysRead)
                                          : std::string("missing")
                                    : std::string("no settings key")));
}

// The count byte: from 0xF0 a whole day and a minute, to reach the end of
// a late copy's life; from 0xE0 an hour and a minute, the time a late copy
// that stands in its index has to be marked; else 1 to 4 minutes, bits 2
// and 3 telling the clock: a minute a call, standing still (the host's
// timer runs ahead of it, and every file written meanwhile has the time of
// the look before), a second a call, or 8 hours at the first call, as after
// the machine slept.
void Session::PassMinutes(SessionProgram& program) {
  uint8_t count = program.Byte();
  const int kDay = static_cast<int>(corvane::kLateCopyLifetimeMinutes);
  int minutes = count >= 0xF0 ? kDay + 1 : count >= 0xE0 ? 61 : 1 + count % 4;
  const size_t clock = count >= 0xE0 ? 0 : (count >> 2) % 4;
  // A day costs as much as a thousand short inputs; one a session.
  if (minutes > minutesLeft) minutes = 1;
  minutesLeft = std::max(0, minutesLeft - minutes);
  // Only the first minute is told; the calls and marks of all are.
  static const char* const kClocks[] = {"", ", the clock standing still",
                                        ", the clock a second a minute",
                                        ", the clock 8 hours on"};
  const std::string told =
      (minutes == 1 ? std::string("a minute passes")
                    : std::to_string(minutes) + " minutes pass") +
      kClocks[clock];
  static const int64_t kFirstStep[] = {60, 0, 1, 8 * 3600};
  static const int64_t kStep[] = {60, 0, 1, 60};
  for (int i = 0; i < minutes; ++i) {
    now += i == 0 ? kFirstStep[clock] : kStep[clock];
    platform.now = now;
    minuteCall = true;
    CallPlugin(
        i == 0 ? told.c_str() : "",
        [](Session*) { return BKC_OnEveryMinute(); }, program);
    minuteCall = false;
  }
}

// The user reads article after article whose copies have not arrived, so
// that the late copies reach the bounds of what the plug-in keeps.
void Session::ReadManyArticles(SessionProgram& program) {
  uint8_t choice = program.Byte();
  // Four late copies an article: 272 articles pass the bound of copies,
  // with long ids also that of their texts. Only two bytes ask for that
  // many, since each such event costs as much as a thousand short inputs.
  size_t count = choice >= 0xFE ? 272 : 1 + choice % 8;
  // As for days: the hundreds of articles, once a session.
  count = std::min(count, articlesLeft);
  articlesLeft -= count;
  std::string padding(choice == 0xFE || (choice & 0x40) != 0 ? 3000 : 0, 'p');
  CORVANE_SAY("the user reads " + std::to_string(count) + " new articles" +
              (padding.empty() ? "" : " with long ids"));
  const bool wasTranscript = corvane::fuzz::transcriptWanted;
  corvane::fuzz::transcriptWanted = false;
  for (size_t i = 0; i < count; ++i) {
    const std::string mailId =
        std::string(kMailboxes[0]) + kFolders[0] + "?n" + std::to_string(i);
    const std::string messageId = "<n" + std::to_string(i) + padding + "@x>";
    host.mails[mailId] = SessionHost::Mail{0, DefaultHeader(messageId).text};
    writtenIds[mailId] = WrittenId{messageId, true};
    openedMailId = mailId;
    host.currentMail = mailId;
    openCall = true;
    CallPlugin(
        "  BKC_OnOpenMail",
        [](Session* session) {
          return BKC_OnOpenMail(
              session->host.TextForCallback(session->openedMailId));
        },
        program);
    openCall = false;
    ChangeReadFlag(mailId, true);
  }
  corvane::fuzz::transcriptWanted = wasTranscript;
  if (corvane::pluginModule.controller != nullptr) {
    const corvane::LateCopyStore& late =
        corvane::pluginModule.controller->LateCopies();
    CORVANE_SAY("    late copies awaited: " + std::to_string(late.size()) +
                " (" + std::to_string(late.TextBytes()) + " bytes of text)");
  }
}

// --- The files' side ---

std::string Session::PickFolder(SessionProgram& program) {
  return std::string(kMailboxes[program.Pick(2)]) +
         kFolders[program.Pick(kFolderCount)];
}

std::string Session::PickMail(SessionProgram& program) {
  uint8_t choice = program.Byte();
  if (choice >= 0xF8) return program.Text(24);
  std::string folder = std::string(kMailboxes[choice >> 7]) +
                       kFolders[(choice & 0x7F) % kFolderCount];
  return folder + "?" + kKeys[((choice & 0x7F) / kFolderCount) % 6];
}

std::string Session::PickRecordId(SessionProgram& program) {
  switch (program.Pick(12)) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const char* id = kIds[program.Pick(4)];
      // In this mode the record mostly brings a copy of the article read
      // last, which a late copy may be waiting for.
      return followLastArticle && !lastArticleId.empty() ? lastArticleId : id;
    }
    case 4:
      return "<A@X>";
    case 5:
      return "";
    case 6:
      return " <a@x>";
    case 7:
      return "<a@x>\r";
    case 8:
      // What a value buffer of 2048 bytes keeps of the long id.
      return LongId().substr(0, 2047);
    case 9:
      return LongId();
    case 10:
      return kDecoyId;
    default:
      return program.Text(12);
  }
}

std::string Session::PickKey(SessionProgram& program) {
  switch (program.Pick(10)) {
    case 6:
      return "";
    case 7:
      return std::string(300, '9');
    case 8:
      return "k?1";
    case 9:
      return program.Text(6);
    default:
      return kKeys[program.Pick(6)];
  }
}

// A header as hosts hand them over: the Message-Id with odd blanks, folded
// or too long; Xrefs repeated, folded, empty or naming odd groups; decoys
// that hold another id.
Header Session::MakeHeader(SessionProgram& program) {
  static const char* const kGroups[] = {
      "fj.a",   "fj.b",
      "fj.c.d", "alt.e",
      "FJ.B",   "ruled.group",
      "fj",     "",
      "fj..a",  "fj.a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z"};
  static const char* const kGaps[] = {" ", "  ", "\t", " \t "};
  uint8_t shape = program.Byte();
  const char* lineEnd = (shape & 1) != 0 ? "\n" : "\r\n";

  std::string id;
  size_t base = program.Pick(8);
  if (base < 4) {
    id = kIds[base];
  } else if (base == 4) {
    id = "<A@X>";
  } else if (base == 5) {
    id = "";
  } else if (base == 6) {
    id = LongId();
  } else {
    id = program.Text(10);
  }
  std::string idValue = id;
  switch (program.Pick(6)) {
    case 1:
      idValue = " " + id;
      break;
    case 2:
      idValue = id + "  ";
      break;
    case 3:
      idValue = "\t" + id;
      break;
    case 4:
      idValue = id + lineEnd + "\t(continued)";
      break;
    case 5:
      idValue = std::string(lineEnd) + " " + id;
      break;
  }

  std::vector<std::string> xrefs;
  size_t xrefCount = (shape & 2) != 0 ? 2 : 1;
  for (size_t x = 0; x < xrefCount; ++x) {
    std::string xref = "srv";
    size_t groups = program.Pick(6);
    for (size_t g = 0; g < groups; ++g) {
      uint8_t choice = program.Byte();
      xref += kGaps[choice % 4];
      if ((shape & 4) != 0 && g == 1) xref += std::string(lineEnd) + "\t";
      size_t which = (choice / 4) % 12;
      if (which < 10) {
        xref += kGroups[which];
      } else if (which == 10) {
        xref += std::string(300, 'g');
      } else {
        xref += program.Text(16);
      }
      if ((choice & 0x80) != 0) xref += ":" + std::to_string(g + 1);
    }
    xrefs.push_back(xref);
  }

  std::string text = "Path: srv" + std::string(lineEnd);
  if ((shape & 8) != 0) {
    text += "X-Message-Id: " + std::string(kDecoyId) + lineEnd;
    text += "References: " + std::string(kDecoyId) + lineEnd;
  }
  const bool upper = (shape & 16) != 0;
  if ((shape & 32) == 0) {
    text += (upper ? "MESSAGE-ID:" : "Message-ID:") +
            std::string((shape & 64) != 0 ? "" : " ") + idValue + lineEnd;
  }
  for (const std::string& xref : xrefs) {
    text += (upper ? "XREF: " : "Xref: ") + xref + lineEnd;
  }
  text += "Subject: s" + std::string(lineEnd) + lineEnd;
  text += "Message-Id: " + std::string(kDecoyId) + lineEnd;
  const bool given = (shape & 32) == 0;
  return {text, given ? id : std::string(),
          given && idValue == id && IsPlainId(id)};
}

void Session::AppendRecord(SessionProgram& program) {
  std::string folderId = PickFolder(program);
  std::string key = PickKey(program);
  std::string id = PickRecordId(program);
  MemoryPlatform::Node* index = platform.FindFile(IndexPath(folderId));
  CORVANE_SAY("the host appends key " + ShowText(key) + " id " + ShowText(id) +
              " to " + ShowText(IndexPath(folderId)) +
              (index ? "" : " (a new index)"));
  if (index == nullptr) {
    platform.WriteFile(IndexPath(folderId), IndexHeaderLine(), now);
    index = platform.FindFile(IndexPath(folderId));
  }
  index->content += FormatIndexRecord(key, id);
  index->modified = now;
  if (host.FindMail(folderId + "?" + key) == nullptr) {
    DefineMail(folderId + "?" + key, id);
  }
}

// Compaction: the host writes the index anew, the records in another order
// and some of them gone.
void Session::CompactIndex(SessionProgram& program) {
  std::string path = IndexPath(PickFolder(program));
  uint8_t order = program.Byte();
  uint8_t drop = program.Byte();
  MemoryPlatform::Node* index = platform.FindFile(path);
  CORVANE_SAY("the host compacts " + ShowText(path) + " (order " +
              std::to_string(order) + ", dropping " + std::to_string(drop) +
              ")");
  if (index == nullptr) return;
  std::vector<IndexRecord> records = ReadIndexRecords(index->content);
  std::string content = IndexHeaderLine();
  for (size_t i = 0; i < records.size(); ++i) {
    size_t from = (order & 1) != 0 ? records.size() - 1 - i
                                   : (i + order / 2) % records.size();
    if ((drop >> (i % 8) & 1) != 0) continue;
    content += FormatIndexRecord(records[from].key, records[from].messageId);
  }
  index->content = content;
  index->modified = now;
}

// A NUL, a CR or a Ctrl-Z written into a file, the file cut short in the
// middle of a record, or an index of another version.
void Session::DamageFile(SessionProgram& program) {
  std::string folderId = PickFolder(program);
  size_t kind = program.Pick(5);
  bool rules = program.Pick(4) == 0;
  std::string path =
      rules ? host.dataFolder + folderId.substr(0, 3) + "IFilter.def"
            : IndexPath(folderId);
  size_t where = program.Byte() * 256u + program.Byte();
  MemoryPlatform::Node* file = platform.FindFile(path);
  static const char* const kKinds[] = {"a NUL", "a CR", "a Ctrl-Z", "a cut",
                                       "another version"};
  CORVANE_SAY(std::string("the host writes ") + kKinds[kind] + " into " +
              ShowText(path) + " at " + std::to_string(where));
  if (file == nullptr || file->content.empty()) return;
  where %= file->content.size();
  switch (kind) {
    case 0:
      file->content.insert(where, 1, '\0');
      break;
    case 1:
      file->content.insert(where, 1, '\r');
      break;
    case 2:
      file->content.insert(where, 1, '\x1A');
      break;
    case 3:
      file->content.resize(where);
      break;
    default:
      file->content[0] = '3';
  }
  file->modified = now;
}

void Session::RemoveFile(SessionProgram& program) {
  std::string folderId = PickFolder(program);
  size_t which = program.Pick(3);
  size_t how = program.Pick(3);
  std::string path =
      which == 0   ? IndexPath(folderId)
      : which == 1 ? host.dataFolder + folderId + "news.ini"
                   : host.dataFolder + folderId.substr(0, 3) + "IFilter.def";
  static const char* const kHow[] = {"removes", "puts a directory in place of",
                                     "puts back an empty"};
  CORVANE_SAY(std::string("the host ") + kHow[how] + " " + ShowText(path));
  if (how == 0) {
    platform.Remove(path);
  } else if (how == 1) {
    platform.MakeDirectory(path);
  } else {
    platform.WriteFile(path, which == 0 ? IndexHeaderLine() : "", now);
  }
}

void Session::RewriteRules(SessionProgram& program) {
  std::string mailbox = kMailboxes[program.Pick(2)];
  std::string path = host.dataFolder + mailbox + "IFilter.def";
  static const char* const kGroups[] = {"ruled.group", "fj.a", "fj.b", "alt.e",
                                        "FJ.A"};
  std::string rules;
  size_t blocks = program.Pick(4);
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t choice = program.Byte();
    rules += ":Begin\r\n@0:X-Gazzet-To:" + std::string(kGroups[choice % 5]) +
             "\t0\r\n!M:" + kMailboxes[(choice >> 3) & 1] +
             kFolders[(choice >> 4) % kFolderCount] + "\r\n:End\r\n";
  }
  if (program.Pick(4) == 0) rules += "\x1A:Begin\r\n@0:X-Gazzet-To:fj.a\t0\r\n";
  MemoryPlatform::Node* old = platform.FindFile(path);
  int64_t modified = now;
  size_t when = program.Pick(3);
  if (old != nullptr) {
    modified = when == 0   ? old->modified + 1
               : when == 1 ? old->modified
                           : old->modified - 1;
  }
  static const char* const kWhen[] = {"a later", "the same", "an earlier"};
  CORVANE_SAY("the host rewrites " + ShowText(path) + " with " + kWhen[when] +
              " time: " + ShowText(rules));
  platform.WriteFile(path, rules, modified);
}

// A record too long for the lookup's first read, whose end brings the id;
// or, once a session, one whose subject alone takes more than a lookup
// reads again to be sure of a record: it hides the older records of its id.
void Session::AppendLongRecord(SessionProgram& program) {
  std::string folderId = PickFolder(program);
  size_t size = program.Pick(5);
  const bool tooLong = size == 4 && tooLongRecordsLeft > 0;
  if (tooLong) --tooLongRecordsLeft;
  size_t kibibytes = tooLong ? 1025 : 40 + size % 4 * 40;
  std::string key = PickKey(program);
  std::string id = PickRecordId(program);
  MemoryPlatform::Node* index = platform.FindFile(IndexPath(folderId));
  CORVANE_SAY("the host appends a record of " + std::to_string(kibibytes) +
              " KiB" + (tooLong ? " in its subject" : "") + ", key " +
              ShowText(key) + " id " + ShowText(id) + ", to " +
              ShowText(IndexPath(folderId)));
  if (index == nullptr) return;
  std::string record = FormatIndexRecord(key, id);
  const std::string padding(kibibytes * 1024, 'z');
  if (tooLong) {
    record.insert(record.find("Subject") + 7, padding);
  } else {
    record.insert(record.size() - 2, padding);
  }
  index->content += record;
  index->modified = now;
}

// Keeps the version of an index that the plug-in is about to read, and in
// adversarial mode, just before the chosen read of an index within one host
// event, writes that index anew.
void Session::RewriteWhileRead(const std::string& foldedPath) {
  const std::string kIndexName = "folder.idx";
  if (foldedPath.size() < kIndexName.size() ||
      foldedPath.compare(foldedPath.size() - kIndexName.size(),
                         kIndexName.size(), kIndexName) != 0) {
    return;
  }
  MemoryPlatform::Node* index = platform.FindFile(foldedPath);
  if (index == nullptr) return;
  oracle.SeeIndexRead(foldedPath, index->content);
  if (++indexReads != rewriteAtRead) return;
  std::vector<IndexRecord> records = ReadIndexRecords(index->content);
  std::string content = IndexHeaderLine();
  size_t kind = rewriteKind % 4;
  for (size_t i = 0; i < records.size(); ++i) {
    const IndexRecord& record = records[i];
    switch (kind) {
      case 0:  // the records in reverse order
        content += FormatIndexRecord(records[records.size() - 1 - i].key,
                                     records[records.size() - 1 - i].messageId);
        break;
      case 1:  // each key with its neighbour's id
        content += FormatIndexRecord(
            record.key, records[(i + 1) % records.size()].messageId);
        break;
      case 2:  // the last record gone
        if (i + 1 < records.size()) {
          content += FormatIndexRecord(record.key, record.messageId);
        }
        break;
      default:  // a record put in front, which moves every one after it
        if (i == 0) content += FormatIndexRecord("99", "<moved@x>");
        content += FormatIndexRecord(record.key, record.messageId);
    }
  }
  HostCall note;
  note.function = "note";
  note.mailId = "the host rewrites " + ShowText(foldedPath) + " before read " +
                std::to_string(indexReads) + " of the event (kind " +
                std::to_string(kind) + ")";
  host.calls.push_back(note);
  index->content = content;
  index->modified = now;
  oracle.SeeIndexRewritten(foldedPath, content);
  disturbedIndexes.insert(foldedPath);
}

void Session::NoteDuringCall(const std::string& text) {
  HostCall note;
  note.function = "note";
  note.mailId = text;
  host.calls.push_back(note);
}

// The next plug-in call finds an index locked, or one open or read of it
// failing or coming short, as when the host or a virus scanner holds it.
void Session::ArmIndexFault(SessionProgram& program) {
  const std::string path = IndexPath(PickFolder(program));
  fault = IndexFault();
  fault.foldedPath = MemoryPlatform::Fold(path);
  fault.kind = program.Pick(IndexFault::kKinds);
  fault.ordinal = 1 + static_cast<int>(program.Pick(4));
  faultArmed = true;
  static const char* const kKinds[] = {"is locked during", "fails to open in",
                                       "fails a read in", "reads short in"};
  CORVANE_SAY(
      ShowText(path) + " " + kKinds[fault.kind] + " the next call" +
      (fault.kind == IndexFault::kLocked
           ? std::string()
           : ", the " + std::to_string(fault.ordinal) +
                 (fault.kind == IndexFault::kOpenFails ? " open" : " read")));
}

bool Session::IndexFaultHits(const std::string& foldedPath, bool open) {
  if (!faultArmed || foldedPath != fault.foldedPath) return false;
  bool hits = false;
  switch (fault.kind) {
    case IndexFault::kLocked:
      hits = open;
      break;
    case IndexFault::kOpenFails:
      hits = open && ++fault.met == fault.ordinal;
      break;
    default:
      hits = !open && ++fault.met == fault.ordinal;
  }
  if (hits) {
    disturbedIndexes.insert(foldedPath);
    NoteDuringCall(std::string(open ? "an open" : "a read") + " of " +
                   ShowText(foldedPath) + " fails");
  }
  return hits;
}

// The host writes an index anew at the same length, within the second of
// the clock: a file time that cannot tell the change. Either one record
// takes another id, its subject growing or shrinking to keep the length, or
// the records come in reverse order.
void Session::RewriteSameLength(SessionProgram& program) {
  const std::string path = IndexPath(PickFolder(program));
  const bool reverse = program.Pick(2) == 1;
  const size_t which = program.Byte();
  const std::string id = PickRecordId(program);
  MemoryPlatform::Node* index = platform.FindFile(path);
  CORVANE_SAY("the host rewrites " + ShowText(path) + " at the same length" +
              (reverse ? ", the records in reverse order"
                       : ", record " + std::to_string(which) + " taking id " +
                             ShowText(id)));
  if (index == nullptr) return;
  std::string content = reverse ? ReverseRecords(index->content)
                                : WithIdInRecord(index->content, which, id);
  if (content.size() != index->content.size()) return;
  index->content = content;
  index->modified = now;
}

// --- Checks ---

bool Session::WrittenMessageId(const std::string& mailId,
                               std::string* messageId, bool* plain) {
  auto written = writtenIds.find(mailId);
  if (written == writtenIds.end()) {
    if (plain != nullptr) *plain = true;
    return InitialMessageId(WorldOf(host.dataFolder), mailId, messageId);
  }
  *messageId = written->second.id;
  if (plain != nullptr) *plain = written->second.plain;
  return true;
}

void Session::CheckEvent() {
  oracle.CheckCalls(host.calls, withSetStatus);
  oracle.CheckKept(platform, corvane::pluginModule.controller, withSetStatus);
  LateEvent event;
  event.dataFolder = host.dataFolder;
  event.minute = minuteCall;
  event.opening = openCall;
  event.now = now;
  event.disturbedIndexes = disturbedIndexes;
  lateOracle.CheckEvent(event, oracle, platform,
                        corvane::pluginModule.controller);
  // The mails the user may make unread again.
  const corvane::fuzz::EventFacts& facts = oracle.Facts();
  for (const auto& mark : facts.marks) takenAsRead.push_back(mark.mailId);
  for (const std::string& mailId : facts.headersGiven) {
    takenAsRead.push_back(mailId);
  }
  const size_t kKept = 32;
  if (takenAsRead.size() > kKept) {
    takenAsRead.erase(takenAsRead.begin(), takenAsRead.end() - kKept);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* wanted = std::getenv("CORVANE_SESSION_TRANSCRIPT");
  corvane::fuzz::transcriptWanted =
      wanted != nullptr && *wanted != '\0' && *wanted != '0';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::fuzz::SessionProgram program(data, size);
  Session session;
  session.Play(program);
  return 0;
}
