// Late copies in whole sessions: an article is read while one of its
// groups' folders does not hold its copy yet; the copy arrives later, and
// the plug-in marks it at a following minute or end of retrieval, if the
// article is still read. The plug-in library is loaded into this program,
// which is the host, and works on a data folder on disk.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/host/data_folder.h"
#include "tests/host/session_effects.h"
#include "tests/host_file_writer.h"
#include "tests/non_regular_files.h"
#include "tools/standin_host/host_settings.h"
#include "tools/standin_host/host_state.h"
#include "tests/host/host_texts.h"
#include "tests/host/started_plugin.h"
#include "tools/standin_host/plugin_library.h"

namespace corvane {
namespace standin {
namespace {

using test::Effects;
using test::HeaderAsked;
using test::Marked;
using test::StatusAsked;
using test::Steps;
using test::Traced;

namespace fs = std::filesystem;

constexpr char kServer[] = "news.example.net";
constexpr char kMailbox1[] = "Mailbox1\\";
constexpr char kLangC[] = "Mailbox1\\fj\\comp\\lang\\c\\";
constexpr char kLangCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\";
constexpr char kUnix[] = "Mailbox1\\fj\\os\\unix\\";
constexpr char kTest[] = "Mailbox1\\fj\\test\\";

// Read in fj.comp.lang.c; its copy in fj.os.unix is there, the one in
// fj.comp.lang.cpp arrives late; fj.test's folder has no news.ini.
constexpr char kGapsId[] = "<gaps@example.net>";
constexpr char kGapsXref[] =
    "fj.comp.lang.c:701 fj.comp.lang.cpp:702 fj.test:703 fj.os.unix:704";
constexpr char kGapsInC[] = "Mailbox1\\fj\\comp\\lang\\c\\?3";
constexpr char kGapsInUnix[] = "Mailbox1\\fj\\os\\unix\\?33";
constexpr char kGapsInTest[] = "Mailbox1\\fj\\test\\?43";
constexpr char kGapsCppKey[] = "13";
constexpr char kGapsInCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\?13";

// A second article whose copy in fj.comp.lang.cpp arrives late.
constexpr char kLateId[] = "<late@example.net>";
constexpr char kLateXref[] = "fj.comp.lang.c:711 fj.comp.lang.cpp:712";
constexpr char kLateInC[] = "Mailbox1\\fj\\comp\\lang\\c\\?5";
constexpr char kLateCppKey[] = "15";
constexpr char kLateInCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\?15";

// What fj.comp.lang.cpp's index holds before any copy arrives.
constexpr char kCrosspostId[] = "<crosspost@example.net>";
constexpr char kCrosspostCppKey[] = "11";
constexpr char kFoldedId[] = "<folded@example.net>";
constexpr char kFoldedCppKey[] = "12";
constexpr char kCppHeader[] = "2\x01index\r\n";

using test::HostTexts;

// Owns the data folder, the host and the started plug-in; the host has
// AlwaysRead set, so that an article goes as it opens. Puts the user's
// AlwaysRead setting back afterwards: on Windows it is the real registry.
class LateCopySessionTest : public ::testing::TestWithParam<HostTexts> {
 protected:
  void SetUp() override {
    host.Reset();
    host.SetSharedTextBuffer(GetParam() == HostTexts::kSharedBuffer);
    host.SetDataFolder(data.HostPath());
    host.SetCurrentMailbox(kMailbox1);
    savedAlwaysRead = LoadAlwaysRead();
    ASSERT_TRUE(StoreAlwaysRead(1));

    for (const char* folder : {kLangC, kLangCpp, kUnix}) {
      data.AddNewsFolder(folder);
    }
    data.AddMailFolder(kTest);
    data.AddIndexRecord(kLangCpp, kCrosspostCppKey, kCrosspostId);
    data.AddIndexRecord(kLangCpp, kFoldedCppKey, kFoldedId);
    for (const char* copy : {kGapsInC, kGapsInUnix, kGapsInTest}) {
      FileArticle(copy, kGapsId);
      DefineArticle(copy, kGapsId, kGapsXref);
    }
    FileArticle(kLateInC, kLateId);
    DefineArticle(kLateInC, kLateId, kLateXref);
    // The host knows the late copies' mails; only their index records are
    // missing.
    DefineArticle(kGapsInCpp, kGapsId, kGapsXref);
    DefineArticle(kLateInCpp, kLateId, kLateXref);

    ASSERT_NO_FATAL_FAILURE(test::LoadAndStartPlugin(&plugin));
    // The first retrieval end or minute of a start reads the late copies
    // kept in the data folder; done here, so that each test sees only what
    // its own steps make the plug-in do.
    ASSERT_EQ(Retrieved(), KeptCopiesRead());
  }

