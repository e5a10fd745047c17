#include "crosspost/late_copies.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

constexpr int64_t kNow = 1700000000;

class LateCopyStoreTest : public ::testing::Test {
 protected:
  void Remember(const std::string& folder, const std::string& id,
                const std::string& article = "box\\a\\?1",
                const std::string& dataFolder = "data\\",
                IndexState seen = ValidState()) {
    store.Remember(dataFolder, folder, id, article, seen, now);
  }
  static IndexState ValidState() {
    IndexState state;
    state.valid = true;
    state.length = 100;
    return state;
  }
  const LateCopy* Find(const std::string& folder, const std::string& id,
                       const std::string& dataFolder = "data\\") const {
    for (const auto& watch : store.Watches()) {
      if (watch.second.folderId != folder ||
          watch.second.dataFolder != dataFolder) {
        continue;
      }
      for (const auto& copy : watch.second.copies) {
        if (copy.second.messageId == id) return &copy.second;
      }
    }
    return nullptr;
  }
  bool Holds(const std::string& folder, const std::string& id) const {
    return Find(folder, id) != nullptr;
  }

  // Folder ids fold as the code page's characters say.
  test::FakePlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
  LateCopyStore store;
  int64_t now = kNow;
};

TEST_F(LateCopyStoreTest, KeepsOneCopyPerFolderAndIdWaitingForEveryArticle) {
  Remember("box\\b\\", "<m@x>", "box\\a\\?1");
  Remember("BOX\\B\\", "<M@X>", "box\\c\\?3");
  Remember("box\\b\\", "<m@x>", "box\\a\\?1");
  Remember("box\\b\\", "<n@x>");
  EXPECT_EQ(2u, store.size());
  ASSERT_EQ(1u, store.Watches().size());
  const LateCopy* kept = Find("box\\b\\", "<m@x>");
  ASSERT_NE(nullptr, kept);
  // Check that both articles are awaited, in the order last read.
  EXPECT_EQ((std::vector<std::string>{"box\\c\\?3", "box\\a\\?1"}),
            kept->articleMailIds);

  store.Forget("DATA\\box\\b\\Folder.idx", "<N@X>");
  store.Forget("data\\box\\b\\Folder.idx", "<m@x>");
  EXPECT_EQ(0u, store.size());
  EXPECT_EQ(0u, store.TextBytes());
  EXPECT_TRUE(store.Watches().empty());
}

TEST_F(LateCopyStoreTest, TellsFoldersApartByTheirDoubleByteCharacters) {
  // ア (83 41) and ヂ (83 61) differ only where a folding of A-Z would
  // join them; ア and its ASCII look-alike in another case do not.
  Remember("box\\\x83\x41\\", "<m@x>");
  Remember("box\\\x83\x61\\", "<m@x>");
  Remember("BOX\\\x83\x41\\", "<m@x>");
  EXPECT_EQ(2u, store.size());
  EXPECT_EQ(2u, store.Watches().size());
}

TEST_F(LateCopyStoreTest,
       ANewCopyInAWatchedFolderKeepsItsStateOnlyIfSeenWhole) {
  IndexState old = ValidState();
  old.resumeAt = 90;
  Remember("box\\b\\", "<m@x>", "box\\a\\?1", "data\\", old);
  Remember("box\\b\\", "<n@x>");
  const IndexWatch& watch = store.Watches().begin()->second;
  EXPECT_TRUE(watch.index.valid);
  EXPECT_EQ(90u, watch.index.resumeAt);
  // Check that a lookup that did not cover the index has it searched whole:
  // its copy may stand before where appends are read from.
  Remember("box\\b\\", "<o@x>", "box\\a\\?2", "data\\", IndexState());
  EXPECT_FALSE(store.Watches().begin()->second.index.valid);
  EXPECT_EQ(3u, store.size());
}

TEST_F(LateCopyStoreTest, ForgetsTheCopiesOfOtherDataFolders) {
  Remember("box\\b\\", "<m@x>", "box\\a\\?1", "old\\");
  Remember("box\\b\\", "<m@x>", "box\\a\\?1", "Data\\");
  Remember("box\\c\\", "<n@x>", "box\\a\\?1", "old\\");
  EXPECT_EQ(2u, store.ForgetOtherDataFolders("data\\"));
  EXPECT_EQ(1u, store.size());
  EXPECT_NE(nullptr, Find("box\\b\\", "<m@x>", "Data\\"));
}

