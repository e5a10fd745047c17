/*
 * Tests PropagateRead and FetchHeaders against a fake host and a fake platform. WatchedReader
 * records each IsNewsFolder query and each MarkCopyInGroup hand-off as a text step, so tests can
 * compare both the order and the arguments of the calls. The fixture's helper stores a header
 * under a mail id in the fake host, runs propagation and keeps only the Mark steps for the default
 * news folder. Trace lines the reader writes are checked through the fake platform's debugWrites.
 */
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "crosspost/trace.h"
#include "gtest/gtest.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

// Watches what propagation hands on, through the object.
class WatchedReader : public CrosspostReader {
 public:
  // Folder ids for which IsNewsFolder answers 1; tests clear or replace this list to steer the
  // folder check.
  std::vector<std::string> newsFolders{"box\\news\\"};
  std::vector<std::string> steps;

  int IsNewsFolder(const char* folderId) override {
    steps.push_back(std::string("IsNewsFolder ") + folderId);
    for (const std::string& folder : newsFolders) {
      if (folder == folderId) return 1;
    }
    return 0;
  }
  // Returns 1 without marking anything, since only the arguments of the call matter here.
  int MarkCopyInGroup(const char* articleFolderId, char* group,
                      const char* messageId) override {
    steps.push_back(std::string("Mark ") + articleFolderId + " [" + group +
                    "] " + messageId);
    return 1;
  }
};

class PropagateReadTest : public ::testing::Test {
 protected:
  // Propagates mail `mailId` whose header text is `header`, and gives the
  // groups handed on, each as "[group] message-id".
  std::vector<std::string> GroupsHandedOn(const std::string& header,
                                          const char* mailId = "box\\news\\?1") {
    host.headers[mailId] = header;
    reader.steps.clear();
    reader.PropagateRead(mailId);
    std::vector<std::string> groups;
    std::string prefix = std::string("Mark ") + "box\\news\\ ";
    for (const std::string& step : reader.steps) {
      if (step.compare(0, prefix.size(), prefix) == 0) {
        groups.push_back(step.substr(prefix.size()));
      }
    }
    return groups;
  }

  // Declaration order puts each fake before the scope that takes it, and all of them before the
  // reader, which is destroyed first.
  test::FakePlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
  test::FakeHost host;
  test::ScopedFakeHostApi usingHost{&host};
  WatchedReader reader;
};