  static Effects KeptCopiesRead() { return "BKA_GetDataFolder()\n"; }

  void TearDown() override {
    test::ExitAndUnloadPlugin(&plugin);
    StoreAlwaysRead(savedAlwaysRead);
  }

  void FileArticle(const std::string& mailId, const char* messageId) {
    size_t question = mailId.rfind('?');
    data.AddIndexRecord(mailId.substr(0, question), mailId.substr(question + 1),
                        messageId);
  }

  void DefineArticle(const std::string& mailId, const char* messageId,
                     const char* xref) {
    host.DefineMail(mailId, 0,
                    std::string("From: poster@example.com\r\n"
                                "Subject: fgets and CR LF\r\n"
                                "Message-ID: ") +
                        messageId + "\r\nXref: " + kServer + " " + xref +
                        "\r\n\r\n");
  }

  // The user opens the unread `mailId`, which goes at once, and the host
  // sets its read flag. Returns what the plug-in decided.
  Effects Read(const char* mailId) {
    host.ClearJournal();
    host.SetCurrentMail(mailId);
    EXPECT_EQ(plugin->OnOpenMail(host.TextForCallback(mailId)), 0);
    EXPECT_TRUE(host.MarkMailRead(mailId)) << mailId;
    return test::DecisionsIn(host);
  }

  // `minutes` minutes pass. Returns every host call and debug write the
  // plug-in made meanwhile.
  Effects Minutes(int minutes) {
    host.ClearJournal();
    for (int i = 0; i < minutes; ++i) {
      EXPECT_EQ(plugin->OnEveryMinute(), 0);
    }
    return test::AllEventsSince(host, 0);
  }

  // The host has fetched new mail.
  Effects Retrieved() {
    host.ClearJournal();
    EXPECT_EQ(plugin->OnFinishRetrieve(1), 0);
    return test::AllEventsSince(host, 0);
  }

  // The host files a copy in fj.comp.lang.cpp, appending its record.
  void Arrives(const char* key, const char* messageId) {
    data.AddIndexRecord(kLangCpp, key, messageId);
  }

  fs::path CppIndex() const { return data.PathOf(kLangCpp) / "Folder.idx"; }