TEST_F(LateCopyStoreTest, DropsTheOldestBeyondItsBounds) {
  // Check the count: 1,024 copies in 64 folders, then one more.
  for (size_t i = 0; i < kLateCopyLimit; ++i) {
    Remember("box\\g" + std::to_string(i % 64) + "\\",
             "<" + std::to_string(i) + "@x>");
  }
  EXPECT_EQ(kLateCopyLimit, store.size());
  Remember("box\\new\\", "<new@x>");
  EXPECT_EQ(kLateCopyLimit, store.size());
  EXPECT_FALSE(Holds("box\\g0\\", "<0@x>"));
  EXPECT_TRUE(Holds("box\\g1\\", "<1@x>"));
  EXPECT_TRUE(Holds("box\\new\\", "<new@x>"));
  // Check that remembering a kept copy again makes it the newest.
  Remember("box\\g1\\", "<1@x>", "box\\a\\?2");
  Remember("box\\new2\\", "<new2@x>");
  EXPECT_TRUE(Holds("box\\g1\\", "<1@x>"));
  EXPECT_FALSE(Holds("box\\g2\\", "<2@x>"));

  // Check the texts: long ids fill 1 MiB before the count is reached.
  store.ForgetAll();
  const std::string longId(2000, 'i');
  for (int i = 0; i < 1000; ++i) {
    Remember("box\\g" + std::to_string(i) + "\\", longId);
    ASSERT_LE(store.TextBytes(), kLateCopyTextLimit);
  }
  EXPECT_LT(store.size(), 1000u);
  EXPECT_TRUE(Holds("box\\g999\\", longId));
  EXPECT_FALSE(Holds("box\\g0\\", longId));
}

TEST_F(LateCopyStoreTest, ForgetsACopyAfterADayOfMinutesOrOfTheClock) {
  Remember("box\\b\\", "<first@x>");
  for (uint32_t i = 0; i < kLateCopyLifetimeMinutes - 1; ++i) {
    store.CountMinute(now);
  }
  Remember("box\\b\\", "<second@x>");
  EXPECT_EQ(2u, store.size());
  store.CountMinute(now);
  EXPECT_FALSE(Holds("box\\b\\", "<first@x>"));
  EXPECT_TRUE(Holds("box\\b\\", "<second@x>"));
  // Check that a day of the clock is enough, with few minutes counted (the
  // mail client was closed), and that the watch goes with its last copy.
  store.CountMinute(now + kLateCopyLifetimeSeconds - 1);
  EXPECT_EQ(1u, store.size());
  store.CountMinute(now + kLateCopyLifetimeSeconds);
  EXPECT_EQ(0u, store.size());
  EXPECT_TRUE(store.Watches().empty());
}

TEST_F(LateCopyStoreTest, ForgetsAnOldCopyReadBackAfterAYoungerOne) {
  // Remembered before the start's file was read, the young copy comes
  // first in remembering order; the old one read back must still go.
  Remember("box\\young\\", "<y@x>");
  store.Restore("data\\", "box\\old\\", "<o@x>", {"box\\a\\?1"},
                kNow - kLateCopyLifetimeSeconds + 30, 0, ValidState());
  store.Restore("data\\", "box\\older\\", "<p@x>", {"box\\a\\?1"}, kNow,
                kLateCopyLifetimeMinutes - 1, ValidState());
  store.CountMinute(now);
  EXPECT_TRUE(Holds("box\\young\\", "<y@x>"));
  EXPECT_TRUE(Holds("box\\old\\", "<o@x>"));
  EXPECT_FALSE(Holds("box\\older\\", "<p@x>"));
  store.ForgetExpired(now + 30);
  EXPECT_TRUE(Holds("box\\young\\", "<y@x>"));
  EXPECT_FALSE(Holds("box\\old\\", "<o@x>"));
}

TEST_F(LateCopyStoreTest, RestoresAgesAcrossARestart) {
  store.Restore("data\\", "box\\b\\", "<m@x>", {"box\\a\\?1", "box\\a\\?2"},
                kNow - 100, kLateCopyLifetimeMinutes - 1, ValidState());
  const LateCopy* restored = Find("box\\b\\", "<m@x>");
  ASSERT_NE(nullptr, restored);
  EXPECT_EQ(2u, restored->articleMailIds.size());
  store.CountMinute(now);
  EXPECT_EQ(0u, store.size());
}

}  // namespace
}  // namespace corvane
