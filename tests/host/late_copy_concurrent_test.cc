// Late copies while the host writes the index: a thread plays the host,
// appending arrived copies to a folder's index and compacting it again and
// again, while articles are read and minutes pass. Whatever the plug-in
// reads in between, every copy it marks must carry the key of the read
// article's own copy.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/host/data_folder.h"
#include "tests/host_file_writer.h"
#include "tests/test_thread.h"
#include "tools/standin_host/host_settings.h"
#include "tools/standin_host/host_state.h"
#include "tests/host/host_texts.h"
#include "tests/host/started_plugin.h"
#include "tools/standin_host/plugin_library.h"

namespace corvane {
namespace standin {
namespace {

constexpr char kMailbox[] = "Mailbox1\\";
constexpr char kOwnFolder[] = "Mailbox1\\fj\\comp\\lang\\c\\";
constexpr char kCopyFolder[] = "Mailbox1\\fj\\comp\\lang\\cpp\\";

constexpr int kArticles = 16;
constexpr int kFillers = 4000;

std::string ArticleMailId(int article) {
  return kOwnFolder + std::string("?") + std::to_string(100 + article);
}

std::string MessageIdOf(int article) {
  return "<a" + std::to_string(article) + "@late.example>";
}

// The key of the article's copy in every version of the index.
std::string CopyKeyOf(int article) { return "k" + std::to_string(article); }

// One record of exactly 64 bytes with its line feed, so that none straddles
// two pages of 4 KiB: a read is not atomic against a write that crosses a
// page boundary, and no reader can help that.
std::string Record(const std::string& key, const std::string& messageId) {
  std::string record = "0\x01" + key +
                       "\x01p\x01s\x01"
                       "0\x01"
                       "0\x01" +
                       messageId +
                       "\x01"
                       "0\x01"
                       "0\x01"
                       "0\x01"
                       "0\x01"
                       "0\x01"
                       "0\x01";
  record.resize(63, ' ');
  return record + "\n";
}

// The index without the articles' copies: fillers, all but `dropped`.
std::string Compacted(int dropped) {
  std::string index = "2" + std::string(62, ' ') + "\n";
  for (int i = 0; i < kFillers; ++i) {
    if (i == dropped) continue;
    index += Record("f" + std::to_string(i),
                    "<f" + std::to_string(i) + "@filler.example>");
  }
  return index;
}

// The same with every article's copy appended, first to last or the
// other way round.
std::string WithCopies(const std::string& compacted, bool reversed) {
  std::string index = compacted;
  for (int i = 0; i < kArticles; ++i) {
    int article = reversed ? kArticles - 1 - i : i;
    index += Record(CopyKeyOf(article), MessageIdOf(article));
  }
  return index;
}

using test::HostTexts;

class LateCopyConcurrentTest : public ::testing::TestWithParam<HostTexts> {
 protected:
  void SetUp() override {
    host.Reset();
    host.SetSharedTextBuffer(GetParam() == HostTexts::kSharedBuffer);
    host.SetDataFolder(data.HostPath());
    host.SetCurrentMailbox(kMailbox);
    savedAlwaysRead = LoadAlwaysRead();
    ASSERT_TRUE(StoreAlwaysRead(1));
    data.AddNewsFolder(kOwnFolder, "\n");
    data.AddNewsFolder(kCopyFolder, "\n");
    for (int article = 0; article < kArticles; ++article) {
      host.DefineMail(ArticleMailId(article), 0,
                      "Message-ID: " + MessageIdOf(article) +
                          "\r\nXref: news.example.net fj.comp.lang.c:" +
                          std::to_string(article) + " fj.comp.lang.cpp:" +
                          std::to_string(article) + "\r\n\r\n");
    }
    ASSERT_NO_FATAL_FAILURE(test::LoadAndStartPlugin(&plugin));
  }

  void TearDown() override {
    test::ExitAndUnloadPlugin(&plugin);
    StoreAlwaysRead(savedAlwaysRead);
  }

