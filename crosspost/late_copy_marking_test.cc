#include <map>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/trace.h"
#include "gtest/gtest.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

const char kArticle[] = "box\\a\\?1";
const char kId[] = "<late@x>";

std::string Record(const std::string& key, const std::string& id) {
  std::string record = "0\x01" + key;
  for (int field = 2; field < 14; ++field) {
    record += '\x01';
    record += field == 6 ? id : "f";
  }
  return record + "\r\n";
}

std::string IndexOf(const std::string& folder) {
  return "data\\box\\" + folder + "\\Folder.idx";
}

// Counts what a look asks of the files.
class CountingPlatform : public test::FakePlatform {
 public:
  int statusQueries = 0;
  int opens = 0;
  int reads = 0;
  uint64_t bytesRead = 0;
  // The host rewrites `rewritePath` before the read of each number,
  // counted from 1.
  std::map<int, std::string> rewrites;
  std::string rewritePath;

  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    ++statusQueries;
    return FakePlatform::QueryFileStatus(path, modified, length);
  }
  FileHandle OpenFileForReading(const char* path) override {
    ++opens;
    return FakePlatform::OpenFileForReading(path);
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    auto rewrite = rewrites.find(++reads);
    if (rewrite != rewrites.end()) {
      files[rewritePath].content = rewrite->second;
      ++files[rewritePath].modified;
    }
    int64_t got = FakePlatform::ReadFileAt(file, offset, buffer, size);
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }
  void ResetCounts() {
    statusQueries = opens = reads = 0;
    bytesRead = 0;
  }
};

class LateCopyMarkingTest : public ::testing::Test {
 protected:
  // An article in box\a\ cross-posted to `groups`, each a news folder of
  // the mailbox with an index of only its header.
  void Post(const std::string& article, const std::string& id,
            const std::vector<std::string>& groups) {
    std::string xref = "Xref: server a:1";
    for (const std::string& group : groups) {
      xref += " " + group + ":2";
      platform.files["data\\box\\" + group + "\\news.ini"];
      platform.files.emplace(IndexOf(group),
                             test::FakePlatform::File{"2\r\n", 1});
    }
    platform.files["data\\box\\a\\news.ini"];
    host.headers[article] = xref + "\r\nMessage-Id: " + id + "\r\n\r\n";
    host.status[article] = 1;
  }
  void Append(const std::string& group, const std::string& bytes) {
    platform.files[IndexOf(group)].content += bytes;
    ++platform.files[IndexOf(group)].modified;
  }
  // What the host was asked during one minute.
  std::vector<std::string> Minute() {
    host.calls.clear();
    reader.OnEveryMinute();
    return host.calls;
  }

  CountingPlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
  test::FakeHost host;
  test::ScopedFakeHostApi usingHost{&host};
  CrosspostReader reader;
};

TEST_F(LateCopyMarkingTest, MarksACopyThatArrivesAfterItsArticleWasRead) {
  Post(kArticle, kId, {"b"});
  reader.PropagateRead(kArticle);
  EXPECT_TRUE(host.CallsStartingWith("SetStatus").empty());
  EXPECT_EQ(1u, reader.LateCopies().size());
  EXPECT_TRUE(Minute().empty());

  Append("b", Record("7", kId));
  platform.debugWrites.clear();
  EXPECT_EQ((std::vector<std::string>{"GetStatus box\\a\\?1",
                                      "SetStatus box\\b\\?7 1 0"}),
            Minute());
  EXPECT_EQ((std::vector<std::string>{kMarkReadLabel, "box\\b\\?7", "\n"}),
            platform.debugWrites);
  EXPECT_EQ(0u, reader.LateCopies().size());
}

TEST_F(LateCopyMarkingTest, QuietMinuteQueriesEachFolderOnceAndReadsNothing) {
  std::vector<std::string> groups;
  for (int i = 0; i < 64; ++i) groups.push_back("g" + std::to_string(i));
  for (int article = 0; article < 16; ++article) {
    std::string mailId = "box\\a\\?" + std::to_string(article);
    Post(mailId, "<" + std::to_string(article) + "@x>", groups);
    reader.PropagateRead(mailId.c_str());
  }
  ASSERT_EQ(1024u, reader.LateCopies().size());
  // The first minute takes the indexes' times, which the lookups could not.
  Minute();

  platform.ResetCounts();
  EXPECT_TRUE(Minute().empty());
  EXPECT_EQ(64, platform.statusQueries);
  EXPECT_EQ(0, platform.opens);
  EXPECT_EQ(0, platform.reads);
}

TEST_F(LateCopyMarkingTest, ReadsOnlyWhatWasAppended) {
  Post(kArticle, kId, {"b"});
  std::string records;
  for (int i = 0; i < 20000; ++i) records += Record(std::to_string(i), "<o@x>");
  Append("b", records);
  reader.PropagateRead(kArticle);
  Minute();

  std::string appended;
  for (int i = 0; i < 20; ++i)
    appended += Record("n" + std::to_string(i), "<n@x>");
  appended += Record("late", kId);
  Append("b", appended);
  platform.ResetCounts();
  EXPECT_EQ((std::vector<std::string>{"GetStatus box\\a\\?1",
                                      "SetStatus box\\b\\?late 1 0"}),
            Minute());
  // The bytes before the old end, the appended ones, and the match again.
  EXPECT_LE(
      platform.bytesRead,
      appended.size() + 2 * Record("late", kId).size() + 2 * kIndexTailBytes);
}

TEST_F(LateCopyMarkingTest, IndexRewrittenUnderTheLookMarksNoOtherMail) {
  Post(kArticle, kId, {"b"});
  const std::string header = "2\r\n";
  reader.PropagateRead(kArticle);
  Minute();
  // The copy arrives, and as the look reads it again the host compacts the
  // index: another message's record now stands where the copy's stood.
  Append("b", Record("7", kId));
  platform.rewritePath = IndexOf("b");
  // Reads: the tail, the appended bytes, then the match again.
  platform.rewrites[platform.reads + 3] =
      header + Record("8", "<other@x>") + Record("7", kId);
  EXPECT_TRUE(Minute().empty());
  EXPECT_EQ(1u, reader.LateCopies().size());

  // Check that the next minute finds it where the new index holds it.
  EXPECT_EQ((std::vector<std::string>{"GetStatus box\\a\\?1",
                                      "SetStatus box\\b\\?7 1 0"}),
            Minute());
}

TEST_F(LateCopyMarkingTest, CopyMissedWhileTheIndexMovedIsSearchedWhole) {
  // Check that a lookup whose matches both fail their check, because the
  // host moves records as it reads, leaves a late copy that is searched for
  // in the whole index, not only after where the lookup ended.
  Post(kArticle, kId, {"b"});
  const std::string header = "2\r\n";
  const std::string first = header + Record("7", kId) + Record("8", "<othr@x>");
  const std::string second =
      header + Record("8", "<othr@x>") + Record("7", kId);
  platform.files[IndexOf("b")].content = first;
  platform.rewritePath = IndexOf("b");
  // Reads: search, check, search again, check again.
  platform.rewrites[platform.reads + 2] = second;
  platform.rewrites[platform.reads + 4] = first;
  reader.PropagateRead(kArticle);
  EXPECT_TRUE(host.CallsStartingWith("SetStatus").empty());
  ASSERT_EQ(1u, reader.LateCopies().size());

  EXPECT_EQ((std::vector<std::string>{"GetStatus box\\a\\?1",
                                      "SetStatus box\\b\\?7 1 0"}),
            Minute());
}

}  // namespace
}  // namespace corvane
