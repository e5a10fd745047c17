#include "crosspost/folder_index.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "crosspost/crosspost_reader.h"
#include "gtest/gtest.h"
#include "host/host_api.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"
#include "tests/host_file_writer.h"
#include "tests/platform_wrapper.h"
#include "tests/test_thread.h"

namespace corvane {
namespace {

const char kPath[] = "data\\box\\g\\Folder.idx";
const char kHeader[] = "2 header\n";
const char kId[] = "<abc.123@host.example>";

// Every lookup runs with each of these, so that read boundaries fall on
// every byte of a record, records are both carried whole and read back from
// the file, and reads both keep their size and grow.
const FolderIndexReadSizes kReadSizes[] = {
    {1, 1}, {2, 2}, {3, 3}, {5, 5}, {64, 64}, {1, 8}, {3, 64},
    kFolderIndexReadSizes};

std::string Shown(FolderIndexReadSizes sizes) {
  return "reads of " + std::to_string(sizes.first) + " up to " +
         std::to_string(sizes.largest);
}

// A record of `fieldCount` fields with `key` in field 1 and `id` in field 6;
// the other fields hold their own numbers.
std::string Record(const std::string& key, const std::string& id,
                   int fieldCount = 14) {
  std::string record;
  for (int i = 0; i < fieldCount; ++i) {
    if (i > 0) record += '\x01';
    record += i == 1 ? key : i == 6 ? id : "f" + std::to_string(i);
  }
  return record;
}

// `record` with its field `field` replaced by `text`.
std::string WithField(std::string record, int field, const std::string& text) {
  size_t begin = 0;
  for (int i = 0; i < field; ++i) begin = record.find('\x01', begin) + 1;
  size_t end = std::min(record.find('\x01', begin), record.size());
  return record.replace(begin, end - begin, text);
}

const std::string kNul(1, '\0');

// Shows the bytes that a failure message would otherwise hide.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    switch (c) {
      case '\x01':
        shown += "^A";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\0':
        shown += "\\0";
        break;
      default:
        shown += c;
    }
  }
  return shown.size() > 400 ? shown.substr(0, 400) + "..." : shown;
}

// Counts what the search asks of the files.
class CountingPlatform : public test::FakePlatform {
 public:
  int opens = 0;
  uint64_t bytesRead = 0;
  std::vector<uint32_t> readSizes;  // as asked for

  FileHandle OpenFileForReading(const char* path) override {
    ++opens;
    return FakePlatform::OpenFileForReading(path);
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    readSizes.push_back(size);
    int64_t got = FakePlatform::ReadFileAt(file, offset, buffer, size);
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }
};

class FolderIndexTest : public ::testing::Test {
 protected:
  CountingPlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
};

