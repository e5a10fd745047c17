// The stand-in host's script commands that play time and the host's own
// writes: minutes passing, a retrieval ending, records appended to a
// folder's index, and a data folder worked on as a copy.

#include "tools/standin_host/session_script.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "tests/host/data_folder.h"
#include "tools/standin_host/host_settings.h"
#include "tools/standin_host/host_state.h"
#include "tools/standin_host/plugin_library.h"

namespace corvane {
namespace standin {
namespace {

namespace fs = std::filesystem;

constexpr char kLangC[] = "Mailbox1\\fj\\comp\\lang\\c\\";
constexpr char kLangCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\";
constexpr char kArticle[] = "Mailbox1\\fj\\comp\\lang\\c\\?3";
constexpr char kCopy[] = "Mailbox1\\fj\\comp\\lang\\cpp\\?13";
constexpr char kMessageId[] = "<gaps@example.net>";

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A data folder with the article's news folder and one that lacks its
// copy, the article's header and the copy's record in files of their own,
// and a session over them. Keeps the user's AlwaysRead setting aside.
class SessionScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost().Reset();
    savedAlwaysRead = LoadAlwaysRead();
    data.AddNewsFolder(kLangC);
    data.AddNewsFolder(kLangCpp);
    data.AddIndexRecord(kLangC, "3", kMessageId);
    files = data.PathOf("files");
    fs::create_directories(files);
    Write(files / "article.hdr",
          std::string("Message-ID: ") + kMessageId +
              "\r\nXref: news.example.net fj.comp.lang.c:1 "
              "fj.comp.lang.cpp:2\r\n\r\n");
    Write(files / "copy.idx",
          test::DataFolder::IndexRecord("13", kMessageId) + "\r\n");
    session.emplace(files.string(), LibraryBesideProgram("Corvane"),
                    &transcript);
  }

  void TearDown() override {
    session.reset();
    StoreAlwaysRead(savedAlwaysRead);
  }

  // Runs `line`; returns its part of the transcript, or its error.
  std::string Run(const std::string& line) {
    transcript.str("");
    std::string error;
    if (!session->RunLine(line, &error)) return "error: " + error;
    return transcript.str();
  }

  fs::path CppIndex(const std::string& dataFolder) const {
    return fs::path(dataFolder) / "Mailbox1" / "fj" / "comp" / "lang" / "cpp" /
           "Folder.idx";
  }

  test::DataFolder data;
  fs::path files;
  std::ostringstream transcript;
  std::optional<SessionScript> session;
  std::optional<uint32_t> savedAlwaysRead;
};

TEST_F(SessionScriptTest, AppendWritesIntoTheCopyOfTheDataFolder) {
  const std::string before = Contents(CppIndex(data.HostPath()));
  ASSERT_EQ(Run("datafolder " + data.HostPath() + " copy"),
            "> datafolder " + data.HostPath() + " copy\n");
  const std::string copy = TheHost().DataFolder();
  ASSERT_NE(copy, data.HostPath());

  EXPECT_EQ(Run(std::string("append ") + kLangCpp + " copy.idx"),
            std::string("> append ") + kLangCpp + " copy.idx\n");
  EXPECT_EQ(Contents(CppIndex(copy)),
            before + test::DataFolder::IndexRecord("13", kMessageId) + "\r\n");
  EXPECT_EQ(Contents(CppIndex(data.HostPath())), before);

  const struct {
    std::string line;
    std::string error;
  } errors[] = {
      {"append Mailbox1\\nothing\\ copy.idx",
       "error: no such folder: Mailbox1\\nothing\\"},
      {"append Mailbox1\\..\\..\\ copy.idx",
       "error: no such folder: Mailbox1\\..\\..\\"},
      {std::string("append ") + kLangCpp + " missing.idx",
       "error: cannot read " + (files / "missing.idx").string()},
  };
  for (const auto& test : errors) {
    std::string shown = Run(test.line);
    EXPECT_EQ(shown.substr(shown.find("error: ")), test.error) << test.line;
  }

  // Check that the copy goes with the session.
  session.reset();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(CppIndex(data.HostPath())));
}

TEST_F(SessionScriptTest, MinutesShowOnlyWhenThePluginActed) {
  for (const std::string& line :
       {"datafolder " + data.HostPath(), std::string("mailbox Mailbox1\\"),
        std::string("mail ") + kArticle + " 0 article.hdr",
        std::string("mail ") + kCopy + " 0 article.hdr",
        std::string("alwaysread 1"), std::string("load"), std::string("start"),
        std::string("open ") + kArticle, std::string("markread ") + kArticle}) {
    ASSERT_EQ(Run(line).find("error: "), std::string::npos) << line;
  }

  // Check that the first retrieval end of a start reads the late copies
  // kept in the data folder, and that then quiet minutes make one line,
  // and so does a retrieval.
  EXPECT_EQ(Run("retrieved"),
            "> retrieved\n  BKA_GetDataFolder()\n  BKC_OnFinishRetrieve -> 0\n");
  EXPECT_EQ(Run("minute 2"), "> minute 2\n  BKC_OnEveryMinute x2 -> 0\n");
  EXPECT_EQ(Run("retrieved"), "> retrieved\n  BKC_OnFinishRetrieve -> 0\n");
  EXPECT_EQ(Run("minute"), "> minute\n  BKC_OnEveryMinute -> 0\n");

  // Check that the minute in which the copy is marked is named.
  ASSERT_EQ(Run(std::string("append ") + kLangCpp + " copy.idx"),
            std::string("> append ") + kLangCpp + " copy.idx\n");
  EXPECT_EQ(Run("minute 3"), std::string("> minute 3\n"
                                         "  minute 1 of 3\n"
                                         "  BKA_GetDataFolder()\n"
                                         "  BKA_GetStatus(\"") +
                                 kArticle +
                                 "\") -> 1\n"
                                 "  debug \"既読対象メールID:\"\n"
                                 "  debug \"" +
                                 kCopy +
                                 "\"\n"
                                 "  debug \"\\n\"\n"
                                 "  BKA_SetStatus(\"" +
                                 kCopy +
                                 "\", 1, 0)\n"
                                 "  BKC_OnEveryMinute x3 -> 0\n");

  for (const char* count : {"0", "-1", "x", "4294967296"}) {
    EXPECT_EQ(Run(std::string("minute ") + count),
              std::string("error: not a number of minutes: ") + count);
  }
  EXPECT_EQ(Run("exit"), "> exit\n  BKC_OnExit -> 0\n");
}

}  // namespace
}  // namespace standin
}  // namespace corvane
