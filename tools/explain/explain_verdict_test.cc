// corvane-explain's verdicts against the plug-in's real marks.
//
// This program is the stand-in host: it loads the plug-in library, lets it
// handle articles, and notes which copies the plug-in asked the host to mark
// for each article it propagated. For each such article it then asks
// Explain, with the same data folder, mailbox and header, and the two lists
// must be the same, in the same order.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crosspost/id_text.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/host/data_folder.h"
#include "tools/explain/explain.h"
#include "tools/explain/header_file.h"
#include "tools/explain/waiting.h"
#include "tools/standin_host/host_state.h"
#include "tools/standin_host/plugin_library.h"
#include "tools/standin_host/session_script.h"

namespace corvane {
namespace explain {
namespace {

namespace fs = std::filesystem;
using standin::HostEvent;
using standin::TheHost;

// One article the plug-in propagated, and the copies it had marked.
struct Propagation {
  std::string mailId;
  std::string mailboxId;
  std::vector<std::string> marks;
};

// Cuts the journal's events from `first` on into propagations: each starts
// where the plug-in asks for an article's header.
std::vector<Propagation> PropagationsIn(const std::vector<HostEvent>& journal,
                                        size_t first,
                                        const std::string& mailboxId) {
  std::vector<Propagation> found;
  for (size_t i = first; i < journal.size(); ++i) {
    const HostEvent& event = journal[i];
    if (event.function == "BKA_GetHeader") {
      found.push_back({event.text, mailboxId, {}});
    } else if (event.function == "BKA_SetStatus" && !found.empty()) {
      found.back().marks.push_back(event.text);
    }
  }
  return found;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

Explanation ExplainArticle(const std::string& dataFolder,
                           const Propagation& propagation,
                           const std::string& header) {
  ExplainRequest request;
  request.dataFolder = dataFolder;
  request.mailboxId = propagation.mailboxId;
  request.mailId = propagation.mailId;
  request.header = header;
  request.alwaysRead = 1;
  return Explain(request);
}

std::vector<std::string> Verdict(const std::string& dataFolder,
                                 const Propagation& propagation,
                                 const std::string& header) {
  return ExplainArticle(dataFolder, propagation, header).marks;
}

// The copies the plug-in marked from `first` on outside any propagation:
// the late copies that a minute or a retrieval found.
std::vector<std::string> LateMarksIn(const std::vector<HostEvent>& journal,
                                     size_t first) {
  std::vector<std::string> marks;
  for (size_t i = first; i < journal.size(); ++i) {
    if (journal[i].function == "BKA_GetHeader") break;
    if (journal[i].function == "BKA_SetStatus") marks.push_back(journal[i].text);
  }
  return marks;
}

// True when the folder of `mailId` is one of `folders`, as folder ids
// compare.
bool InFolders(const std::string& mailId,
               const std::vector<std::string>& folders) {
  std::string folder = mailId.substr(0, mailId.rfind('?'));
  for (const std::string& watched : folders) {
    if (EqualFolderIds(watched.c_str(), folder.c_str())) return true;
  }
  return false;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in),
          std::istream_iterator<std::string>()};
}

TEST(ExplainVerdictTest, SampleSession) {
  const fs::path script = fs::path(CORVANE_SOURCE_DIR) / "sample" / "session.txt";
  std::ifstream in(script);
  ASSERT_TRUE(in) << script;
  TheHost().Reset();
  std::ostringstream transcript;
  standin::SessionScript session(script.parent_path().string(),
                                 standin::LibraryBesideProgram("Corvane"),
                                 &transcript);

  // What the script gives the host, followed as its lines run.
  std::string mailboxId;
  std::map<std::string, fs::path> headerFiles;
  // The folders explain said the plug-in keeps looking in for late copies.
  std::vector<std::string> watched;
  size_t propagations = 0;
  size_t marks = 0;
  size_t lateMarks = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words = Words(line);
    if (words.size() == 2 && words[0] == "mailbox") {
      mailboxId = words[1];
    } else if (words.size() == 4 && words[0] == "mail") {
      headerFiles[words[1]] = script.parent_path() / words[3];
    }
    size_t first = TheHost().Journal().size();
    std::string error;
    ASSERT_TRUE(session.RunLine(line, &error)) << line << ": " << error;
    // The host's data folder, which may be a copy of the script's.
    const std::string dataFolder = TheHost().DataFolder();
    for (const std::string& late : LateMarksIn(TheHost().Journal(), first)) {
      EXPECT_TRUE(InFolders(late, watched)) << line << ": " << late;
      ++lateMarks;
    }
    for (const Propagation& propagation :
         PropagationsIn(TheHost().Journal(), first, mailboxId)) {
      SCOPED_TRACE(propagation.mailId + " in " + propagation.mailboxId);
      ASSERT_EQ(headerFiles.count(propagation.mailId), 1u);
      Explanation explanation =
          ExplainArticle(dataFolder, propagation,
                         ReadFile(headerFiles[propagation.mailId]));
      EXPECT_EQ(explanation.marks, propagation.marks);
      watched.insert(watched.end(), explanation.watchedFolders.begin(),
                     explanation.watchedFolders.end());
      ++propagations;
      marks += propagation.marks.size();
    }
  }
  // A session that marked nothing would agree with anything.
  EXPECT_GE(propagations, 4u);
  EXPECT_GE(marks, 4u);
  // The sample's copy of <gaps> that arrives late.
  EXPECT_GE(lateMarks, 1u);
}

// A data folder with the shapes that decide a verdict: rules, a rule and a
// group name that give one folder, folders without news.ini or without an
// index, a copy missing from its index, two records of one copy, letter
// case, and headers with folded, repeated, empty or missing fields.
class ExplainFixtureTest : public ::testing::Test {
 protected:
  static constexpr char kMailbox1[] = "Mailbox1\\";
  static constexpr char kLangC[] = "Mailbox1\\fj\\comp\\lang\\c\\";
  static constexpr char kLangCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\";
  static constexpr char kChatter[] = "Mailbox1\\Chatter\\";
  static constexpr char kUnix[] = "Mailbox1\\fj\\os\\unix\\";
  static constexpr char kTest[] = "Mailbox1\\fj\\test\\";
  static constexpr char kNoIndex[] = "Mailbox1\\fj\\noindex\\";
  static constexpr char kMailbox2[] = "Mailbox2\\";
  static constexpr char kLangC2[] = "Mailbox2\\fj\\comp\\lang\\c\\";
  static constexpr char kMisc2[] = "Mailbox2\\fj\\comp\\misc\\";

