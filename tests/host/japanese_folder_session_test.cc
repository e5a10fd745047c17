// Whole sessions in folders named in code page 932, as a Japanese user's
// mailbox has them: ア (83 41) and ヂ (83 61), which differ only in what
// would be the A-Z case of their second bytes, and 表 (95 5C) and ソ (83 5C),
// whose second bytes are a backslash. The plug-in library is loaded into
// this program, which is the host, and works on a data folder on disk.
//
// On Windows the lead bytes come from the system's ANSI code page: the
// program must run with code page 932 (under Wine, LC_ALL=ja_JP.UTF-8 with
// the locale that tools/ja-locale makes named in LOCPATH). On POSIX they
// come from the build's CORVANE_POSIX_CODE_PAGE, which must be 932.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/host/data_folder.h"
#include "tests/host/session_effects.h"
#include "tests/host/started_plugin.h"
#include "tools/standin_host/host_settings.h"
#include "tools/standin_host/host_state.h"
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

constexpr char kServer[] = "news.example.net";
constexpr char kMailbox[] = "MB\\";

// A folder of the mailbox, the group that the mailbox's rules file into it,
// and the group's article number in every Xref.
struct Folder {
  const char* id;
  const char* group;
  const char* number;
};
const Folder kA = {"MB\\\x83\x41\\", "fj.a", "1"};      // ア
const Folder kDi = {"MB\\\x83\x61\\", "fj.di", "2"};    // ヂ
const Folder kHyo = {"MB\\\x95\x5C\\", "fj.hyo", "3"};  // 表
const Folder kSo = {"MB\\\x83\x5C\\", "fj.so", "4"};    // ソ
const Folder kNews = {"MB\\News\\", "fj.news", "5"};

// Owns the data folder, the host and the started plug-in; the host has
// AlwaysRead set, so that an article goes as it opens. Puts the user's
// AlwaysRead setting back afterwards: on Windows it is the real registry.
class JapaneseFolderSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without code page 932 the cases below test nothing.
    ASSERT_TRUE(Platform::Current().IsLeadByte(0x83) &&
                Platform::Current().IsLeadByte(0x95))
        << "needs code page 932: under Wine LC_ALL=ja_JP.UTF-8 and LOCPATH "
           "naming the locale that tools/ja-locale makes";
    host.Reset();
    host.SetDataFolder(data.HostPath());
    host.SetCurrentMailbox(kMailbox);
    savedAlwaysRead = LoadAlwaysRead();
    ASSERT_TRUE(StoreAlwaysRead(1));
    for (const Folder& folder : {kA, kDi, kHyo, kSo, kNews}) {
      data.AddRule(kMailbox, folder.group, folder.id);
      data.AddNewsFolder(folder.id);
    }
    ASSERT_NO_FATAL_FAILURE(test::LoadAndStartPlugin(&plugin));
    // The first minute of a start reads the late copies kept in the data
    // folder; done here, so that each test sees only what its own steps
    // make the plug-in do.
    ASSERT_EQ(Minute(), KeptCopiesRead());
  }

  void TearDown() override {
    test::ExitAndUnloadPlugin(&plugin);
    StoreAlwaysRead(savedAlwaysRead);
  }

  // The mail id of the copy of message `serial` in `folder`; its key is
  // the serial number and the folder's number.
  static std::string CopyIn(const Folder& folder, int serial) {
    return std::string(folder.id) + "?" + std::to_string(serial) +
           folder.number;
  }

  static std::string MessageId(int serial) {
    return "<kana" + std::to_string(serial) + "@example.net>";
  }

  // Gives the host message `serial`, cross-posted to the groups of
  // `folders` in that order, in each of those folders; files it in the
  // indexes of `filed` only.
  void Post(int serial, const std::vector<Folder>& folders,
            const std::vector<Folder>& filed) {
    std::string xref = kServer;
    for (const Folder& folder : folders) {
      xref += std::string(" ") + folder.group + ":" + folder.number;
    }
    for (const Folder& folder : folders) {
      host.DefineMail(CopyIn(folder, serial), 0,
                      "From: poster@example.com\r\n"
                      "Subject: kana\r\n"
                      "Message-ID: " +
                          MessageId(serial) + "\r\nXref: " + xref + "\r\n\r\n");
    }
    for (const Folder& folder : filed) Arrives(folder, serial);
  }

  // The host files the copy of message `serial` in `folder`, appending its
  // record to the folder's index.
  void Arrives(const Folder& folder, int serial) {
    std::string copy = CopyIn(folder, serial);
    data.AddIndexRecord(folder.id, copy.substr(copy.rfind('?') + 1),
                        MessageId(serial));
  }

  // The user opens the unread `mailId`, which goes at once, and the host
  // sets its read flag. Returns what the plug-in decided.
  Effects Read(const std::string& mailId) {
    host.ClearJournal();
    host.SetCurrentMail(mailId);
    EXPECT_EQ(plugin->OnOpenMail(host.TextForCallback(mailId)), 0);
    EXPECT_TRUE(host.MarkMailRead(mailId)) << mailId;
    return test::DecisionsIn(host);
  }

  // A minute passes. Returns every host call and debug write the plug-in
  // made meanwhile.
  Effects Minute() {
    host.ClearJournal();
    EXPECT_EQ(plugin->OnEveryMinute(), 0);
    return test::AllEventsSince(host, 0);
  }

  static Effects KeptCopiesRead() { return "BKA_GetDataFolder()\n"; }

  // A look that found copies first asks which data folder is current.
  static Effects Arrived(const Effects& then) {
    return "BKA_GetDataFolder()\n" + then;
  }

  // What reading the unread `article` does before it marks any copy.
  static Effects Opened(const std::string& article) {
    return Steps({StatusAsked(article, 0), HeaderAsked(article),
                  Traced("カレントメールID:", article)});
  }

  test::DataFolder data;
  HostState& host = TheHost();
  std::unique_ptr<PluginLibrary> plugin;
  std::optional<uint32_t> savedAlwaysRead;
};