TEST_F(FolderIndexTest, RecordsMatchByTheirMessageIdField) {
  const std::string header = kHeader;
  const std::string early = Record("early", kId) + "\n";
  const std::string other = Record("other", "<zzz.999@host.example>") + "\n";
  // Holds the id in every field but 1 and 6.
  std::string crowded = Record("crowded", "x", 40);
  for (int field = 0; field < 40; ++field) {
    if (field != 1 && field != 6) crowded = WithField(crowded, field, kId);
  }
  struct Case {
    std::string content;
    std::string id;
    const char* key;  // null when nothing may match
  } cases[] = {
      // The file and its header.
      {"", kId, nullptr},
      {"1 header\n" + early, kId, nullptr},
      {"2", kId, nullptr},
      {"2 header", kId, nullptr},
      {header, kId, nullptr},
      {"2" + Record("head", kId).substr(2), kId, nullptr},
      {"2" + Record("head", kId).substr(2) + "\n", kId, nullptr},
      {"2" + Record("head", kId).substr(2) + "\n" + early, kId, "early"},
      {"\n" + early, kId, nullptr},
      {header + early, kId, "early"},
      {header + other + early + other, kId, "early"},
      // Fields: at least 14 count, more than 16 are fine.
      {header + Record("k", kId, 13) + "\n", kId, nullptr},
      {header + Record("k", kId, 15), kId, "k"},
      {header + Record("k", kId, 16), kId, "k"},
      {header + Record("k", kId, 17), kId, "k"},
      {header + Record("k", kId, 40), kId, "k"},
      {header + Record("", kId), kId, ""},
      {header + early + Record("k", kId, 13), kId, "early"},
      // Only field 6, whole, and only ASCII letters fold.
      {header + WithField(Record("k", "x"), 5, kId), kId, nullptr},
      {header + WithField(Record("k", "x"), 7, kId), kId, nullptr},
      {header + early + WithField(Record("k", "x"), 7, kId), kId, "early"},
      {header + crowded, kId, nullptr},
      {header + early + crowded + "\n" + crowded, kId, "early"},
      {header + Record("k", "<ABC.123@Host.EXAMPLE>"), kId, "k"},
      {header + Record("k", kId), "<ABC.123@HOST.EXAMPLE>", "k"},
      {header + Record("k", "X"), "x", "k"},
      {header + Record("k", "xY"), "Xy", "k"},
      {header + Record("k", "{a@b}"), "[a`b]", nullptr},
      {header + Record("k", "@x`"), "`x@", nullptr},
      {header + Record("k", "`"), "@", nullptr},
      {header + Record("k", "\xC4\xD6"), "\xE4\xF6", nullptr},
      {header + early + Record("k", std::string(5000, 'a')),
       std::string(5000, 'A'), "k"},
      {header + Record("k", std::string(" ") + kId), kId, nullptr},
      {header + Record("k", std::string(kId) + " "), kId, nullptr},
      {header + Record("k", std::string(kId) + "x"), kId, nullptr},
      {header + Record("k", std::string(kId).substr(1)), kId, nullptr},
      {header + Record("k", "<a>\x01<b>"), "<a>\x01<b>", nullptr},
      {header + Record("k", "<a>") + "\n<b>", "<a>\n<b>", nullptr},
      // The match nearest the end wins; the last line needs no line feed.
      {header + early + Record("late", kId) + "\n", kId, "late"},
      {header + early + Record("late", kId), kId, "late"},
      {header + early + Record("late", kId) + "\n\n\n", kId, "late"},
      {header + early + other + "\n\nx\n", kId, "early"},
      // A NUL ends its own record and nothing else.
      {"2 he" + kNul + "ader\n" + early, kId, "early"},
      {header + "x" + kNul + "y\n" + early, kId, "early"},
      {header + "x" + kNul + "\n" + early + "y" + kNul, kId, "early"},
      {header + early + kNul + Record("late", kId), kId, "early"},
      {header + early + WithField(Record("late", kId), 12, "a" + kNul), kId,
       "early"},
      {header + early + WithField(Record("late", kId), 13, "a" + kNul), kId,
       "late"},
      {header + early + WithField(Record("late", kId), 6, "<abc" + kNul), kId,
       "early"},
      // CR LF line ends leave fields 1 and 6 alone.
      {"2 header\r\n" + Record("k", kId) + "\r\n", kId, "k"},
      {"2 header\r\n" + Record("k", kId) + "\r\n" + Record("x", "y") + "\r\n",
       kId, "k"},
      // Records far longer than a block, matching or in the way.
      {header + WithField(Record("k", kId), 3, std::string(300, 'a')), kId,
       "k"},
      {header + early + WithField(Record("k", kId), 13, std::string(300, 'a')),
       kId, "k"},
      {header + early + WithField(Record("k", "x"), 3, std::string(300, 'a')),
       kId, "early"},
  };
  for (const Case& c : cases) {
    for (FolderIndexReadSizes sizes : kReadSizes) {
      SCOPED_TRACE(::testing::Message()
                   << "content \"" << Visible(c.content) << "\", id \""
                   << Visible(c.id) << "\", " << Shown(sizes));
      platform.files[kPath].content = c.content;
      std::string key = "unchanged";
      bool found = FindKeyByMessageIdInBlocks(kPath, c.id.c_str(), sizes, &key);
      EXPECT_EQ(c.key != nullptr, found);
      EXPECT_EQ(c.key != nullptr ? c.key : "unchanged", key);
      EXPECT_EQ(0, platform.openFileCount);
    }
  }
}