  void SetUp() override {
    TheHost().Reset();
    TheHost().SetDataFolder(data.HostPath());
    data.AddRule(kMailbox1, "fj.comp.misc", kChatter);
    // A second group filed into a folder that also has a name of its own.
    data.AddRule(kMailbox1, "fj.comp.lang.c++", kLangCpp);
    for (const char* folder : {kLangC, kLangCpp, kChatter, kUnix}) {
      data.AddNewsFolder(folder);
    }
    data.AddMailFolder(kTest);
    fs::create_directories(data.PathOf(kNoIndex));
    std::ofstream(data.PathOf(kNoIndex) / "news.ini").put('\n');
    for (const char* folder : {kLangC2, kMisc2}) data.AddNewsFolder(folder, "\n");

    std::string error;
    ASSERT_EQ(standin::PluginLibrary::Load(
                  standin::LibraryBesideProgram("Corvane"), &plugin, &error),
              standin::LoadResult::kLoaded)
        << error;
    ASSERT_EQ(plugin->OnStart(), 0);
  }

  void TearDown() override {
    if (plugin != nullptr) plugin->OnExit();
    plugin.reset();
  }

  // Files `key` with `messageId` in the folder's index.
  void File(const std::string& folderId, const std::string& key,
            const std::string& messageId) {
    data.AddIndexRecord(folderId, key, messageId);
  }

  static std::string Header(const std::string& fields) {
    return "From: poster@example.com\r\nSubject: Test\r\n" + fields + "\r\n";
  }

  // The user opens the unread article and reads it, then opens another
  // mail: whatever the host's AlwaysRead says, the plug-in propagates the
  // article exactly once. Returns what it marked then.
  Propagation PropagateInPlugin(const std::string& mailboxId,
                                const std::string& mailId,
                                const std::string& header) {
    standin::HostState& host = TheHost();
    host.SetCurrentMailbox(mailboxId);
    host.DefineMail(mailId, 0, header);
    size_t first = host.Journal().size();
    host.SetCurrentMail(mailId);
    EXPECT_EQ(plugin->OnOpenMail(mailId.c_str()), 0);
    host.MarkMailRead(mailId);
    const std::string next = mailboxId + "elsewhere\\?1";
    host.SetCurrentMail(next);
    EXPECT_EQ(plugin->OnOpenMail(next.c_str()), 0);
    std::vector<Propagation> found =
        PropagationsIn(host.Journal(), first, mailboxId);
    Propagation article{mailId, mailboxId, {}};
    int times = 0;
    for (const Propagation& propagation : found) {
      if (propagation.mailId == mailId) {
        article = propagation;
        ++times;
      }
    }
    EXPECT_EQ(times, 1) << mailId;
    return article;
  }

