#include "crosspost/index_scan.h"

#include <map>
#include <string>
#include <vector>

#include "crosspost/id_text.h"
#include "gtest/gtest.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

const char kHeader[] = "2 header\n";
const char kId[] = "<late@host.example>";
const char kOtherId[] = "<other@host.example>";

// A record of `fields` fields with key `key` and Message-Id `id`.
std::string Record(const std::string& key, const std::string& id,
                   int fields = 14) {
  std::string record = "0";
  for (int field = 1; field < fields; ++field) {
    record += '\x01';
    record += field == 1 ? key : field == 6 ? id : "f" + std::to_string(field);
  }
  return record;
}

struct Scanned {
  bool ok = false;
  std::vector<ScannedMatch> matches;
  IndexEnd end;
};

class IndexScanTest : public ::testing::Test {
 protected:
  Scanned Scan(const std::string& content, uint64_t from,
               std::vector<std::string> ids = {kId, kOtherId}) {
    platform.files["idx"].content = content;
    std::map<std::string, size_t> wanted;
    for (size_t i = 0; i < ids.size(); ++i) {
      wanted.emplace(FoldAsciiCase(ids[i]), i);
    }
    Scanned scanned;
    scanned.matches.resize(ids.size());
    FileHandle file = platform.OpenFileForReading("idx");
    scanned.ok = ScanIndexForward(file, from, content.size(), wanted,
                                  &scanned.matches, &scanned.end);
    platform.CloseFile(file);
    return scanned;
  }

  test::FakePlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
};

TEST_F(IndexScanTest, FindsTheLastRecordOfEachIdFromWhereItStarts) {
  const std::string header = kHeader;
  const std::string early = Record("1", kId) + "\n";
  const std::string later = Record("2", kId) + "\r\n";
  const std::string other = Record("3", kOtherId) + "\n";
  struct Case {
    const char* what;
    std::string content;
    uint64_t from;
    const char* key;  // of kId; null when none may match
  } cases[] = {
      {"nearest the end wins", header + early + later, 0, "2"},
      {"letter case of A-Z is folded",
       header + Record("4", "<LATE@HOST.example>"), 0, "4"},
      {"the last record needs no line feed", header + other + Record("5", kId),
       0, "5"},
      {"only records from `from` on", header + early + other,
       header.size() + early.size(), nullptr},
      {"a record that starts at `from`", header + other + early,
       header.size() + other.size(), "1"},
      {"`from` inside a record skips that record", header + early + other,
       header.size() + 1, nullptr},
      {"the header is never a record", Record("6", kId) + "\n" + other, 0,
       nullptr},
      {"another version holds nothing", "1" + header.substr(1) + early, 0,
       nullptr},
      {"13 fields do not count", header + Record("7", kId, 13) + "\n", 0,
       nullptr},
      {"a NUL ends its record", header + Record("8", kId).insert(3, 1, '\0'), 0,
       nullptr},
      {"a NUL hides the rest of its line only",
       header + "x\x01\0" + Record("9", kId) + "\n" + early, 0, "1"},
      {"a longer field 6 is another id",
       header + Record("10", "<late@host.example>x"), 0, nullptr},
      {"a blank around the id is another id",
       header + Record("11", " <late@host.example>"), 0, nullptr},
      {"a key no mail id can hold", header + Record(std::string(300, 'k'), kId),
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scanned scanned = Scan(c.content, c.from);
    ASSERT_TRUE(scanned.ok);
    EXPECT_EQ(c.key != nullptr, scanned.matches[0].found);
    if (c.key != nullptr) {
      EXPECT_EQ(c.key, scanned.matches[0].key);
    }
  }
}

TEST_F(IndexScanTest, FindsEveryWantedIdInOnePass) {
  const std::string content = std::string(kHeader) + Record("1", kId) + "\n" +
                              Record("2", kOtherId) + "\n";
  Scanned scanned = Scan(content, 0);
  ASSERT_TRUE(scanned.ok);
  ASSERT_TRUE(scanned.matches[0].found && scanned.matches[1].found);
  EXPECT_EQ("1", scanned.matches[0].key);
  EXPECT_EQ("2", scanned.matches[1].key);
  // Check that a match tells where to read it again: the record's start,
  // and its bytes up to the separator before field 13.
  const ScannedMatch& second = scanned.matches[1];
  EXPECT_EQ(content.size() - Record("2", kOtherId).size() - 1,
            second.recordBegin);
  EXPECT_EQ(Record("2", kOtherId).rfind('\x01') + 1, second.matchLength);
}

TEST_F(IndexScanTest, TellsTheEndForTheNextLook) {
  const std::string header = kHeader;
  const std::string records =
      Record("1", kOtherId) + "\n" + Record("2", kOtherId);
  const std::string content = header + records;
  Scanned scanned = Scan(content, 0);
  ASSERT_TRUE(scanned.ok);
  EXPECT_EQ(content.size(), scanned.end.length);
  // The last record has no line feed yet: the next look starts at it.
  EXPECT_EQ(content.rfind('\n') + 1, scanned.end.lastRecordBegin);
  EXPECT_EQ(content.substr(content.size() - kIndexTailBytes), scanned.end.tail);

  // Check that a scan of only a few appended bytes still keeps a whole
  // tail, taken from before where it started.
  const std::string appended = content + "\n";
  Scanned again = Scan(appended, scanned.end.lastRecordBegin);
  EXPECT_EQ(appended.substr(appended.size() - kIndexTailBytes), again.end.tail);
  EXPECT_EQ(appended.size(), again.end.lastRecordBegin);
}

TEST_F(IndexScanTest, RecordsAcrossReadsAndTheTailAcrossTwoReads) {
  // A record that straddles the boundary of two reads, and a file whose
  // last read is shorter than the tail.
  std::string content = kHeader;
  while (content.size() < kIndexScanReadSize - 20) {
    content += Record("0", kOtherId) + "\n";
  }
  content += Record("straddling", kId) + "\n";
  content.append(2 * kIndexScanReadSize + 10 - content.size(), 'x');
  Scanned scanned = Scan(content, 0, {kId});
  ASSERT_TRUE(scanned.ok);
  ASSERT_TRUE(scanned.matches[0].found);
  EXPECT_EQ("straddling", scanned.matches[0].key);
  EXPECT_EQ(content.substr(content.size() - kIndexTailBytes), scanned.end.tail);
}

}  // namespace
}  // namespace corvane