TEST_F(FolderIndexTest, KeyLongerThanABlockComesOutWhole) {
  std::string longKey(300, 'k');
  platform.files[kPath].content =
      kHeader + Record("early", kId) + "\n" + Record(longKey, kId) + "\n";
  for (FolderIndexReadSizes sizes : kReadSizes) {
    SCOPED_TRACE(::testing::Message() << Shown(sizes));
    std::string key;
    EXPECT_TRUE(FindKeyByMessageIdInBlocks(kPath, kId, sizes, &key));
    EXPECT_EQ(longKey, key);
  }
}

TEST_F(FolderIndexTest, MissingIndexOrEmptyIdFindsNothing) {
  std::string key = "unchanged";
  EXPECT_FALSE(FindKeyByMessageId(kPath, kId, &key));
  EXPECT_EQ(1, platform.opens);

  // Check that an empty message id does not even open an index that holds
  // a record with an empty field 6.
  platform.opens = 0;
  platform.files[kPath].content = kHeader + Record("k", "");
  EXPECT_FALSE(FindKeyByMessageId(kPath, "", &key));
  EXPECT_FALSE(FindKeyByMessageId(kPath, nullptr, &key));
  EXPECT_EQ(0, platform.opens);
  EXPECT_EQ("unchanged", key);
}

// Builds an index of `count` records; record i has key "k<i>" and id
// "<i@host.example>".
std::string IndexOf(int count) {
  std::string index = kHeader;
  for (int i = 0; i < count; ++i) {
    index += Record("k" + std::to_string(i),
                    "<" + std::to_string(i) + "@host.example>", 16) +
             "\n";
  }
  return index;
}

// The bytes of the read that checks a match of Record(key, id): the line
// feed before it, and the record up to field 13.
uint32_t CheckReadOf(const std::string& key, const std::string& id) {
  return static_cast<uint32_t>(1 + Record(key, id, 14).size() -
                               std::strlen("f13"));
}

TEST_F(FolderIndexTest, ReadsOnlyWhatLiesBetweenTheMatchAndTheEnd) {
  const int kCount = 20000;  // about 1.5 MB
  platform.files[kPath].content = IndexOf(kCount);
  const uint64_t size = platform.files[kPath].content.size();

  // Check that a recent match costs the version byte, one small read and
  // the match read again.
  std::string key;
  ASSERT_TRUE(FindKeyByMessageId(kPath, "<19990@host.example>", &key));
  EXPECT_EQ("k19990", key);
  EXPECT_EQ((std::vector<uint32_t>{1, kFolderIndexReadSizes.first,
                                   CheckReadOf("k19990", "<19990@host.example>")}),
            platform.readSizes);

  // Check that a match at the start reads the file once, in reads that
  // double up to the largest, and then the match again.
  platform.bytesRead = 0;
  platform.readSizes.clear();
  ASSERT_TRUE(FindKeyByMessageId(kPath, "<0@host.example>", &key));
  EXPECT_EQ("k0", key);
  uint64_t rest = size - (64 + 128 + 256 + 512) * 1024;
  ASSERT_LT(rest, 1024u * 1024);
  EXPECT_EQ((std::vector<uint32_t>{1, 64 * 1024, 128 * 1024, 256 * 1024,
                                   512 * 1024, static_cast<uint32_t>(rest),
                                   CheckReadOf("k0", "<0@host.example>")}),
            platform.readSizes);
  EXPECT_EQ(1 + size + platform.readSizes.back(), platform.bytesRead);

  // Check that reads stop growing at the largest.
  platform.readSizes.clear();
  ASSERT_TRUE(
      FindKeyByMessageIdInBlocks(kPath, "<0@host.example>", {1000, 4096}, &key));
  EXPECT_EQ("k0", key);
  ASSERT_GE(platform.readSizes.size(), 6u);
  EXPECT_EQ((std::vector<uint32_t>{1, 1000, 2000, 4000, 4096, 4096}),
            std::vector<uint32_t>(platform.readSizes.begin(),
                                  platform.readSizes.begin() + 6));
  EXPECT_LE(*std::max_element(platform.readSizes.begin(),
                              platform.readSizes.end()),
            4096u);
  // Check that an index that the first read takes in whole costs that read
  // and the check, with no read of its own for the version.
  platform.files[kPath].content = IndexOf(100);
  platform.readSizes.clear();
  ASSERT_TRUE(FindKeyByMessageId(kPath, "<50@host.example>", &key));
  EXPECT_EQ("k50", key);
  EXPECT_EQ((std::vector<uint32_t>{
                static_cast<uint32_t>(platform.files[kPath].content.size()),
                CheckReadOf("k50", "<50@host.example>")}),
            platform.readSizes);
}