  test::DataFolder data;
  std::unique_ptr<standin::PluginLibrary> plugin;
};

TEST_F(ExplainFixtureTest, VerdictsEqualThePluginsMarks) {
  const std::string crosspost = "<crosspost@example.net>";
  const std::string twice = "<twice@example.net>";
  File(kLangC, "1", crosspost);
  File(kLangCpp, "11", crosspost);
  File(kChatter, "21", crosspost);
  File(kUnix, "31", crosspost);
  File(kTest, "41", crosspost);
  File(kLangC2, "101", crosspost);
  File(kMisc2, "121", crosspost);
  // Two records of one copy: the one nearer the end counts.
  File(kUnix, "32", twice);
  File(kLangCpp, "12", twice);
  File(kUnix, "33", twice);

  const std::string xrefAll =
      "Xref: news.example.net fj.comp.lang.c:1 fj.comp.lang.cpp:2 "
      "fj.comp.misc:3 fj.os.unix:4 fj.test:5 fj.noindex:6 fj.nowhere:7";
  const struct {
    const char* mailbox;
    const char* mailId;
    std::string header;
  } cases[] = {
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost + "\r\n" + xrefAll)},
      // The same article opened in another group, the server's name in
      // capitals and the group in other letter case.
      {kMailbox1, "Mailbox1\\Chatter\\?21",
       Header("message-id: " + crosspost +
              "\r\nXREF: NEWS FJ.COMP.LANG.C:1 fj.comp.lang.cpp:2")},
      // Only the folded Xref's first line counts.
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost +
              "\r\nXref: news fj.os.unix:4\r\n\tfj.comp.lang.cpp:2")},
      // Three lines, the second begun with a blank: the plug-in's split at
      // blanks reaches into every line but the last.
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost +
              "\r\nXref: news fj.os.unix:4\r\n fj.comp.lang.cpp:2\r\n "
              "fj.comp.misc:3")},
      // One group twice, and two groups that lead to one folder.
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost +
              "\r\nXref: news fj.os.unix:4 fj.os.unix:4 fj.comp.lang.cpp:2 "
              "fj.comp.lang.c++:9")},
      {kMailbox1, "Mailbox1\\fj\\os\\unix\\?33",
       Header("Message-ID: " + twice +
              "\r\nXref: news fj.comp.lang.cpp:1 "
              "fj.os.unix:2")},
      // Blanks in a row, a group without a number, no Message-Id, no Xref.
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost +
              "\r\nXref: news  fj.os.unix fj.comp.lang.cpp:2 ")},
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Xref: news fj.os.unix:4 fj.comp.lang.cpp:2")},
      {kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost)},
      // An article outside the news folders.
      {kMailbox1, "Mailbox1\\fj\\test\\?41",
       Header("Message-ID: " + crosspost + "\r\n" + xrefAll)},
      // Mailbox2 has no rules: fj.comp.misc is found by its name.
      {kMailbox2, "Mailbox2\\fj\\comp\\lang\\c\\?101",
       Header("Message-ID: " + crosspost + "\r\n" + xrefAll)},
      // The user has changed mailboxes since the article was opened.
      {kMailbox2, "Mailbox1\\fj\\comp\\lang\\c\\?1",
       Header("Message-ID: " + crosspost + "\r\n" + xrefAll)},
  };
  size_t marks = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mailId) + " in " + c.mailbox + "\n" + c.header);
    Propagation real = PropagateInPlugin(c.mailbox, c.mailId, c.header);
    EXPECT_EQ(Verdict(data.HostPath(), real, c.header), real.marks);
    marks += real.marks.size();
  }
  EXPECT_GE(marks, 10u);
}

