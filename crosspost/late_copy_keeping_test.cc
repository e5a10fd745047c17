// The late copies kept across restarts in the data folder's Corvane.late:
// when the controller reads and writes it, and what it does when it cannot.

#include <memory>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/late_copies.h"
#include "crosspost/late_file.h"
#include "gtest/gtest.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"
#include "tests/late_copy_scene.h"

namespace corvane {
namespace {

const char kArticle[] = "box\\a\\?1";
const char kId[] = "<late@x>";
const char kKeptFile[] = "data\\Corvane.late";

using test::IndexOf;

std::string Record(const std::string& key, const std::string& id) {
  return test::IndexRecord(key, id);
}

// Counts the reads, so that a look that reads nothing shows.
class ReadCountingPlatform : public test::FakePlatform {
 public:
  int reads = 0;
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    ++reads;
    return FakePlatform::ReadFileAt(file, offset, buffer, size);
  }
};

class LateCopyKeepingTest : public ::testing::Test {
 protected:
  LateCopyKeepingTest() {
    platform.files["data\\box\\a\\news.ini"];
    platform.files["data\\box\\b\\news.ini"];
    platform.files[IndexOf("a")] = {"2\r\n" + Record("1", kId), 1};
    platform.files[IndexOf("b")] = {"2\r\n" + Record("5", "<other@x>"), 1};
    host.headers[kArticle] =
        "Xref: server a:1 b:2\r\nMessage-Id: " + std::string(kId) + "\r\n\r\n";
    host.status[kArticle] = 1;
  }

  // The mail client starts the plug-in again: a new controller.
  void Restart() {
    if (reader != nullptr) reader->OnExit();
    reader.reset(new CrosspostReader);
  }
  std::vector<std::string> Minute() {
    host.calls.clear();
    reader->OnEveryMinute();
    return host.calls;
  }
  void CopyArrives() {
    platform.files[IndexOf("b")].content += Record("7", kId);
    ++platform.files[IndexOf("b")].modified;
  }
  bool Marked() const {
    for (const std::string& call : host.calls) {
      if (call == "SetStatus box\\b\\?7 1 0") return true;
    }
    return false;
  }

  ReadCountingPlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
  test::FakeHost host;
  std::unique_ptr<test::ScopedFakeHostApi> usingHost{
      new test::ScopedFakeHostApi(&host)};
  std::unique_ptr<CrosspostReader> reader{new CrosspostReader};
};

TEST_F(LateCopyKeepingTest, ACopyAwaitedAtExitIsMarkedAfterTheNextStart) {
  reader->PropagateRead(kArticle);
  ASSERT_EQ(1u, reader->LateCopies().size());
  Restart();
  ASSERT_EQ(1u, platform.files.count(kKeptFile));
  EXPECT_EQ(0u, platform.files.count("data\\Corvane.late.tmp"));

  // Check that the first minute asks for the data folder once, reads the
  // file, and, the index being as it was, reads nothing of it.
  platform.reads = 0;
  EXPECT_EQ(std::vector<std::string>{"GetDataFolder"}, Minute());
  EXPECT_EQ(1u, reader->LateCopies().size());
  int readsOfTheFile = platform.reads;
  platform.reads = 0;
  EXPECT_TRUE(Minute().empty());
  EXPECT_EQ(0, platform.reads) << readsOfTheFile;

  CopyArrives();
  Minute();
  EXPECT_TRUE(Marked());
  // Check that with no copy left the file goes at the next minute.
  EXPECT_EQ(0u, platform.files.count(kKeptFile));
}

TEST_F(LateCopyKeepingTest, WritesOnlyWhenTheCopiesChanged) {
  reader->PropagateRead(kArticle);
  Minute();
  ASSERT_FALSE(platform.writeCalls.empty());
  platform.writeCalls.clear();
  for (int i = 0; i < 5; ++i) Minute();
  EXPECT_TRUE(platform.writeCalls.empty());
  // Check that an index that grew without the copy changes no copy: what
  // the look learnt of it waits for the next write.
  platform.files[IndexOf("b")].content += Record("6", "<another@x>");
  ++platform.files[IndexOf("b")].modified;
  Minute();
  EXPECT_TRUE(platform.writeCalls.empty());
}

TEST_F(LateCopyKeepingTest, AFailedWriteKeepsTheCopiesAndIsTriedAgain) {
  // A read-only folder, a full disk, a file held by another program: each
  // write-side call in turn fails once.
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    platform.files.erase(kKeptFile);
    reader.reset(new CrosspostReader);
    reader->PropagateRead(kArticle);
    platform.writeCalls.clear();
    platform.debugWrites.clear();
    platform.failingWriteCall = failing;
    Minute();
    platform.failingWriteCall = 0;
    EXPECT_TRUE(platform.debugWrites.empty());
    EXPECT_EQ(1u, reader->LateCopies().size());
    platform.writeCalls.clear();
    Minute();
    EXPECT_FALSE(platform.writeCalls.empty());
    std::vector<SavedLateCopy> saved;
    EXPECT_EQ(LateFileRead::kRead, ReadLateFile("data\\", &saved));
    EXPECT_EQ(1u, saved.size());
  }
}