TEST_F(FolderIndexTest, SearchesOnlyTheLengthTakenAtTheStart) {
  // Stands for the host appending to the index while the lookup reads it.
  class AppendingPlatform : public CountingPlatform {
   public:
    int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                       uint32_t size) override {
      files[kPath].content += Record("appended", kId) + "\n";
      return CountingPlatform::ReadFileAt(file, offset, buffer, size);
    }
  } appending;
  test::ScopedPlatform usingAppending(&appending);
  for (FolderIndexReadSizes sizes : kReadSizes) {
    SCOPED_TRACE(::testing::Message() << Shown(sizes));
    appending.files[kPath].content = kHeader + Record("old", kId) + "\n";
    std::string key;
    EXPECT_TRUE(FindKeyByMessageIdInBlocks(kPath, kId, sizes, &key));
    EXPECT_EQ("old", key);
  }
}

TEST_F(FolderIndexTest, ReadsThatFallShortAreContinuedOrEndTheSearch) {
  // Hands out at most `most` bytes a read, and fails at the `failAt`th
  // read.
  class StingyPlatform : public CountingPlatform {
   public:
    uint32_t most = 3;
    int failAt = -1;
    int64_t failWith = -1;
    int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                       uint32_t size) override {
      if (failAt-- == 0) return failWith;
      return CountingPlatform::ReadFileAt(file, offset, buffer,
                                          std::min(size, most));
    }
  } stingy;
  test::ScopedPlatform usingStingy(&stingy);
  stingy.files[kPath].content = IndexOf(50);
  std::string key;
  EXPECT_TRUE(
      FindKeyByMessageIdInBlocks(kPath, "<0@host.example>", {64, 64}, &key));
  EXPECT_EQ("k0", key);

  // Check that a read that fails, or finds the file cut short, anywhere in
  // the search ends it with nothing found and the file closed; only the
  // last read, which checks the match, has the search run once more.
  stingy.most = UINT32_MAX;
  stingy.readSizes.clear();
  ASSERT_TRUE(
      FindKeyByMessageIdInBlocks(kPath, "<0@host.example>", {64, 64}, &key));
  const int reads = static_cast<int>(stingy.readSizes.size());
  for (int64_t failure : {int64_t{-1}, int64_t{0}}) {
    for (int failAt = 0; failAt < reads; ++failAt) {
      SCOPED_TRACE(::testing::Message() << "read " << failAt << " of "
                                        << reads << " gives " << failure);
      stingy.failAt = failAt;
      stingy.failWith = failure;
      key = "unchanged";
      bool found = FindKeyByMessageIdInBlocks(kPath, "<0@host.example>",
                                              {64, 64}, &key);
      EXPECT_EQ(failAt == reads - 1, found);
      EXPECT_EQ(found ? "k0" : "unchanged", key);
      EXPECT_EQ(0, stingy.openFileCount);
    }
  }
}

// Record number `i` of an index whose records all have one length, as long
// as `i` has four digits: key "k<i>", id "<i@host.example>".
std::string NumberedRecord(int i) {
  return Record("k" + std::to_string(i),
                "<" + std::to_string(i) + "@host.example>", 16);
}

// An index of the numbered records [from, to), but for `deleted`.
std::string NumberedIndex(int from, int to, int deleted = -1) {
  std::string index = kHeader;
  for (int i = from; i < to; ++i) {
    if (i != deleted) index += NumberedRecord(i) + "\n";
  }
  return index;
}