TEST_F(ExplainFixtureTest, TellsWhyEachGroupEndedAsItDid) {
  const std::string crosspost = "<crosspost@example.net>";
  File(kLangC, "1", crosspost);
  File(kChatter, "21", crosspost);
  File(kLangCpp, "11", crosspost);
  File(kLangCpp, "12", "<other@example.net>");
  // A key that makes the copy's mail id longer than 259 bytes.
  File(kUnix, std::string(250, '7'), crosspost);

  ExplainRequest request;
  request.dataFolder = data.HostPath();
  request.mailboxId = kMailbox1;
  request.mailId = "Mailbox1\\fj\\comp\\lang\\c\\?1";
  // The last two groups are on continuation lines, which the plug-in does
  // not read.
  request.header = Header(
      "Message-ID: " + crosspost +
      "\r\nXref: news fj.comp.lang.c:1 fj.comp.misc:3 fj.comp.lang.cpp:2 "
      "fj.test:5 fj.noindex:6 fj.nowhere:8 fj.os.unix:4 fj.comp.lang.c++:7"
      "\r\n\tfj.comp.lang.c:1\r\n   fj.os.unix:4");
  request.alwaysRead = 0;
  Explanation explanation = Explain(request);

  using Outcome = GroupExplanation::Outcome;
  const struct {
    const char* group;
    const char* folder;
    int64_t ruleLine;
    Outcome outcome;
    int xrefLine = 1;
  } expected[] = {
      {"fj.comp.lang.c", kLangC, 0, Outcome::kOwnFolder},
      // The rule's condition is the second line of IFilter.def.
      {"fj.comp.misc", kChatter, 2, Outcome::kMarked},
      {"fj.comp.lang.cpp", kLangCpp, 0, Outcome::kMarked},
      {"fj.test", kTest, 0, Outcome::kNotNewsFolder},
      // No Folder.idx yet: the plug-in waits for the copy.
      {"fj.noindex", kNoIndex, 0, Outcome::kWatchedForLateCopy},
      {"fj.nowhere", "Mailbox1\\fj\\nowhere\\", 0, Outcome::kNoFolder},
      {"fj.os.unix", kUnix, 0, Outcome::kCopyIdTooLong},
      // Its rule files it where fj.comp.lang.cpp's copy was marked.
      {"fj.comp.lang.c++", kLangCpp, 6, Outcome::kAlreadyHandled},
      {"fj.comp.lang.c", "", 0, Outcome::kOnContinuationLine, 2},
      {"fj.os.unix", "", 0, Outcome::kOnContinuationLine, 3},
  };
  ASSERT_EQ(explanation.groups.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const GroupExplanation& group = explanation.groups[i];
    SCOPED_TRACE(expected[i].group);
    EXPECT_EQ(group.group, expected[i].group);
    EXPECT_EQ(group.folderId, expected[i].folder);
    EXPECT_EQ(group.ruleLine, expected[i].ruleLine);
    EXPECT_EQ(group.outcome, expected[i].outcome);
    EXPECT_EQ(group.xrefLine, expected[i].xrefLine);
  }
  EXPECT_EQ(explanation.Server(), "news");
  // Xref's first line as the plug-in read it, without the line end that a
  // folded field keeps.
  EXPECT_EQ(explanation.xref,
            "news fj.comp.lang.c:1 fj.comp.misc:3 fj.comp.lang.cpp:2 fj.test:5 "
            "fj.noindex:6 fj.nowhere:8 fj.os.unix:4 fj.comp.lang.c++:7");
  EXPECT_EQ(explanation.xrefContinuation,
            (std::vector<std::string>{"fj.comp.lang.c:1", "fj.os.unix:4"}));
  EXPECT_EQ(explanation.messageId, crosspost);
  EXPECT_TRUE(explanation.newsFolder);
  // The copy in fj.comp.lang.cpp is followed by one record.
  EXPECT_TRUE(explanation.groups[2].recordLocated);
  EXPECT_EQ(explanation.groups[2].recordsAfter, 1u);
  EXPECT_EQ(explanation.marks,
            (std::vector<std::string>{"Mailbox1\\Chatter\\?21",
                                      "Mailbox1\\fj\\comp\\lang\\cpp\\?11"}));
  // Nothing went to the debug output: the trace lines are kept.
  ASSERT_EQ(explanation.traceLines.size(), 3u);
  EXPECT_EQ(explanation.traceLines[0].value, request.mailId);
  // Nor is the copy it would wait for written down: explain changes
  // nothing.
  EXPECT_FALSE(fs::exists(data.PathOf("Corvane.late")));
}