TEST_F(PropagateReadTest, HandsOnEveryGroupAfterTheServer) {
  using Groups = std::vector<std::string>;
  std::string many = "Xref: srv";
  Groups first127;
  for (int i = 1; i <= 130; ++i) {
    many += " g" + std::to_string(i) + ":" + std::to_string(i);
    if (i <= 126) first127.push_back("[g" + std::to_string(i) + "] <m@x>");
  }
  // The 128th field ends at the 128th blank; the rest is in no field.
  first127.push_back("[g127] <m@x>");
  // An id that fills the 2048-byte value buffer may have been cut there.
  const std::string longest = "<" + std::string(2044, 'm') + ">";
  // At 2047 bytes this id meets the kHeaderValueBufferSize - 1 limit, so it is cleared and the
  // group gets an empty id, while the 2046 bytes of longest pass.
  const std::string tooLong = "<" + std::string(2045, 'm') + ">";
  // A double blank gives an empty field and so an empty group, a folded Xref loses its
  // continuation's e.f:3, and a missing Message-Id leaves each group with an empty id.
  struct Case {
    std::string header;
    Groups groups;
  } cases[] = {
      {"Xref: srv a.b:12 c.d:34\r\nMessage-Id: <m@x>\r\n\r\n",
       {"[a.b] <m@x>", "[c.d] <m@x>"}},
      {"XREF: srv a.b:12\r\nMessage-ID: <m@x>\r\n\r\n", {"[a.b] <m@x>"}},
      {"Xref: srv a.b:1  c.d:2\r\nMessage-Id: <m@x>\r\n", {"[a.b] <m@x>", "[] <m@x>", "[c.d] <m@x>"}},
      {"Xref: srv \tplain\t\nMessage-Id: <m@x>\n", {"[plain] <m@x>"}},
      {"Xref: srv a.b:12 c.d:34\r\n", {"[a.b] ", "[c.d] "}},
      {"Xref: srv a.b:1 c.d:2\r\n\te.f:3\r\nMessage-Id: <m@x>\r\n\r\n",
       {"[a.b] <m@x>", "[c.d] <m@x>"}},
      {"Xref: srv\r\nMessage-Id: <m@x>\r\n", {}},
      {"Message-Id: <m@x>\r\n", {}},
      {"Xref-Foo: srv a.b:1\r\nXref : srv c.d:2\r\nMessage-Id: <m@x>\r\n", {}},
      {many + "\r\nMessage-Id: <m@x>\r\n", first127},
      {"Xref: srv a.b:1\r\nMessage-Id: " + longest + "\r\n",
       {"[a.b] " + longest}},
      {"Xref: srv a.b:1\r\nMessage-Id: " + tooLong + "\r\n", {"[a.b] "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.groups, GroupsHandedOn(c.header)) << c.header;
  }
}

TEST_F(PropagateReadTest, TracesTheHostsCurrentMailBeforeHandingOn) {
  // Differs from the propagated mail, showing that the trace names the host's current mail.
  host.currentMail = "box\\news\\?7";
  GroupsHandedOn("Xref: srv a.b:1\r\n", "box\\news\\?1");
  EXPECT_EQ((std::vector<std::string>{kCurrentMailLabel, "box\\news\\?7", "\n"}),
            platform.debugWrites);
  // The folder check comes before the trace line.
  EXPECT_EQ("IsNewsFolder box\\news\\", reader.steps.front());

  // No Xref: the line is still written, and nothing is handed on.
  platform.debugWrites.clear();
  EXPECT_TRUE(GroupsHandedOn("Subject: x\r\n\r\n").empty());
  // Label, mail and newline are still written, because the trace depends only on the news folder
  // check and not on Xref.
  EXPECT_EQ(3u, platform.debugWrites.size());
}

TEST_F(PropagateReadTest, StopsQuietlyWithoutHeaderOrOutsideNewsFolders) {
  // FetchHeaders fails before the folder check, so not even IsNewsFolder is recorded.
  reader.PropagateRead("box\\news\\?404");  // the host has no header text
  EXPECT_TRUE(reader.steps.empty());

  reader.newsFolders.clear();
  EXPECT_TRUE(GroupsHandedOn("Xref: srv a.b:1\r\n").empty());
  EXPECT_EQ((std::vector<std::string>{"IsNewsFolder box\\news\\"}), reader.steps);
  // The trace is written only after the folder proves to be a news folder.
  EXPECT_TRUE(platform.debugWrites.empty());
}

TEST_F(PropagateReadTest, FolderOfTheArticleIsItsMailIdUpToTheLastQuestionMark) {
  // An earlier '?' stays in the folder id; only the last one cuts.
  reader.newsFolders = {"a?b\\", "whole"};
  host.headers["a?b\\?1"] = "Xref: s g:1\r\n";
  reader.PropagateRead("a?b\\?1");
  EXPECT_EQ("Mark a?b\\ [g] ", reader.steps.back());
  host.headers["whole"] = "Xref: s g:1\r\n";
  reader.PropagateRead("whole");
  EXPECT_EQ("Mark whole [g] ", reader.steps.back());
}

TEST_F(PropagateReadTest, MailIdBeyondTheHostsBuffersIsNotPropagated) {
  // A 10-byte prefix plus 250 digits exceeds kLongestPath, so the host is never asked.
  std::string longId = "box\\news\\?" + std::string(250, '9');  // 260 bytes
  host.headers[longId] = "Xref: srv a.b:1\r\n";
  reader.PropagateRead(longId.c_str());
  EXPECT_TRUE(reader.steps.empty());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(platform.debugWrites.empty());
}

TEST_F(PropagateReadTest, LongHeaderValuesAreCutAt2047Bytes) {
  HeaderMap headers{{"Xref", ""}};
  host.headers["m"] = "Xref: " + std::string(5000, 'x') + "\r\n";
  EXPECT_EQ(1, reader.FetchHeaders("m", headers));
  // The 2048-byte buffer holds 2047 bytes plus the terminating NUL.
  EXPECT_EQ(std::string(2047, 'x'), headers["Xref"]);

  HeaderMap untouched{{"Xref", "kept"}};
  // A failed fetch returns 0 and leaves the map's values as they were.
  EXPECT_EQ(0, reader.FetchHeaders("none", untouched));
  EXPECT_EQ("kept", untouched["Xref"]);
}

}  // namespace
}  // namespace corvane