TEST_F(FolderIndexTest, IndexRewrittenBetweenTwoReadsGivesNoOtherMessagesKey) {
  // Stands for the host writing the index anew while a lookup reads it:
  // after read number `rewriteAfter` the file's content and `other` trade
  // places, and with `alternating` they trade back and forth after every
  // read from then on.
  class RewritingPlatform : public CountingPlatform {
   public:
    std::string other;
    int rewriteAfter = -1;
    bool alternating = false;
    int reads = 0;

    int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                       uint32_t size) override {
      int64_t got = CountingPlatform::ReadFileAt(file, offset, buffer, size);
      ++reads;
      if (reads == rewriteAfter || (alternating && reads > rewriteAfter)) {
        files[kPath].content.swap(other);
      }
      return got;
    }
  } rewriting;
  test::ScopedPlatform usingRewriting(&rewriting);
  // The host deletes record 1012 and appends record 1030: every record in
  // between moves back by one record, and the file keeps its length, so that
  // no read falls short and only the check can tell the versions apart. A
  // record put together from two reads may have the key of 1024 or 1026
  // with the id of 1025.
  const std::string original = NumberedIndex(1000, 1030);
  const std::string rewritten = NumberedIndex(1000, 1031, 1012);
  ASSERT_EQ(original.size(), rewritten.size());
  const char kWanted[] = "<1025@host.example>";
  const uint32_t recordLength =
      static_cast<uint32_t>(NumberedRecord(1025).size() + 1);

  // Reads shorter than a record, as long as one, and longer, with a read
  // boundary at every place in the records near 1025. Reads of 1 to 3
  // bytes would add only time.
  int lookups = 0;
  for (uint32_t first = 4; first <= 2 * recordLength; ++first) {
    for (uint32_t largest : {first, 8 * first}) {
      FolderIndexReadSizes sizes = {first, largest};
      rewriting.files[kPath].content = original;
      rewriting.rewriteAfter = -1;
      rewriting.alternating = false;
      rewriting.reads = 0;
      std::string key;
      ASSERT_TRUE(FindKeyByMessageIdInBlocks(kPath, kWanted, sizes, &key));
      ASSERT_EQ("k1025", key);
      const int reads = rewriting.reads;
      for (int after = 1; after < reads; ++after) {
        for (bool alternating : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << Shown(sizes) << ", rewritten after read " << after
                       << (alternating ? " and every read after it" : ""));
          rewriting.files[kPath].content = original;
          rewriting.other = rewritten;
          rewriting.rewriteAfter = after;
          rewriting.alternating = alternating;
          rewriting.reads = 0;
          key = "unchanged";
          FindKeyByMessageIdInBlocks(kPath, kWanted, sizes, &key);
          ++lookups;
          // Mostly the second search finds 1025 in the file as it is by
          // then; but a search may also miss it in both versions, and when
          // the file keeps changing, the second one fails as the first.
          EXPECT_TRUE(key == "k1025" || key == "unchanged") << key;
        }
      }
    }
  }
  EXPECT_GT(lookups, 1000);
}

TEST_F(FolderIndexTest, MatchTooLongToCheckInOneReadCountsForNothing) {
  // The check reads the line feed before the match and the match up to
  // field 13 in one read of at most kLongestCheckedMatch bytes.
  const std::string shortest = WithField(Record("k", kId), 3, "");
  const size_t checkedWithoutField3 = 1 + shortest.size() - std::strlen("f13");
  for (size_t over : {0, 1}) {
    std::string longRecord =
        WithField(Record("k", kId), 3,
                  std::string(kLongestCheckedMatch - checkedWithoutField3 + over,
                              'a'));
    platform.files[kPath].content =
        kHeader + Record("early", kId) + "\n" + longRecord + "\n";
    for (FolderIndexReadSizes sizes :
         {FolderIndexReadSizes{4096, 4096}, kFolderIndexReadSizes}) {
      SCOPED_TRACE(::testing::Message()
                   << over << " byte(s) over the limit, " << Shown(sizes));
      std::string key = "unchanged";
      bool found = FindKeyByMessageIdInBlocks(kPath, kId, sizes, &key);
      EXPECT_EQ(over == 0, found);
      EXPECT_EQ(over == 0 ? "k" : "unchanged", key);
    }
  }
}