TEST_F(JapaneseFolderSessionTest, ArticleInEachFolderMarksTheOthers) {
  // Its Xref names ヂ a second time at the end, which marks nothing more.
  const std::vector<Folder> folders = {kA, kDi, kHyo, kSo, kDi};
  const struct {
    const char* name;
    Folder own;
  } cases[] = {{"ア", kA}, {"ヂ", kDi}, {"表", kHyo}, {"ソ", kSo}};
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serial += 1;
    Post(serial, folders, {kA, kDi, kHyo, kSo});
    const std::string article = CopyIn(c.own, serial);
    Effects expected = Opened(article);
    for (const Folder& folder : {kA, kDi, kHyo, kSo}) {
      if (std::string(folder.id) != c.own.id) {
        expected += Marked(CopyIn(folder, serial));
      }
    }
    EXPECT_EQ(Read(article), expected);
  }
}

TEST_F(JapaneseFolderSessionTest, LateCopiesInFoldersEndingInByte5CAreMarked) {
  Post(1, {kA, kDi, kHyo, kSo}, {kA, kDi});
  const std::string article = CopyIn(kA, 1);
  ASSERT_EQ(Read(article), Opened(article) + Marked(CopyIn(kDi, 1)));
  EXPECT_EQ(Minute(), "");

  // Check that each is marked at the minute after it arrives, once.
  Arrives(kHyo, 1);
  EXPECT_EQ(Minute(),
            Arrived(StatusAsked(article, 1) + Marked(CopyIn(kHyo, 1))));
  EXPECT_EQ(Minute(), "");

  // Check that the one in ソ is still awaited after a restart, which keeps
  // its folder's id in the data folder.
  ASSERT_EQ(plugin->OnExit(), 0);
  ASSERT_EQ(plugin->OnStart(), 0);
  Arrives(kSo, 1);
  EXPECT_EQ(Minute(), KeptCopiesRead() + Arrived(StatusAsked(article, 1) +
                                                 Marked(CopyIn(kSo, 1))));
  EXPECT_EQ(Minute(), "");
}

TEST_F(JapaneseFolderSessionTest, LateCopiesInAAndDiAreBothMarked) {
  Post(1, {kNews, kA, kDi}, {kNews});
  const std::string article = CopyIn(kNews, 1);
  ASSERT_EQ(Read(article), Opened(article));
  Arrives(kA, 1);
  Arrives(kDi, 1);
  Effects minute = Minute();
  Effects inA = StatusAsked(article, 1) + Marked(CopyIn(kA, 1));
  Effects inDi = StatusAsked(article, 1) + Marked(CopyIn(kDi, 1));
  EXPECT_TRUE(minute == Arrived(inA + inDi) || minute == Arrived(inDi + inA))
      << minute;
  EXPECT_EQ(Minute(), "");
}

}  // namespace
}  // namespace standin
}  // namespace corvane