TEST_F(LateCopyKeepingTest, SomethingElseNamedLikeTheFileIsLeftAlone) {
  platform.otherNames.insert(kKeptFile);
  reader->PropagateRead(kArticle);
  Minute();
  Restart();
  EXPECT_TRUE(platform.writeCalls.empty());
  EXPECT_EQ(1u, platform.otherNames.count(kKeptFile));
  // Check that copies are still awaited in memory.
  reader->PropagateRead(kArticle);
  Minute();
  CopyArrives();
  Minute();
  EXPECT_TRUE(Marked());
}

TEST_F(LateCopyKeepingTest, ADamagedFileIsSetAsideAndThePluginWorksOn) {
  platform.files[kKeptFile] = {"Corvane late copies 1\nnot a copy\n", 1};
  EXPECT_EQ(std::vector<std::string>{"GetDataFolder"}, Minute());
  EXPECT_EQ(0u, platform.files.count(kKeptFile));
  EXPECT_EQ(1u, platform.files.count("data\\Corvane.late.bad"));
  EXPECT_EQ(0u, reader->LateCopies().size());
  reader->PropagateRead(kArticle);
  CopyArrives();
  Minute();
  EXPECT_TRUE(Marked());
}

TEST_F(LateCopyKeepingTest, CopiesReadBackAreCheckedAsIfJustRemembered) {
  std::vector<SavedLateCopy> saved(3);
  for (SavedLateCopy& copy : saved) {
    copy.folderId = "box\\b\\";
    copy.messageId = kId;
    copy.articleMailIds = {kArticle};
    copy.rememberedAt = platform.now;
  }
  // A folder awaited for its own article, and a path the host could not
  // hold, are skipped as when remembered.
  saved[1].folderId = "box\\a\\";
  saved[2].folderId = "box\\" + std::string(250, 'f') + "\\";
  ASSERT_TRUE(WriteLateFile("data\\", saved));
  Minute();
  EXPECT_EQ(1u, reader->LateCopies().size());
}

TEST_F(LateCopyKeepingTest, ACopyTakenInHandBeforeTheFileIsReadIsNotReadBack) {
  // The copy arrives while the mail client is closed; after the start, and
  // before the first minute reads the file, the user has it in hand: by
  // reading it, or because the article read again marked it. The user then
  // makes it unread, and it must stay so.
  const char kCopy[] = "box\\b\\?7";
  struct Case {
    const char* name;
    const char* propagated;
  };
  for (const Case& taken : {Case{"the copy read", kCopy},
                            Case{"the article read again", kArticle}}) {
    SCOPED_TRACE(taken.name);
    platform.files[IndexOf("b")] = {"2\r\n" + Record("5", "<other@x>"), 1};
    platform.files.erase(kKeptFile);
    reader.reset(new CrosspostReader);
    reader->PropagateRead(kArticle);
    ASSERT_EQ(1u, reader->LateCopies().size());
    Restart();
    CopyArrives();
    host.headers[kCopy] = host.headers[kArticle];
    host.status[kCopy] = 1;
    reader->PropagateRead(taken.propagated);
    host.status[kCopy] = 0;

    Minute();
    EXPECT_FALSE(Marked());
    EXPECT_EQ(0u, reader->LateCopies().size());
  }
}

TEST_F(LateCopyKeepingTest, ACopyTakenInHandStaysOutOfTheFileAcrossRestarts) {
  // As above, but the mail client is closed before its first minute: the
  // file must lose the copy then, not bring it back at the next start.
  const char kCopy[] = "box\\b\\?7";
  reader->PropagateRead(kArticle);
  Restart();
  CopyArrives();
  host.headers[kCopy] = host.headers[kArticle];
  host.status[kCopy] = 1;
  reader->PropagateRead(kCopy);
  host.status[kCopy] = 0;
  Restart();

  Minute();
  EXPECT_FALSE(Marked());
  EXPECT_EQ(0u, reader->LateCopies().size());
  EXPECT_EQ(0u, platform.files.count(kKeptFile));
}

TEST_F(LateCopyKeepingTest, AHostWithoutSetStatusKeepsNoFile) {
  usingHost.reset();
  usingHost.reset(new test::ScopedFakeHostApi(&host, false));
  platform.files[kKeptFile] = {"left as it is", 1};
  reader->PropagateRead(kArticle);
  EXPECT_TRUE(Minute().empty());
  Restart();
  EXPECT_TRUE(platform.writeCalls.empty());
  EXPECT_EQ("left as it is", platform.files[kKeptFile].content);
}

TEST_F(LateCopyKeepingTest, AgeCountsAcrossRestartsInMinutesAndOnTheClock) {
  // A day of minutes, half of them before the restart.
  reader->PropagateRead(kArticle);
  for (uint32_t i = 0; i < kLateCopyLifetimeMinutes / 2; ++i) Minute();
  Restart();
  for (uint32_t i = 0; i < kLateCopyLifetimeMinutes / 2 - 1; ++i) Minute();
  EXPECT_EQ(1u, reader->LateCopies().size());
  Minute();
  EXPECT_EQ(0u, reader->LateCopies().size());

  // A day of the clock while the mail client was closed.
  reader->PropagateRead(kArticle);
  Restart();
  platform.now += kLateCopyLifetimeSeconds;
  Minute();
  EXPECT_EQ(0u, reader->LateCopies().size());
  CopyArrives();
  Minute();
  EXPECT_FALSE(Marked());
}

}  // namespace
}  // namespace corvane