// Serves an index of `length` bytes without holding it: one filler record
// over and over, with a few texts placed over it at chosen offsets.
class VirtualIndexPlatform : public test::FakePlatform {
 public:
  uint64_t length = 0;
  std::string filler;
  std::map<uint64_t, std::string> placed;

  FileHandle OpenFileForReading(const char* path) override {
    if (std::strcmp(path, kPath) != 0) return nullptr;
    ++openFileCount;
    return this;
  }
  bool GetFileLength(FileHandle, uint64_t* size) override {
    *size = length;
    return true;
  }
  int64_t ReadFileAt(FileHandle, uint64_t offset, void* buffer,
                     uint32_t size) override {
    if (offset >= length) return 0;
    uint64_t end = std::min<uint64_t>(offset + size, length);
    char* out = static_cast<char*>(buffer);
    for (uint64_t at = offset; at < end;) {
      size_t inFiller = static_cast<size_t>(at % filler.size());
      size_t run = static_cast<size_t>(
          std::min<uint64_t>(filler.size() - inFiller, end - at));
      std::memcpy(out + (at - offset), filler.data() + inFiller, run);
      at += run;
    }
    for (const auto& [where, text] : placed) {
      uint64_t from = std::max(where, offset);
      uint64_t to = std::min<uint64_t>(where + text.size(), end);
      if (from < to) {
        std::memcpy(out + (from - offset), text.data() + (from - where),
                    static_cast<size_t>(to - from));
      }
    }
    return static_cast<int64_t>(end - offset);
  }
};

class LargeIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index.length = (uint64_t{1} << 32) + 1024;
    index.filler = Record("0", "<filler@host.example>", 16) + "\n";
    index.placed[0] = kHeader;
  }

  VirtualIndexPlatform index;
  test::ScopedPlatform usingIndex{&index};
};

TEST_F(LargeIndexTest, FindsTheMatchBeyondFourGibibytes) {
  // A search that took the length or the offsets as 32-bit counts would
  // see only the first kilobyte, and the decoy in it.
  index.placed[100] = "\n" + Record("decoy", kId) + "\n";
  index.placed[(uint64_t{1} << 32) - 40] = "\n" + Record("high", kId) + "\n";
  for (FolderIndexReadSizes sizes : kReadSizes) {
    SCOPED_TRACE(::testing::Message() << Shown(sizes));
    std::string key;
    EXPECT_TRUE(FindKeyByMessageIdInBlocks(kPath, kId, sizes, &key));
    EXPECT_EQ("high", key);
    EXPECT_EQ(0, index.openFileCount);
  }
}

// FindMailByMessageId and IsNewsFolder, from the folder id to the files.
class FolderLookupTest : public ::testing::Test {
 protected:
  test::FakeHost host;  // data folder "data\"
  test::ScopedFakeHostApi usingHost{&host};
  CountingPlatform platform;
  test::ScopedPlatform usingPlatform{&platform};
  CrosspostReader reader;
};

TEST_F(FolderLookupTest, FindsTheCopyAndTellsNewsFolders) {
  platform.files["data\\box\\g\\Folder.idx"].content =
      kHeader + Record("17", kId) + "\n";
  platform.files["data\\box\\g\\news.ini"];
  EXPECT_EQ("box\\g\\?17", reader.FindMailByMessageId("box\\g\\", kId));
  EXPECT_EQ("box\\g\\?17",
            reader.FindMailByMessageId("box\\g\\", "<ABC.123@host.example>"));
  EXPECT_EQ("", reader.FindMailByMessageId("box\\g\\", "<other@host>"));
  EXPECT_EQ("", reader.FindMailByMessageId("box\\h\\", kId));
  EXPECT_EQ(1, reader.IsNewsFolder("box\\g\\"));
  EXPECT_EQ(0, reader.IsNewsFolder("box\\h\\"));
  EXPECT_EQ(0, platform.openFileCount);

  platform.opens = 0;
  EXPECT_EQ("", reader.FindMailByMessageId("box\\g\\", ""));
  EXPECT_EQ(0, platform.opens);
}