  std::string CppIndexBytes() const {
    std::ifstream in(CppIndex(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The host writes fj.comp.lang.cpp's index anew in place, as it does when
  // it compacts a folder. A compaction comes after the writes it compacts,
  // but file times count whole seconds at best: `when` says whether the
  // index's time moves on, or stays as the writes before left it.
  enum class Time { kLater, kUnchanged };
  void Rewrites(const std::string& bytes, Time when = Time::kLater) {
    std::error_code absent;
    fs::file_time_type before = fs::last_write_time(CppIndex(), absent);
    {
      test::HostFileWriter index(CppIndex().string());
      ASSERT_TRUE(index.IsOpen());
      ASSERT_TRUE(index.Rewrite(bytes));
    }
    if (when == Time::kUnchanged && !absent) {
      fs::last_write_time(CppIndex(), before);
      return;
    }
    rewrites += 1;
    fs::last_write_time(CppIndex(), fs::file_time_type::clock::now() +
                                        std::chrono::seconds(2 * rewrites));
  }

  // The effects of reading <gaps>: its copy in fj.os.unix is marked, the
  // one in fj.comp.lang.cpp is missing.
  static Effects GapsRead() {
    return Steps({StatusAsked(kGapsInC, 0), HeaderAsked(kGapsInC),
                  Traced("カレントメールID:", kGapsInC), Marked(kGapsInUnix)});
  }
  static Effects LateRead() {
    return Steps({StatusAsked(kLateInC, 0), HeaderAsked(kLateInC),
                  Traced("カレントメールID:", kLateInC)});
  }
  // A late copy marked: the article's read flag asked first.
  static Effects LateMarked(const char* article, const char* copy) {
    return StatusAsked(article, 1) + Marked(copy);
  }
  // A look that found copies first asks which data folder is current.
  static Effects Arrived(const Effects& then) {
    return "BKA_GetDataFolder()\n" + then;
  }

  test::DataFolder data;
  HostState& host = TheHost();
  std::unique_ptr<PluginLibrary> plugin;
  std::optional<uint32_t> savedAlwaysRead;
  int rewrites = 0;
};

TEST_P(LateCopySessionTest, CopyArrivingLaterIsMarkedAtTheNextLook) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());

  // Check that while nothing arrives the host is asked nothing at all.
  EXPECT_EQ(Minutes(1), "");
  EXPECT_EQ(Retrieved(), "");
  Arrives("17", "<unrelated@example.net>");
  EXPECT_EQ(Minutes(1), "");

  // Check that the copy is marked at the next minute, once.
  Arrives(kGapsCppKey, kGapsId);
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, kGapsInCpp)));
  EXPECT_EQ(Minutes(1), "");

  // Check that the end of a retrieval looks as a minute does.
  ASSERT_EQ(Read(kLateInC), LateRead());
  Arrives(kLateCppKey, kLateId);
  EXPECT_EQ(Retrieved(), Arrived(LateMarked(kLateInC, kLateInCpp)));
  EXPECT_EQ(Retrieved(), "");
}

TEST_P(LateCopySessionTest, TwoCopiesArrivingTogetherAreBothMarked) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  ASSERT_EQ(Read(kLateInC), LateRead());
  Arrives(kLateCppKey, kLateId);
  Arrives(kGapsCppKey, kGapsId);
  Effects minute = Minutes(1);
  Effects gaps = LateMarked(kGapsInC, kGapsInCpp);
  Effects late = LateMarked(kLateInC, kLateInCpp);
  EXPECT_TRUE(minute == Arrived(gaps + late) || minute == Arrived(late + gaps))
      << minute;
  EXPECT_EQ(Minutes(1), "");
}

TEST_P(LateCopySessionTest, CopyFiledTwiceIsMarkedByTheRecordNearerTheEnd) {
  // As a lookup picks the record nearer the end, and matches Message-Ids
  // with the letters A-Z folded.
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  Arrives(kGapsCppKey, kGapsId);
  Arrives("19", "<GAPS@Example.NET>");
  const std::string secondCopy = std::string(kLangCpp) + "?19";
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, secondCopy.c_str())));
  EXPECT_EQ(Minutes(1), "");
}

TEST_P(LateCopySessionTest, ArticleMadeUnreadAgainMarksNothingAndIsForgotten) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  ASSERT_TRUE(host.MarkMailUnread(kGapsInC));
  Arrives(kGapsCppKey, kGapsId);
  EXPECT_EQ(Minutes(1), Arrived(StatusAsked(kGapsInC, 0)));

  // Check that reading the article again in the host alone, without
  // opening it, does not bring the forgotten copy back.
  ASSERT_TRUE(host.MarkMailRead(kGapsInC));
  EXPECT_EQ(Minutes(1), "");
}

// One record of fj.comp.lang.cpp's index, with its line end, its subject
// padded so that the record is `length` bytes long.
std::string CppRecord(const char* key, const char* messageId,
                      size_t length = 0) {
  std::string record = test::DataFolder::IndexRecord(key, messageId) + "\r\n";
  if (record.size() < length) {
    record.insert(record.find("Subject of"),
                  std::string(length - record.size(), 'x'));
  }
  return record;
}

