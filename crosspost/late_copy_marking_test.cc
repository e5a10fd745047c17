#include <map>
#include <set>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/folder_index.h"
#include "crosspost/index_watch.h"
#include "crosspost/trace.h"
#include "gtest/gtest.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"
#include "tests/late_copy_scene.h"

namespace corvane {
namespace {

const char kArticle[] = "box\\a\\?1";
const char kId[] = "<late@x>";

using test::IndexOf;

std::string Record(const std::string& key, const std::string& id) {
  return test::IndexRecord(key, id);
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
  // Reads of these numbers fail; opens of `lockedPath` fail.
  std::set<int> failingReads;
  std::string lockedPath;

  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    ++statusQueries;
    return FakePlatform::QueryFileStatus(path, modified, length);
  }
  FileHandle OpenFileForReading(const char* path) override {
    ++opens;
    if (path == lockedPath) return nullptr;
    return FakePlatform::OpenFileForReading(path);
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    auto rewrite = rewrites.find(++reads);
    if (rewrite != rewrites.end()) {
      files[rewritePath].content = rewrite->second;
      ++files[rewritePath].modified;
    }
    if (failingReads.count(reads) != 0) return -1;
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
  void SetUp() override {
    // The first minute or retrieval end of a start asks for the data
    // folder, to read the late copies kept there; done here, so that each
    // test sees only what its own steps ask.
    reader.OnFinishRetrieve();
    ASSERT_EQ(std::vector<std::string>{"GetDataFolder"}, host.calls);
    host.calls.clear();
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
  EXPECT_EQ((std::vector<std::string>{"GetDataFolder", "GetStatus box\\a\\?1",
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
  EXPECT_EQ((std::vector<std::string>{"GetDataFolder", "GetStatus box\\a\\?1",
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
  // Reads: the header line and the old last record for the append check,
  // the appended bytes, then the match again.
  platform.rewrites[platform.reads + 4] =
      header + Record("8", "<other@x>") + Record("7", kId);
  EXPECT_TRUE(Minute().empty());
  EXPECT_EQ(1u, reader.LateCopies().size());

  // Check that the next minute finds it where the new index holds it.
  EXPECT_EQ((std::vector<std::string>{"GetDataFolder", "GetStatus box\\a\\?1",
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

  EXPECT_EQ((std::vector<std::string>{"GetDataFolder", "GetStatus box\\a\\?1",
                                      "SetStatus box\\b\\?7 1 0"}),
            Minute());
}

// The findings of a hostile review, each a way a copy could be missed for
// good or a mail marked that should not be.
class LateCopyExactnessTest : public LateCopyMarkingTest {
 protected:
  // Minutes until the copy in b is marked; 0 when it was not within
  // `limit` minutes.
  int MinutesUntilMarked(int limit = kWholeSearchIntervalMinutes + 1) {
    for (int minute = 1; minute <= limit; ++minute) {
      Minute();
      if (!host.CallsStartingWith("SetStatus box\\b\\").empty()) return minute;
    }
    return 0;
  }
  void Rewrite(const std::string& group, const std::string& content) {
    platform.files[IndexOf(group)].content = content;
    ++platform.files[IndexOf(group)].modified;
  }
  std::string& IndexContent(const std::string& group) {
    return platform.files[IndexOf(group)].content;
  }
};

TEST_F(LateCopyExactnessTest, ANewCopyWhoseLookupWasLockedOutIsSearchedWhole) {
  // Folder b is watched for one copy; a second article's lookup there is
  // locked out while its copy already stands in the index.
  Post(kArticle, "<first@x>", {"b"});
  reader.PropagateRead(kArticle);
  Minute();
  Post("box\\a\\?2", kId, {"b"});
  Append("b", Record("7", kId));
  Minute();
  platform.lockedPath = IndexOf("b");
  reader.PropagateRead("box\\a\\?2");
  platform.lockedPath.clear();
  ASSERT_EQ(2u, reader.LateCopies().size());
  EXPECT_EQ(1, MinutesUntilMarked());
}

TEST_F(LateCopyExactnessTest, AReadFailingInTheLookupLeavesNoClaimOnTheIndex) {
  Post(kArticle, kId, {"b"});
  Append("b", Record("7", kId));
  // The lookup's only read fails: it found nothing, but searched nothing.
  platform.failingReads.insert(platform.reads + 1);
  reader.PropagateRead(kArticle);
  ASSERT_EQ(1u, reader.LateCopies().size());
  EXPECT_EQ(1, MinutesUntilMarked());
}

TEST_F(LateCopyExactnessTest, ACompactionKeepingTheOldEndIsNoAppend) {
  // The old last record and the 32 bytes before the old end look alike;
  // the compaction moves the copy before the old end and grows the index.
  Post(kArticle, kId, {"b"});
  const std::string header = "2\r\n";
  Rewrite("b", header + Record("1", "<aaaa@x>") + Record("2", "<end@x>"));
  reader.PropagateRead(kArticle);
  Minute();
  Rewrite("b", header + Record("7", kId) + Record("3", "<end@x>") +
                   Record("4", "<new@x>"));
  EXPECT_EQ(1, MinutesUntilMarked());
}

TEST_F(LateCopyExactnessTest, ARewriteInTheSameSecondAsTheLookIsSeen) {
  // The lookup runs in the second in which the index was last written; the
  // host rewrites it at the same length within that second.
  Post(kArticle, kId, {"b"});
  const std::string header = "2\r\n";
  IndexContent("b") = header + Record("1", "<abcd@x>");
  platform.files[IndexOf("b")].modified = platform.now;
  reader.PropagateRead(kArticle);
  IndexContent("b") = header + Record("7", kId);
  ASSERT_EQ(IndexContent("b").size(),
            (header + Record("1", "<abcd@x>")).size());
  // Check too that appends after it do not hide it.
  Append("b", Record("8", "<after@x>"));
  platform.files[IndexOf("b")].modified = platform.now;
  EXPECT_EQ(1, MinutesUntilMarked());
}

TEST_F(LateCopyExactnessTest, TheNetFindsACopyMovedBeforeAnUnchangedEnd) {
  // A compaction that leaves the header and the old last record where they
  // stood, and grows the index, passes for an append; the hourly whole
  // search finds the copy it moved before the old end.
  Post(kArticle, kId, {"b"});
  const std::string header = "2\r\n";
  const std::string end = Record("2", "<end@x>");
  Rewrite("b", header + Record("1234", "<o@x>") + end);
  reader.PropagateRead(kArticle);
  Minute();
  ASSERT_EQ(Record("1234", "<o@x>").size(), Record("7", kId).size());
  Rewrite("b", header + Record("7", kId) + end + Record("3", "<new@x>"));
  int minute = MinutesUntilMarked();
  EXPECT_GT(minute, 1);
  EXPECT_LE(minute, static_cast<int>(kWholeSearchIntervalMinutes) + 1);
}

TEST_F(LateCopyExactnessTest, ACopyAwaitedForTwoArticlesFollowsBoth) {
  // The same article read in a and in c; the one read first stays read.
  Post(kArticle, kId, {"b"});
  Post("box\\c\\?1", kId, {"b"});
  platform.files["data\\box\\c\\news.ini"];
  reader.PropagateRead(kArticle);
  reader.PropagateRead("box\\c\\?1");
  // The copy in b, and the one in a that c's article waits for.
  ASSERT_EQ(2u, reader.LateCopies().size());
  host.status[kArticle] = 0;
  Append("b", Record("7", kId));
  EXPECT_EQ((std::vector<std::string>{"GetDataFolder", "GetStatus box\\a\\?1",
                                      "GetStatus box\\c\\?1",
                                      "SetStatus box\\b\\?7 1 0"}),
            Minute());
}

TEST_F(LateCopyExactnessTest, CopiesOfAnotherDataFolderAreForgottenUnmarked) {
  Post(kArticle, kId, {"b"});
  reader.PropagateRead(kArticle);
  Post("box\\a\\?2", "<other@x>", {"c"});
  reader.PropagateRead("box\\a\\?2");
  host.dataFolder = "elsewhere\\";
  Append("b", Record("7", kId));
  EXPECT_EQ((std::vector<std::string>{"GetDataFolder"}), Minute());
  EXPECT_EQ(0u, reader.LateCopies().size());
}

TEST_F(LateCopyExactnessTest, ACopyReadAndMadeUnreadByTheUserStaysUnread) {
  Post(kArticle, kId, {"b"});
  reader.PropagateRead(kArticle);
  Append("b", Record("7", kId));
  // Before a minute passes the user reads the copy, then marks it unread.
  host.headers["box\\b\\?7"] = host.headers[kArticle];
  IndexContent("a") = "2\r\n" + Record("1", kId);
  reader.PropagateRead("box\\b\\?7");
  EXPECT_EQ(0u, reader.LateCopies().size());
  EXPECT_TRUE(host.CallsStartingWith("SetStatus box\\b\\").empty());
  EXPECT_TRUE(Minute().empty());
}

TEST_F(LateCopyExactnessTest, TakesACopyOnlyWhereALookupWould) {
  const std::string tooLongToCheck = Record("9", kId).insert(
      Record("9", kId).rfind('\x01'), kLongestCheckedMatch, 'z');
  struct Case {
    const char* what;
    std::string before;
    std::string appended;
  } cases[] = {
      {"an index of another version", "1\r\n", Record("7", kId)},
      {"an index without a version line", "", Record("7", kId)},
      {"the record nearest the end cannot be read again", "2\r\n",
       Record("7", kId) + tooLongToCheck},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.calls.clear();
    Post(kArticle, kId, {"b"});
    Rewrite("b", c.before);
    reader.PropagateRead(kArticle);
    Minute();
    Append("b", c.appended);
    EXPECT_TRUE(host.CallsStartingWith("SetStatus").empty());
    Minute();
    Minute();
    EXPECT_TRUE(host.CallsStartingWith("SetStatus").empty());
    // Check that a lookup on the same file agrees.
    EXPECT_EQ("", reader.FindMailByMessageId("box\\b\\", kId));
  }
}

}  // namespace
}  // namespace corvane
