/*
 * Tests MarkCopyInGroup through a reader whose news-folder check, index search and marking only
 * log each call in `steps` and answer as the test sets them, so each test can check which folder a
 * group resolved to and which later steps ran. The fixture puts a fake platform and a fake host in
 * place for every test. Mark clears the log and hands over a writable copy of the group, because
 * resolution cuts it in place. The last tests drive PropagateRead with headers from the fake host,
 * to check what happens once per article: each folder is searched once, and the rules file is
 * looked at once.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "gtest/gtest.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

// Watches the steps after resolution through the object; the news folders
// and the copies are whatever the test says.
class WatchedReader : public CrosspostReader {
 public:
  // Folder ids for which IsNewsFolder answers 1, compared byte for byte with no case folding.
  std::vector<std::string> newsFolders;
  // Returned by every search; set it empty to act as if no copy were found.
  std::string copy = "copy?9";
  std::vector<std::string> steps;

  int IsNewsFolder(const char* folderId) override {
    steps.push_back(std::string("IsNewsFolder ") + folderId);
    for (const std::string& folder : newsFolders) {
      if (folder == folderId) return 1;
    }
    return 0;
  }
  std::string FindMailByMessageId(const char* folderId,
                                  const char* messageId) override {
    steps.push_back(std::string("Find ") + folderId + " " + messageId);
    return copy;
  }
  int MarkRead(const char* mailId) override {
    steps.push_back(std::string("MarkRead ") + mailId);
    // Only a non-empty id counts as marked, so an empty `copy` gives 0.
    return *mailId != '\0' ? 1 : 0;
  }
};

class MarkCopyInGroupTest : public ::testing::Test {
 protected:
  // Taken by value so that `&group[0]` is a writable buffer; for an empty group it points at the
  // terminator.
  int Mark(const char* articleFolder, std::string group) {
    reader.steps.clear();
    return reader.MarkCopyInGroup(articleFolder, &group[0], "<m@x>");
  }

  test::FakePlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
  test::FakeHost host;
  test::ScopedFakeHostApi usingHost{&host};
  WatchedReader reader;
};

// An empty group is one empty part, giving "box\\\\"; the empty middle part of "a..b" is kept the
// same way.
TEST_F(MarkCopyInGroupTest, ResolvesDottedGroupBelowTheCurrentMailbox) {
  struct Case {
    const char* group;
    const char* target;
  } cases[] = {
      {"a.b.c", "box\\a\\b\\c\\"},
      {"single", "box\\single\\"},
      {"", "box\\\\"},
      {"a..b", "box\\a\\\\b\\"},
  };
  for (const Case& c : cases) {
    reader.newsFolders = {c.target};
    EXPECT_EQ(1, Mark("box\\own\\", c.group)) << c.group;
    std::string target = c.target;
    EXPECT_EQ((std::vector<std::string>{"IsNewsFolder " + target,
                                        "Find " + target + " <m@x>",
                                        "MarkRead copy?9"}),
              reader.steps)
        << c.group;
  }
}

// 70 parts, lettered a to z over and over; the folder stops after the 64th.
TEST_F(MarkCopyInGroupTest, UsesOnlyTheFirst64PartsOfAGroup) {
  std::string group;
  std::string target = "box\\";
  for (int i = 0; i < 70; ++i) {
    std::string part(1, static_cast<char>('a' + i % 26));
    group += (i ? "." : "") + part;
    if (i < 64) target += part + "\\";
  }
  reader.newsFolders = {target};
  EXPECT_EQ(1, Mark("box\\own\\", group));
  EXPECT_EQ("IsNewsFolder " + target, reader.steps.at(0));
}

// The first call folds equal to the article's folder and returns 0 before any step. 0xC0 and 0xE0
// differ by 32 but are not A-Z, so the second call reaches the news-folder check.
TEST_F(MarkCopyInGroupTest, SkipsTheArticlesOwnFolderWhateverItsLetterCase) {
  reader.newsFolders = {"box\\a\\b\\"};
  EXPECT_EQ(0, Mark("BOX\\A\\b\\", "a.b"));
  EXPECT_TRUE(reader.steps.empty());
  // Only A-Z fold: other bytes must match as they are.
  EXPECT_EQ(0, Mark("box\\\xC0\\", "\xE0"));
  EXPECT_EQ("IsNewsFolder box\\\xE0\\", reader.steps.at(0));
}

// newsFolders is empty, so nothing follows the check.
TEST_F(MarkCopyInGroupTest, StopsAtAFolderThatIsNotANewsFolder) {
  EXPECT_EQ(0, Mark("box\\own\\", "a.b"));
  EXPECT_EQ((std::vector<std::string>{"IsNewsFolder box\\a\\b\\"}), reader.steps);
}

// MarkRead is still called, with the empty id, and marks nothing.
TEST_F(MarkCopyInGroupTest, NoCopyMarksNothing) {
  reader.newsFolders = {"box\\a\\"};
  reader.copy = "";
  EXPECT_EQ(0, Mark("box\\own\\", "a"));
  EXPECT_EQ("MarkRead ", reader.steps.back());
}

// A 256-byte mailbox plus "ab\\" is 259 bytes, and "cd\\" brings it to 262, past the 259-byte
// limit. A 260-byte mailbox is refused before any group is resolved. 256 plus "ab\\" is exactly
// 259, which still fits.
TEST_F(MarkCopyInGroupTest, PathsBeyondTheHostsBuffersAreSkipped) {
  host.mailbox = std::string(255, 'm') + "\\";
  EXPECT_EQ(0, Mark("box\\own\\", "ab.cd"));  // 256 + 6 bytes
  EXPECT_TRUE(reader.steps.empty());
  host.mailbox = std::string(259, 'm') + "\\";
  EXPECT_EQ(0, Mark("box\\own\\", "a"));
  EXPECT_TRUE(reader.steps.empty());

  host.mailbox = std::string(255, 'm') + "\\";
  reader.newsFolders = {host.mailbox + "ab\\"};
  EXPECT_EQ(1, Mark("box\\own\\", "ab")) << "259 bytes still fit";
}

// The data folder is asked for only when a mailbox's rules are first made, and the map key keeps
// letter case, so "BOX\\" makes a second rule set. The current mailbox is asked for once per call.
TEST_F(MarkCopyInGroupTest, MakesOneRuleSetPerMailboxIdAtItsFirstGroup) {
  reader.newsFolders = {};
  Mark("box\\own\\", "a");
  Mark("box\\own\\", "b");
  EXPECT_EQ(1u, host.CallsStartingWith("GetDataFolder").size());
  host.mailbox = "BOX\\";
  Mark("box\\own\\", "a");
  EXPECT_EQ(2u, host.CallsStartingWith("GetDataFolder").size())
      << "mailbox ids differing in case are different mailboxes";
  EXPECT_EQ(3u, host.CallsStartingWith("GetCurrentMailBox").size());
}

// The rules file is looked for under the fake host's data folder, followed by the mailbox id.
TEST_F(MarkCopyInGroupTest, RulesOfTheMailboxNameTheFolder) {
  platform.files["data\\box\\IFilter.def"] = {
      ":Begin\r\n@0:X-Gazzet-To:fj.test\t\r\n!M:box\\moved\\\r\n:End\r\n", 1};
  reader.newsFolders = {"box\\moved\\"};
  EXPECT_EQ(1, Mark("box\\own\\", "fj.test"));
  EXPECT_EQ("IsNewsFolder box\\moved\\", reader.steps.at(0));
  // Another mailbox, current since the article was read, has no such rule.
  host.mailbox = "other\\";
  reader.newsFolders = {"other\\fj\\test\\"};
  EXPECT_EQ(1, Mark("box\\own\\", "fj.test"));
  EXPECT_EQ("IsNewsFolder other\\fj\\test\\", reader.steps.at(0));
}

// Both spellings of the moved folder count as news folders, so only the dedupe by folded folder id
// can keep the second spelling from being searched. In the third case fj.three comes first, so
// "BOX\\Moved\\" is searched and fj.one's "box\\moved\\" folds alike and is skipped.
TEST_F(MarkCopyInGroupTest, EachFolderIsSearchedOncePerArticle) {
  // Three groups that rules file into one folder, once written in capitals.
  std::string rules;
  for (const char* rule : {"fj.one\t\r\n!M:box\\moved\\",
                           "fj.two\t\r\n!M:box\\moved\\",
                           "fj.three\t\r\n!M:BOX\\Moved\\"}) {
    rules += std::string(":Begin\r\n@0:X-Gazzet-To:") + rule + "\r\n:End\r\n";
  }
  platform.files["data\\box\\IFilter.def"] = {rules, 1};
  reader.newsFolders = {"box\\own\\", "box\\a\\b\\", "box\\moved\\",
                        "BOX\\Moved\\"};
  const struct {
    const char* xref;
    std::vector<std::string> searched;
  } cases[] = {
      {"a.b:1 a.b:2 a.b:3 a.b:4 a.b:5", {"box\\a\\b\\"}},
      {"fj.one:1 fj.two:2", {"box\\moved\\"}},
      {"fj.three:1 fj.one:2", {"BOX\\Moved\\"}},
      // Each article afresh: the folders of the one before count no more.
      {"a.b:1 fj.one:2 a.b:3 fj.two:4 fj.three:5",
       {"box\\a\\b\\", "box\\moved\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xref);
    host.headers["box\\own\\?1"] =
        std::string("Message-ID: <m@x>\r\nXref: server ") + c.xref + "\r\n\r\n";
    reader.steps.clear();
    reader.PropagateRead("box\\own\\?1");
    std::vector<std::string> searched;
    int marks = 0;
    for (const std::string& step : reader.steps) {
      // A prefix test: rfind from position 0 only matches at the start.
      if (step.rfind("Find ", 0) == 0) searched.push_back(step.substr(5));
      if (step.rfind("MarkRead ", 0) == 0) ++marks;
    }
    std::vector<std::string> expected;
    for (const std::string& folder : c.searched) {
      expected.push_back(folder + " <m@x>");
    }
    EXPECT_EQ(expected, searched);
    // Every search here returns "copy?9", which marks, so there is one mark per searched folder.
    EXPECT_EQ(static_cast<int>(c.searched.size()), marks);
  }
}

// Counts each status query on the rules file, with the counting fake made current over the
// fixture's fake.
TEST_F(MarkCopyInGroupTest, RulesFileIsLookedAtOncePerArticle) {
  class CountingPlatform : public test::FakePlatform {
   public:
    int rulesLooks = 0;
    bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
      if (std::string(path) == "data\\box\\IFilter.def") ++rulesLooks;
      return FakePlatform::QueryFileStatus(path, modified, length);
    }
  } counting;
  test::ScopedPlatform usingCounting(&counting);
  const std::string rule = ":Begin\r\n@0:X-Gazzet-To:fj.one\t\r\n!M:box\\";
  counting.files["data\\box\\IFilter.def"] = {rule + "moved\\\r\n:End\r\n", 1};
  reader.newsFolders = {"box\\own\\", "box\\a\\", "box\\b\\",
                        "box\\moved\\", "box\\other\\"};
  host.headers["box\\own\\?1"] =
      "Message-ID: <m@x>\r\nXref: server own:1 a:2 fj.one:3 b:4\r\n\r\n";
  reader.PropagateRead("box\\own\\?1");
  // One look for the article's four groups, and one more as the file is
  // read, to keep its time.
  EXPECT_EQ(2, counting.rulesLooks);
  // Group "own" leads to the article's own folder, the other three each
  // to a copy.
  EXPECT_EQ(3, std::count(reader.steps.begin(), reader.steps.end(),
                          "MarkRead copy?9"));

  // Check that the next article looks again, and follows a rule changed in
  // between.
  counting.files["data\\box\\IFilter.def"] = {rule + "other\\\r\n:End\r\n", 2};
  // The entry's second value is now 2 and the rule files fj.one into "other"; the next article
  // adds two more looks.
  reader.steps.clear();
  reader.PropagateRead("box\\own\\?1");
  EXPECT_EQ(4, counting.rulesLooks);
  EXPECT_NE(reader.steps.end(),
            std::find(reader.steps.begin(), reader.steps.end(),
                      "Find box\\other\\ <m@x>"));

  // Check that a group handed on outside an article looks every time.
  Mark("box\\own\\", "a");
  Mark("box\\own\\", "b");
  // Outside an article, each call looks at the rules file once more: 4 becomes 6.
  EXPECT_EQ(6, counting.rulesLooks);
}

}  // namespace
}  // namespace corvane