// A copy missing from its folder's index when the article is read, or
// whose folder has no index yet, is waited for; when it arrives, the
// plug-in marks it at the next minute or retrieval. Those late marks must
// fall in the folders explain said the plug-in would watch, and nowhere
// else.
TEST_F(ExplainFixtureTest, LateMarksFallWhereExplainSaidItWouldWatch) {
  const std::string crosspost = "<crosspost@example.net>";
  File(kLangC, "1", crosspost);
  File(kChatter, "21", crosspost);
  File(kUnix, "31", "<other@example.net>");
  const std::string mailId = "Mailbox1\\fj\\comp\\lang\\c\\?1";
  const std::string header = Header(
      "Message-ID: " + crosspost +
      "\r\nXref: news fj.comp.lang.c:1 fj.comp.misc:3 fj.comp.lang.cpp:2 "
      "fj.os.unix:4 fj.noindex:6 fj.test:5 fj.nowhere:7");
  Propagation real = PropagateInPlugin(kMailbox1, mailId, header);
  Explanation explanation = ExplainArticle(data.HostPath(), real, header);
  EXPECT_EQ(explanation.marks, real.marks);
  // Check that explain tells which folders are watched, and why.
  EXPECT_EQ(explanation.watchedFolders,
            (std::vector<std::string>{kLangCpp, kUnix, kNoIndex}));
  using Outcome = GroupExplanation::Outcome;
  ASSERT_EQ(explanation.groups.size(), 7u);
  for (size_t i : {2, 3, 4}) {
    EXPECT_EQ(explanation.groups[i].outcome, Outcome::kWatchedForLateCopy)
        << explanation.groups[i].group;
  }
  EXPECT_EQ(explanation.groups[5].outcome, Outcome::kNotNewsFolder);
  EXPECT_EQ(explanation.groups[6].outcome, Outcome::kNoFolder);

  // Check that the copies arriving now are marked at the next minute, each
  // in a watched folder; the one in a mail folder is not.
  File(kLangCpp, "13", crosspost);
  File(kUnix, "34", crosspost);
  data.AddNewsFolder(kNoIndex);
  File(kNoIndex, "61", crosspost);
  File(kTest, "51", crosspost);
  size_t first = TheHost().Journal().size();
  ASSERT_EQ(plugin->OnEveryMinute(), 0);
  std::vector<std::string> late = LateMarksIn(TheHost().Journal(), first);
  EXPECT_EQ(late.size(), 3u);
  for (const std::string& mark : late) {
    EXPECT_TRUE(InFolders(mark, explanation.watchedFolders)) << mark;
  }
}

// A header saved as Notepad saves it, in UTF-8 with a byte-order mark or
// in UTF-16 in either byte order, with or without a mark, gives the verdict
// of the header as the host holds it.
TEST_F(ExplainFixtureTest, SavedHeaderGivesOneVerdictInEveryEncoding) {
  const std::string crosspost = "<crosspost@example.net>";
  File(kLangC, "1", crosspost);
  File(kLangCpp, "11", crosspost);
  File(kChatter, "21", crosspost);
  const std::string mailId = "Mailbox1\\fj\\comp\\lang\\c\\?1";
  const std::string header =
      Header("Message-ID: " + crosspost +
             "\r\nXref: news fj.comp.lang.c:1 fj.comp.lang.cpp:2 "
             "fj.comp.misc:3");
  Propagation real = PropagateInPlugin(kMailbox1, mailId, header);
  ASSERT_EQ(real.marks.size(), 2u);

  // ASCII in UTF-16: each byte with a NUL before or after it.
  auto utf16 = [](const std::string& text, bool bigEndian) {
    std::string bytes;
    for (char c : text) {
      bytes += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
  } saved[] = {
      {"as the host holds it", header},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + header},
      {"UTF-16 little endian with a mark", "\xFF\xFE" + utf16(header, false)},
      {"UTF-16 little endian", utf16(header, false)},
      {"UTF-16 big endian with a mark", "\xFE\xFF" + utf16(header, true)},
      {"UTF-16 big endian", utf16(header, true)},
  };
  for (const auto& file : saved) {
    SCOPED_TRACE(file.name);
    Explanation explanation =
        ExplainArticle(data.HostPath(), real, HeaderFileToHostText(file.bytes));
    EXPECT_EQ(explanation.marks, real.marks);
    EXPECT_EQ(explanation.messageId, crosspost);
  }
}

