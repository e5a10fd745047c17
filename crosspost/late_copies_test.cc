#include "crosspost/late_copies.h"

#include <string>

#include "gtest/gtest.h"

namespace corvane {
namespace {

class LateCopyStoreTest : public ::testing::Test {
 protected:
  void Remember(const std::string& folder, const std::string& id,
                const std::string& article = "box\\a\\?1") {
    store.Remember(folder, "data\\" + folder + "Folder.idx", id, article,
                   IndexEnd(), 0, false);
  }
  bool Holds(const std::string& folder, const std::string& id) const {
    for (const auto& watch : store.Watches()) {
      for (const LateCopy& copy : watch.second.copies) {
        if (copy.folderId == folder && copy.messageId == id) return true;
      }
    }
    return false;
  }

  LateCopyStore store;
};

TEST_F(LateCopyStoreTest, KeepsOneCopyPerFolderAndIdAsRememberedLast) {
  Remember("box\\b\\", "<m@x>", "box\\a\\?1");
  Remember("BOX\\B\\", "<M@X>", "box\\c\\?3");
  Remember("box\\b\\", "<n@x>");
  EXPECT_EQ(2u, store.size());
  ASSERT_EQ(1u, store.Watches().size());
  const LateCopy& kept = store.Watches().begin()->second.copies[0];
  EXPECT_EQ("box\\c\\?3", kept.articleMailId);

  store.Forget("box\\b\\", "<N@X>");
  store.Forget("box\\b\\", "<m@x>");
  EXPECT_EQ(0u, store.size());
  EXPECT_EQ(0u, store.TextBytes());
  EXPECT_TRUE(store.Watches().empty());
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

TEST_F(LateCopyStoreTest, ForgetsACopyAfterADayOfMinutes) {
  Remember("box\\b\\", "<first@x>");
  for (uint32_t i = 0; i < kLateCopyLifetimeMinutes - 1; ++i) {
    store.CountMinute();
  }
  Remember("box\\b\\", "<second@x>");
  EXPECT_EQ(2u, store.size());
  store.CountMinute();
  EXPECT_FALSE(Holds("box\\b\\", "<first@x>"));
  EXPECT_TRUE(Holds("box\\b\\", "<second@x>"));
  // Check that the folder's watch went with its last copy.
  for (uint32_t i = 0; i < kLateCopyLifetimeMinutes; ++i) store.CountMinute();
  EXPECT_EQ(0u, store.size());
  EXPECT_TRUE(store.Watches().empty());
}

}  // namespace
}  // namespace corvane