  // Goes through the journal since the last call. A mark in the copies'
  // folder must name the copy of the article whose status or header the
  // plug-in asked for last: the one it is marking for.
  void CheckMarks() {
    const std::vector<HostEvent>& journal = host.Journal();
    for (; checked < journal.size(); ++checked) {
      const HostEvent& event = journal[checked];
      if (event.function == "BKA_GetStatus" ||
          event.function == "BKA_GetHeader") {
        lastArticle = event.text;
        continue;
      }
      if (event.function != "BKA_SetStatus" ||
          event.text.compare(0, sizeof kCopyFolder - 1, kCopyFolder) != 0) {
        continue;
      }
      ++marks;
      if (lastMinute) ++lateMarks;
      std::string key = event.text.substr(sizeof kCopyFolder);
      bool right = false;
      for (int article = 0; article < kArticles; ++article) {
        if (lastArticle == ArticleMailId(article)) {
          right = key == CopyKeyOf(article);
        }
      }
      if (!right && ++wrong <= 5) {
        ADD_FAILURE() << "marked " << event.text << " for " << lastArticle;
      }
    }
  }

  test::DataFolder data;
  HostState& host = TheHost();
  std::unique_ptr<PluginLibrary> plugin;
  std::optional<uint32_t> savedAlwaysRead;
  size_t checked = 0;
  std::string lastArticle;
  bool lastMinute = false;
  int marks = 0;
  int lateMarks = 0;
  int wrong = 0;
};

TEST_P(LateCopyConcurrentTest,
       MinutesWhileTheHostRewritesTheIndexMarkNoOtherKey) {
  // The host appends the copies, compacts the index (dropping another
  // record each time, so that every record after it moves), appends the
  // copies again in the other order, and so on.
  const std::vector<std::string> versions = {
      Compacted(100), WithCopies(Compacted(100), false), Compacted(3900),
      WithCopies(Compacted(3900), true)};
  test::HostFileWriter index(
      (data.PathOf(kCopyFolder) / "Folder.idx").string());
  ASSERT_TRUE(index.IsOpen());
  ASSERT_TRUE(index.Rewrite(versions[0]));

  std::atomic<bool> stop{false};
  std::atomic<bool> writeFailed{false};
  std::atomic<int> writings{0};
  int reads = 0;
  int minutes = 0;
  {
    test::TestThread writer([&] {
      for (size_t next = 1; !stop; ++next) {
        if (!index.Rewrite(versions[next % versions.size()])) {
          writeFailed = true;
          return;
        }
        ++writings;
      }
    });
    ASSERT_TRUE(writer.Started());
    // Bounded by time, so that slow emulation only means fewer rounds; a
    // little longer if no late copy has been marked yet.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; !writeFailed; ++round) {
      auto spent = std::chrono::steady_clock::now() - start;
      if (spent > std::chrono::seconds(10) ||
          (spent > std::chrono::seconds(2) && lateMarks > 0)) {
        break;
      }
      // The user reads an article again: its copy is marked at once, or
      // awaited if the index lacks it just then.
      std::string article = ArticleMailId(round % kArticles);
      ASSERT_TRUE(host.MarkMailUnread(article));
      host.SetCurrentMail(article);
      lastMinute = false;
      EXPECT_EQ(plugin->OnOpenMail(host.TextForCallback(article)), 0);
      ASSERT_TRUE(host.MarkMailRead(article));
      ++reads;
      CheckMarks();
      for (int minute = 0; minute < 3; ++minute) {
        lastMinute = true;
        EXPECT_EQ(plugin->OnEveryMinute(), 0);
        ++minutes;
        CheckMarks();
      }
      host.ClearJournal();
      checked = 0;
    }
    stop = true;
  }
  std::cout << reads << " reads and " << minutes
            << " minutes while the index was written " << writings
            << " times: " << marks << " copies marked, " << lateMarks
            << " of them late, " << wrong << " with another key\n";
  RecordProperty("marks", marks);
  RecordProperty("lateMarks", lateMarks);
  RecordProperty("wrong", wrong);
  EXPECT_FALSE(writeFailed);
  EXPECT_EQ(0, wrong);
  EXPECT_GT(writings, 0);
  EXPECT_GT(lateMarks, 0);
}

INSTANTIATE_TEST_SUITE_P(HostTexts, LateCopyConcurrentTest,
                         ::testing::Values(HostTexts::kSeparate,
                                           HostTexts::kSharedBuffer),
                         test::HostTextsName);

}  // namespace
}  // namespace standin
}  // namespace corvane