// On a double-byte code page the letters A-Z fold in single-byte characters
// only: ア (0x83 0x41) and ヂ (0x83 0x61) are two folders, whether the copy
// is found at once or arrives late.
TEST_F(ExplainFixtureTest, TellsDoubleByteFolderNamesApart) {
  if (!Platform::Current().IsLeadByte(0x83)) {
    GTEST_SKIP() << "0x83 starts no character in this ANSI code page";
  }
  const std::string crosspost = "<crosspost@example.net>";
  const std::string late = "<late@example.net>";
  const std::string a = "Mailbox1\\\x83\x41\\";
  const std::string di = "Mailbox1\\\x83\x61\\";
  data.AddRule(kMailbox1, "fj.a", a);
  data.AddRule(kMailbox1, "fj.di", di);
  data.AddNewsFolder(a);
  data.AddNewsFolder(di);
  File(a, "1", crosspost);
  File(di, "2", crosspost);
  File(kLangC, "3", late);

  // Check that the copy in ヂ is marked for the article in ア.
  std::string header =
      Header("Message-ID: " + crosspost + "\r\nXref: news fj.a:1 fj.di:2");
  Propagation real = PropagateInPlugin(kMailbox1, a + "?1", header);
  Explanation explanation = ExplainArticle(data.HostPath(), real, header);
  EXPECT_EQ(real.marks, std::vector<std::string>{di + "?2"});
  EXPECT_EQ(explanation.marks, real.marks);
  ASSERT_EQ(explanation.groups.size(), 2u);
  EXPECT_EQ(explanation.groups[0].outcome,
            GroupExplanation::Outcome::kOwnFolder);
  EXPECT_EQ(explanation.groups[1].outcome, GroupExplanation::Outcome::kMarked);

  // Check that copies late in both folders are both waited for, and both
  // marked when they arrive.
  header = Header("Message-ID: " + late + "\r\nXref: news fj.a:5 fj.di:6");
  real =
      PropagateInPlugin(kMailbox1, "Mailbox1\\fj\\comp\\lang\\c\\?3", header);
  explanation = ExplainArticle(data.HostPath(), real, header);
  EXPECT_EQ(explanation.watchedFolders, (std::vector<std::string>{a, di}));
  File(a, "5", late);
  File(di, "6", late);
  size_t first = TheHost().Journal().size();
  ASSERT_EQ(plugin->OnEveryMinute(), 0);
  std::vector<std::string> marked = LateMarksIn(TheHost().Journal(), first);
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<std::string>{a + "?5", di + "?6"}));
}