TEST_F(FolderLookupTest, PathsThatDoNotFitTheHostsBufferNameNothing) {
  // The composed path with its terminator must fit 260 bytes. Files wait at
  // the full path and at the path cut to fit, so that neither a missing
  // check nor a silent cut can pass.
  struct Case {
    size_t pathLength;
    bool fits;
  } cases[] = {{258, true}, {259, true}, {260, false}, {300, false}};
  for (const Case& c : cases) {
    for (const char* fileName : {"Folder.idx", "news.ini"}) {
      SCOPED_TRACE(::testing::Message()
                   << fileName << " path of " << c.pathLength << " bytes");
      size_t idLength =
          c.pathLength - host.dataFolder.size() - std::strlen(fileName);
      std::string folderId(idLength - 1, 'f');
      folderId += '\\';
      std::string path = host.dataFolder + folderId + fileName;
      platform.files.clear();
      for (const std::string& where : {path, path.substr(0, 259)}) {
        platform.files[where].content = kHeader + Record("k", kId) + "\n";
      }
      bool isIndex = std::strcmp(fileName, "Folder.idx") == 0;
      if (isIndex) {
        EXPECT_EQ(c.fits ? folderId + "?k" : "",
                  reader.FindMailByMessageId(folderId.c_str(), kId));
      } else {
        EXPECT_EQ(c.fits ? 1 : 0, reader.IsNewsFolder(folderId.c_str()));
      }
    }
  }
}

const char* CORVANE_STDCALL NoDataFolder() { return nullptr; }

TEST_F(FolderLookupTest, NoDataFolderFindsNothing) {
  hostApi.entries[kBKA_GetDataFolder] =
      reinterpret_cast<ExportedFunction>(&NoDataFolder);
  platform.files["Folder.idx"].content = kHeader + Record("k", kId) + "\n";
  platform.files["news.ini"];
  EXPECT_EQ("", reader.FindMailByMessageId("", kId));
  EXPECT_EQ(0, reader.IsNewsFolder(""));
  EXPECT_EQ(0, platform.opens);
}

// The real platform on a real index file, which the host holds open for
// writing as it does while it runs.
class SharedIndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             ("corvane-" + std::string(test->name()) + "-" +
              std::to_string(
                  std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    path = (folder / "Folder.idx").string();
    std::ofstream(path, std::ios::binary)
        << kHeader << Record("old", kId) << "\n";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string Content() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder;
  std::string path;
};

TEST_F(SharedIndexFileTest, LookupReadsWhileTheHostWrites) {
  test::HostFileWriter host(path);
  ASSERT_TRUE(host.IsOpen());
  std::string key;
  EXPECT_TRUE(FindKeyByMessageId(path.c_str(), kId, &key));
  EXPECT_EQ("old", key);

  ASSERT_TRUE(host.Append(Record("new", kId) + "\n"));
  EXPECT_TRUE(FindKeyByMessageId(path.c_str(), kId, &key));
  EXPECT_EQ("new", key);
}

TEST_F(SharedIndexFileTest, HostWritesWhileTheLookupHoldsTheIndex) {
  // Opens the host's handle and appends while the lookup's handle is open.
  class HostWritingMidway : public test::PlatformWrapper {
   public:
    explicit HostWritingMidway(const std::string& path)
        : PlatformWrapper(Platform::Current()), path(path) {}
    int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                       uint32_t size) override {
      if (!tried) {
        tried = true;
        test::HostFileWriter host(path);
        wrote = host.IsOpen() && host.Append(Record("new", kId) + "\n");
      }
      return PlatformWrapper::ReadFileAt(file, offset, buffer, size);
    }
    std::string path;
    bool tried = false;
    bool wrote = false;
  } midway(path);
  test::ScopedPlatform usingMidway(&midway);

  std::string key;
  EXPECT_TRUE(FindKeyByMessageId(path.c_str(), kId, &key));
  EXPECT_TRUE(midway.wrote);
  EXPECT_EQ("old", key);  // written after the lookup took the length
  EXPECT_EQ(std::string(kHeader) + Record("old", kId) + "\n" +
                Record("new", kId) + "\n",
            Content());
}

