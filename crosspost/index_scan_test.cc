/*
 * Tests ScanIndexForward on an in-memory file of the fake platform. Each case writes the file's
 * content, scans from an offset to the content's size, and puts the matches back in the order the
 * ids were asked for, so `matches[0]` is always the first id given. The cases check which record
 * counts for an id, where a match is to be read again, the shape of the end kept for the next
 * append check, and records split by a 1 MiB read boundary.
 */
#include "crosspost/index_scan.h"

#include <map>
#include <string>
#include <vector>

#include "crosspost/folder_index.h"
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
  // Field 0 is "0" and each further field follows a 0x01, so 14 fields have 13 separators, the
  // last of them before field 13; with `fields` 13 there is no such separator and the record does
  // not count.
  std::string record = "0";
  for (int field = 1; field < fields; ++field) {
    record += '\x01';
    // Field 1 holds the key and field 6 the id; the rest read "f2", "f3" and so on, so no other
    // field can equal a wanted id.
    record += field == 1 ? key : field == 6 ? id : "f" + std::to_string(field);
  }
  return record;
}

struct Scanned {
  bool ok = false;
  // In the order of the ids asked for.
  std::vector<ScannedMatch> matches;
  ScanShape shape;
};

class IndexScanTest : public ::testing::Test {
 protected:
  Scanned Scan(const std::string& content, uint64_t from,
               std::vector<std::string> ids = {kId, kOtherId}) {
    // The scan reads this content as the file "idx", up to its full size.
    platform.files["idx"].content = content;
    std::vector<std::string> folded;
    for (const std::string& id : ids) folded.push_back(FoldAsciiCase(id));
    WantedIds wanted(folded);
    std::vector<ScannedMatch> byPlace;
    Scanned scanned;
    FileHandle file = platform.OpenFileForReading("idx");
    // A new empty buffer for each scan, so ScanIndexForward has to grow it itself.
    std::vector<char> buffer;
    scanned.ok = ScanIndexForward(file, from, content.size(), wanted, &byPlace,
                                  &scanned.shape, &buffer);
    platform.CloseFile(file);
    for (const std::string& id : ids) {
      // Find gives the id's place in the sorted, folded list, not its place in `ids`. This maps
      // each match back to the order given; an id that is not found gives -1, which turns into a
      // huge index, and at() then throws.
      int place = wanted.Find(id.data(), id.size());
      scanned.matches.push_back(byPlace.at(static_cast<size_t>(place)));
    }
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
      {"a key no mail id can hold hides an older record",
       header + early + Record(std::string(300, 'k'), kId), 0, nullptr},
      {"a match too long to read again hides an older record",
       header + early +
           Record("12", kId).insert(Record("12", kId).rfind('\x01'),
                                    kLongestCheckedMatch, 'z'),
       0, nullptr},
      {"a record too long to count does not hide an older one",
       header + early + Record("13", kId, 13) + std::string(10, 'z'), 0, "1"},
  };
  // A few ids are searched for by their windows, many record by record:
  // both ways must find the same.
  const std::vector<std::string> fewIds = {kId, kOtherId};
  // 2 ids against 7: the two ways of searching described above.
  std::vector<std::string> manyIds = fewIds;
  for (int i = 0; i < 5; ++i)
    manyIds.push_back("<" + std::to_string(i) + "@x>");
  for (const Case& c : cases)
    for (const auto& ids : {fewIds, manyIds}) {
      SCOPED_TRACE(c.what + std::string(ids.size() > 2 ? ", many ids" : ""));
      Scanned scanned = Scan(c.content, c.from, ids);
      ASSERT_TRUE(scanned.ok);
      // A match counts only when it is both found and usable; a case with a null key expects
      // neither to hold together.
      EXPECT_EQ(c.key != nullptr,
                scanned.matches[0].found && scanned.matches[0].usable);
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
  // The content ends with the record and one line feed, so the record starts at the size, less the
  // record's length, less 1.
  EXPECT_EQ(content.size() - Record("2", kOtherId).size() - 1,
            second.recordBegin);
  // The match runs through the last separator, which with 14 fields is the one before field 13.
  EXPECT_EQ(Record("2", kOtherId).rfind('\x01') + 1, second.matchLength);
}

TEST_F(IndexScanTest, TellsTheShapeOfTheEndForTheNextLook) {
  const std::string header = kHeader;
  const std::string first = Record("1", kOtherId) + "\n";
  const std::string last = Record("2", kOtherId);
  struct Case {
    const char* what;
    std::string content;
    uint64_t from;
    uint64_t resumeAt;
    uint64_t checkBegin;
  } cases[] = {
      {"a last record without its line feed", header + first + last, 0,
       header.size() + first.size(), header.size() + first.size() - 1},
      {"a last record with its line feed", header + first + last + "\n", 0,
       header.size() + first.size() + last.size() + 1,
       header.size() + first.size() - 1},
      {"only the header", header, 0, header.size(), 0},
      {"an append read from the last record", header + first + last + "\n",
       header.size() + first.size(),
       header.size() + first.size() + last.size() + 1,
       header.size() + first.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scanned scanned = Scan(c.content, c.from);
    ASSERT_TRUE(scanned.ok);
    const ScanShape& shape = scanned.shape;
    EXPECT_EQ(c.resumeAt, shape.resumeAt);
    ASSERT_TRUE(shape.checkKnown);
    EXPECT_EQ(c.checkBegin, shape.checkBegin);
    // The hash covers checkBegin to the end of the file. With a trailing line feed that is the
    // line feed before the last record, the record itself and its own line feed. With only the
    // header, it is the whole file, since checkBegin is 0.
    EXPECT_EQ(HashRegion(c.content.data() + c.checkBegin,
                         c.content.size() - c.checkBegin),
              shape.checkHash);
    // The header's length and hash are told only by a scan that starts at the file's start.
    if (c.from == 0) {
      EXPECT_TRUE(shape.holdsRecords);
      EXPECT_EQ(header.size(), shape.headerLength);
      EXPECT_EQ(HashRegion(header.data(), header.size()), shape.headerHash);
    }
  }
}

TEST_F(IndexScanTest, RecordsAcrossTwoReadsAsWithinOne) {
  // The read boundary falls at each telling place of the wanted record:
  // in its key, in its id, at the separator before field 13, at its line
  // feed. The record straddling it is decided as one within a read is.
  const std::string wantedRecord = Record("straddling", kId);
  // The wanted record starts at kIndexScanReadSize minus `place`, so the first read ends `place`
  // bytes into it. At 0 the read ends at its start; at 3 it ends in the key "straddling"; the next
  // ends in the id; the next two end just before and just after the last separator; the last ends
  // at its line feed.
  const size_t places[] = {0,
                           3,
                           wantedRecord.find(kId) + 2,
                           wantedRecord.rfind('\x01'),
                           wantedRecord.rfind('\x01') + 1,
                           wantedRecord.size()};
  for (size_t place : places) {
    SCOPED_TRACE(place);
    std::string content = kHeader;
    const std::string filler = Record("0", kOtherId) + "\n";
    // Whole filler records are added while one more still ends before the wanted record's start.
    // That leaves at least one byte free for the line feed that follows.
    while (content.size() + filler.size() < kIndexScanReadSize - place) {
      content += filler;
    }
    // An 'x' line, which may be empty, fills the gap, so the line feed before the wanted record is
    // the byte just before kIndexScanReadSize minus `place`.
    content.append(kIndexScanReadSize - place - content.size() - 1, 'x');
    // A later record that does not match keeps the wanted one from being last, so what is decided
    // across the boundary is what is tested.
    content += "\n" + wantedRecord + "\n" + Record("3", "<x@y>") + "\n";
    // One id takes the window search, five take the record-by-record one; both must decide the
    // straddling record alike.
    for (const std::vector<std::string>& ids :
         {std::vector<std::string>{kId},
          std::vector<std::string>{kId, "<1@x>", "<2@x>", "<3@x>", "<4@x>"}}) {
      Scanned scanned = Scan(content, 0, ids);
      ASSERT_TRUE(scanned.ok);
      ASSERT_TRUE(scanned.matches[0].found && scanned.matches[0].usable);
      EXPECT_EQ("straddling", scanned.matches[0].key);
      EXPECT_EQ(kIndexScanReadSize - place, scanned.matches[0].recordBegin);
      // The short last record lies wholly in the second read, so its check is known.
      EXPECT_TRUE(scanned.shape.checkKnown);
    }
  }
}

}  // namespace
}  // namespace corvane