// What the plug-in keeps in Corvane.late when it quits is what explain said
// it would wait for, and --waiting tells it by folder, with its article and
// how long it has waited.
TEST_F(ExplainFixtureTest, WaitingListsTheCopiesExplainSaidWouldBeWatched) {
  const std::string crosspost = "<crosspost@example.net>";
  File(kLangC, "1", crosspost);
  File(kChatter, "21", crosspost);
  const std::string mailId = "Mailbox1\\fj\\comp\\lang\\c\\?1";
  const std::string header = Header(
      "Message-ID: " + crosspost +
      "\r\nXref: news fj.comp.lang.c:1 fj.comp.misc:3 fj.comp.lang.cpp:2 "
      "fj.noindex:6");
  Propagation real = PropagateInPlugin(kMailbox1, mailId, header);
  Explanation explanation = ExplainArticle(data.HostPath(), real, header);
  ASSERT_EQ(explanation.watchedFolders,
            (std::vector<std::string>{kLangCpp, kNoIndex}));
  plugin->OnExit();
  plugin.reset();

  WaitingCopies waiting =
      DecodeWaitingCopies(ReadFile(data.PathOf("Corvane.late")), 0);
  ASSERT_EQ(waiting.file, WaitingCopies::File::kRead);
  std::vector<std::string> folders;
  for (const SavedLateCopy& copy : waiting.copies) {
    folders.push_back(copy.folderId);
    EXPECT_EQ(copy.messageId, crosspost);
    EXPECT_EQ(copy.articleMailIds, std::vector<std::string>{mailId});
  }
  EXPECT_EQ(folders, explanation.watchedFolders);

  // Check how the waiting is told, 2 hours 5 minutes on and past its day.
  const int64_t remembered = waiting.copies[0].rememberedAt;
  waiting.now = remembered + (2 * 60 + 5) * 60;
  std::string text = WaitingText(waiting, Language::kJapanese);
  for (const char* line :
       {u8"フォルダー Mailbox1\\fj\\comp\\lang\\cpp\\\n"
        u8"  コピー        <crosspost@example.net>\n"
        u8"  記事          Mailbox1\\fj\\comp\\lang\\c\\?1\n"
        u8"  待った時間    2 時間 5 分（あと最長 21 時間 55 分）\n",
        u8"\nフォルダー Mailbox1\\fj\\noindex\\\n",
        u8"\nまとめ：2 つのフォルダーで、2 "
        u8"件のコピーが届くのを待っています。\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  waiting.now = remembered + 25 * 60 * 60;
  text = WaitingText(waiting, Language::kEnglish);
  EXPECT_NE(text.find("  waited        25 hours (its time is up"),
            std::string::npos)
      << text;
}

// Makes `folder` the current folder for one scope.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const fs::path& folder)
      : saved(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedCurrentFolder() { fs::current_path(saved); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path saved;
};

// The host gives the plug-in its data folder as a full path, and the limit
// of 259 bytes counts all of it. Folders at the limit's boundary, explained
// from the data folder as a user may type it: relative, with "." in it, and
// absolute. Each must give the plug-in's own marks.
TEST_F(ExplainFixtureTest, DataFolderAsTypedMeetsTheLimitAsThePluginDoes) {
  const std::string crosspost = "<crosspost@example.net>";
  const std::string groups = "Mailbox1\\fj\\";
  // A group's folder whose file `fileName` has a path of `length` bytes.
  auto folderFor = [&](size_t length, const std::string& fileName, char fill) {
    size_t fixed = data.HostPath().size() + groups.size() + 1 + fileName.size();
    EXPECT_LT(fixed, length) << "the test's folder is too long";
    return std::string(length - fixed, fill);
  };
  const std::string fits = folderFor(kLongestPath, "Folder.idx", 'f');
  const std::string indexOver = folderFor(kLongestPath + 1, "Folder.idx", 'i');
  const std::string newsIniOver = folderFor(kLongestPath + 1, "news.ini", 'n');
  for (const std::string& name : {fits, indexOver, newsIniOver}) {
    data.AddNewsFolder(groups + name + "\\");
    File(groups + name + "\\", "1", crosspost);
  }
  File(kLangC, "1", crosspost);
  const std::string mailId = "Mailbox1\\fj\\comp\\lang\\c\\?1";
  const std::string header =
      Header("Message-ID: " + crosspost + "\r\nXref: news fj.comp.lang.c:1 fj." +
             fits + ":2 fj." + indexOver + ":3 fj." + newsIniOver + ":4");
  Propagation real = PropagateInPlugin(kMailbox1, mailId, header);
  // Check that the boundary lies where the test puts it.
  ASSERT_EQ(real.marks,
            (std::vector<std::string>{groups + fits + "\\?1"}));

  const fs::path root = data.PathOf("");
  ScopedCurrentFolder current(root.parent_path());
  const std::string relative = root.filename().string();
  for (const std::string& typed :
       {relative, "." + std::string(1, fs::path::preferred_separator) +
                      relative,
        data.HostPath()}) {
    SCOPED_TRACE(typed);
    ExplainRequest request;
    ASSERT_EQ(AsDataFolder(typed, &request.dataFolder),
              DataFolderResult::kMade);
    EXPECT_EQ(request.dataFolder, data.HostPath());
    request.mailboxId = kMailbox1;
    request.mailId = mailId;
    request.header = header;
    request.alwaysRead = 1;
    Explanation explanation = Explain(request);
    EXPECT_EQ(explanation.marks, real.marks);
    ASSERT_EQ(explanation.groups.size(), 4u);
    using Outcome = GroupExplanation::Outcome;
    EXPECT_EQ(explanation.groups[1].outcome, Outcome::kMarked);
    EXPECT_EQ(explanation.groups[2].outcome, Outcome::kPathTooLong);
    EXPECT_EQ(explanation.groups[2].fileTooLong, "Folder.idx");
    EXPECT_EQ(explanation.groups[3].outcome, Outcome::kPathTooLong);
    EXPECT_EQ(explanation.groups[3].fileTooLong, "news.ini");
  }
}

}  // namespace
}  // namespace explain
}  // namespace corvane