// An index of the records [from, to) but for `deleted`, each exactly 64
// bytes as is its header, so that no record straddles two pages of 4 KiB.
// A read is not atomic against a write that crosses a page boundary (it
// may see the page before from the old file and the one after from the new
// one, and so does the read that checks a match when the writer stops in
// between), and no reader can help that. It ends in a line of 10 bytes, so
// that the lookup's read boundaries, counted from the end, fall between the
// key and the id of a record.
std::string PagedIndex(int from, int to, int deleted) {
  std::string index = "2" + std::string(62, ' ') + "\n";
  for (int i = from; i < to; ++i) {
    if (i == deleted) continue;
    index += WithField(NumberedRecord(i), 0, "").substr(0, 63) + "\n";
  }
  return index + std::string(10, 't');
}

TEST_F(SharedIndexFileTest, LookupsWhileTheHostRewritesTheIndexFindOnlyTheirOwn) {
  // The host deletes a record and writes the index anew in place, again
  // and again, each time deleting the other one of two records near the
  // ends of the file: the records between them move by one record at every
  // writing. Both versions are as long, so reads never fall short. 4000
  // records make 256 KB, so that a lookup takes from one read to three.
  const int kFirst = 1000;
  const int kRecords = 4000;
  const int kDeleted[] = {1100, 4900};
  std::vector<std::string> versions;
  for (int deleted : kDeleted) {
    versions.push_back(PagedIndex(kFirst, kFirst + kRecords, deleted));
  }
  ASSERT_EQ(64u * kRecords + 10, versions[0].size());
  ASSERT_EQ(0u, versions[0].find("2 "));

  // Half the lookups go for the records that a read boundary cuts, where a
  // record can be put together from two versions; the rest anywhere.
  std::vector<int> cut;
  uint64_t boundary = versions[0].size();
  for (uint64_t read = kFolderIndexReadSizes.first; read < boundary;
       read = std::min<uint64_t>(2 * read, kFolderIndexReadSizes.largest)) {
    boundary -= read;
    int record = kFirst - 1 + static_cast<int>(boundary / 64);
    cut.insert(cut.end(), {record, record + 1});
  }
  ASSERT_EQ(4u, cut.size());

  test::HostFileWriter host(path);
  ASSERT_TRUE(host.IsOpen());
  ASSERT_TRUE(host.Rewrite(versions[0]));
  std::atomic<bool> stop{false};
  std::atomic<bool> writeFailed{false};
  std::atomic<int> writings{0};
  int lookups = 0;
  int found = 0;
  int wrong = 0;
  {
    test::TestThread writer([&] {
      for (size_t next = 1; !stop; ++next) {
        if (!host.Rewrite(versions[next % versions.size()])) {
          writeFailed = true;
          return;
        }
        ++writings;
      }
    });
    ASSERT_TRUE(writer.Started());
    // Bounded by time, not by count, so that slow emulation only means
    // fewer lookups.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    uint32_t random = 12345;
    while (std::chrono::steady_clock::now() < end && !writeFailed) {
      random = random * 1103515245u + 12345u;
      uint32_t draw = random >> 8;
      int record = lookups % 2 == 0
                       ? cut[draw % cut.size()]
                       : kFirst + static_cast<int>(draw % kRecords);
      std::string id = "<" + std::to_string(record) + "@host.example>";
      std::string key;
      ++lookups;
      if (!FindKeyByMessageId(path.c_str(), id.c_str(), &key)) continue;
      ++found;
      if (key != "k" + std::to_string(record) && ++wrong <= 5) {
        ADD_FAILURE() << "looked up " << id << ", found key " << key;
      }
    }
    stop = true;
  }
  std::cout << lookups << " lookups while the index was written "
            << writings << " times: " << found << " found, " << wrong
            << " with another message's key\n";
  RecordProperty("lookups", lookups);
  RecordProperty("found", found);
  RecordProperty("wrong", wrong);
  EXPECT_FALSE(writeFailed);
  EXPECT_EQ(0, wrong);
  EXPECT_GT(writings, 0);
  EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace corvane