TEST_P(LateCopySessionTest, IndexWrittenAnewIsSearchedWhole) {
  const std::string crosspost = CppRecord(kCrosspostCppKey, kCrosspostId);
  const std::string folded = CppRecord(kFoldedCppKey, kFoldedId);
  ASSERT_EQ(CppIndexBytes(), kCppHeader + crosspost + folded);

  // Check that a compaction that leaves the index exactly as long, with the
  // copy before the old end, is found.
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  std::string gaps = CppRecord(kGapsCppKey, kGapsId, crosspost.size());
  ASSERT_NO_FATAL_FAILURE(Rewrites(kCppHeader + folded + gaps));
  ASSERT_EQ(CppIndexBytes().size(),
            std::strlen(kCppHeader) + crosspost.size() + folded.size());
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, kGapsInCpp)));

  // Check that one that leaves it larger, the copy first, is found too.
  ASSERT_EQ(Read(kLateInC), LateRead());
  ASSERT_NO_FATAL_FAILURE(Rewrites(kCppHeader +
                                   CppRecord(kLateCppKey, kLateId) + gaps +
                                   crosspost + folded));
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kLateInC, kLateInCpp)));
}

TEST_P(LateCopySessionTest, CompactionThatKeepsTheLastRecordIsSearchedWhole) {
  // The host drops a record and files the copy in its place, ahead of the
  // last record: the index is as long as before and ends as before, and
  // only its time tells that it changed.
  const std::string crosspost = CppRecord(kCrosspostCppKey, kCrosspostId);
  const std::string folded = CppRecord(kFoldedCppKey, kFoldedId);
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  ASSERT_NO_FATAL_FAILURE(Rewrites(
      kCppHeader + CppRecord(kGapsCppKey, kGapsId, crosspost.size()) + folded));
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, kGapsInCpp)));
}

TEST_P(LateCopySessionTest, SameCopyRememberedTwiceIsMarkedOnce) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  // The user marks the article unread and reads it again.
  ASSERT_TRUE(host.MarkMailUnread(kGapsInC));
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  Arrives(kGapsCppKey, kGapsId);
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, kGapsInCpp)));
  EXPECT_EQ(Minutes(1), "");
}

TEST_P(LateCopySessionTest, PropagationThatMarksTheCopyForgetsIt) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  Arrives(kGapsCppKey, kGapsId);
  // Before a minute passes, the user reads the article's copy in fj.os.unix,
  // marked unread again, and that marks the late copy.
  ASSERT_TRUE(host.MarkMailUnread(kGapsInUnix));
  ASSERT_EQ(Read(kGapsInUnix),
            Steps({StatusAsked(kGapsInUnix, 0), HeaderAsked(kGapsInUnix),
                   Traced("カレントメールID:", kGapsInUnix), Marked(kGapsInC),
                   Marked(kGapsInCpp)}));
  EXPECT_EQ(Minutes(1), "");
}

TEST_P(LateCopySessionTest, CopyIsWaitedForADayOfMinutes) {
  // Check that the copy is still looked for at the 1,440th minute, and that
  // retrievals do not count as minutes.
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(Retrieved(), "");
  EXPECT_EQ(Minutes(1439), "");
  Arrives(kGapsCppKey, kGapsId);
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, kGapsInCpp)));

  // Check that after 1,441 minutes it is forgotten.
  ASSERT_EQ(Read(kLateInC), LateRead());
  EXPECT_EQ(Minutes(1441), "");
  Arrives(kLateCppKey, kLateId);
  EXPECT_EQ(Minutes(1), "");
  EXPECT_EQ(Retrieved(), "");
}

TEST_P(LateCopySessionTest, ACopyAwaitedAtExitIsMarkedAfterTheNextStart) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  ASSERT_EQ(plugin->OnExit(), 0);
  Arrives(kGapsCppKey, kGapsId);
  // Check that a stopped plug-in answers the callbacks and does nothing.
  EXPECT_EQ(Minutes(1), "");
  EXPECT_EQ(Retrieved(), "");
  // Check that the next start reads what the exit kept, and marks it.
  ASSERT_EQ(plugin->OnStart(), 0);
  EXPECT_EQ(Minutes(1),
            KeptCopiesRead() + Arrived(LateMarked(kGapsInC, kGapsInCpp)));
  EXPECT_EQ(Retrieved(), "");
  // Check that nothing is kept once the copy is marked: the file is gone.
  ASSERT_EQ(plugin->OnExit(), 0);
  ASSERT_EQ(plugin->OnStart(), 0);
  EXPECT_EQ(Minutes(1), KeptCopiesRead());
  EXPECT_EQ(Minutes(1), "");
}

TEST_P(LateCopySessionTest, ACopyKeptOverADayOfTheClockIsForgotten) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  ASSERT_EQ(plugin->OnExit(), 0);
  // The mail client stays closed for a day, then the copy arrives.
  host.MoveClock(24 * 60 * 60);
  ASSERT_EQ(plugin->OnStart(), 0);
  Arrives(kGapsCppKey, kGapsId);
  EXPECT_EQ(Minutes(1), KeptCopiesRead());
  EXPECT_EQ(Minutes(1), "");
}

TEST_P(LateCopySessionTest, CopyStaysAwaitedWhileTheIndexIsUnusable) {
  ASSERT_EQ(Read(kGapsInC), GapsRead());
  const std::string header = kCppHeader;
  const std::string original = CppIndexBytes();
  const std::string folded = CppRecord(kFoldedCppKey, kFoldedId);
  // Decoys: the index rewritten as one record of another message, whose
  // further fields read as a record of <gaps> with the wrong key 66 when
  // taken from where the last record began, or from the old end.
  std::vector<std::string> decoyed;
  for (size_t decoyEnd : {original.size() - folded.size(), original.size()}) {
    std::string decoy =
        test::DataFolder::IndexRecord("55", "<decoy@example.net>") + "\x01";
    ASSERT_LE(header.size() + decoy.size(), decoyEnd);
    decoy.insert(decoy.find("Subject of"),
                 std::string(decoyEnd - header.size() - decoy.size(), 'x'));
    decoyed.push_back(header + decoy + CppRecord("66", kGapsId));
  }

  enum Breakage { kRemoved, kFolder, kPipe, kShrunk };
  const struct {
    const char* what;
    Breakage breakage;
  } cases[] = {
      {"removed", kRemoved},
      {"replaced by a folder", kFolder},
      // Opened as a file, it would keep the minute waiting for ever.
      {"replaced by a pipe nobody writes", kPipe},
      {"shrunk to its header line", kShrunk},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::optional<test::UnwrittenPipe> pipe;
    if (test.breakage == kShrunk) {
      ASSERT_NO_FATAL_FAILURE(Rewrites(header));
    } else {
      fs::remove(CppIndex());
      if (test.breakage == kFolder) fs::create_directory(CppIndex());
      // Windows keeps its pipes apart from the folders: there, the index
      // is simply missing.
      if (test.breakage == kPipe) pipe.emplace(CppIndex().string());
    }
    EXPECT_EQ(Minutes(1), "");
    EXPECT_EQ(Retrieved(), "");
    pipe.reset();
    std::error_code ignored;
    fs::remove_all(CppIndex(), ignored);
    ASSERT_NO_FATAL_FAILURE(Rewrites(original));
    EXPECT_EQ(Minutes(1), "");
  }

  // Check that a rewrite that puts a record's middle where the index ended
  // marks no other key, even within the second of the index's last write.
  for (const std::string& decoy : decoyed) {
    ASSERT_NO_FATAL_FAILURE(Rewrites(decoy, Time::kUnchanged));
    EXPECT_EQ(Minutes(1), "");
    ASSERT_NO_FATAL_FAILURE(Rewrites(original));
    EXPECT_EQ(Minutes(1), "");
  }

  // Check that the copy was still awaited through all of it.
  Arrives(kGapsCppKey, kGapsId);
  EXPECT_EQ(Minutes(1), Arrived(LateMarked(kGapsInC, kGapsInCpp)));
}

INSTANTIATE_TEST_SUITE_P(HostTexts, LateCopySessionTest,
                         ::testing::Values(HostTexts::kSeparate,
                                           HostTexts::kSharedBuffer),
                         test::HostTextsName);

}  // namespace
}  // namespace standin
}  // namespace corvane
