// The late-copy file: what it holds, what it refuses, and how it is put in
// place. Real files where the system's behaviour matters (names, folders,
// held files); the fake platform where faults are injected or thousands of
// damaged files are tried.

#include "crosspost/late_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/fake_platform.h"
#include "tests/held_file.h"
#include "tests/platform_wrapper.h"
#include "tests/show_bytes.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using test::ShowBytes;

// The format line exactly as the encoder writes it; Sealed puts it before every hand-made body
// unless a case passes another header.
const char kHeader[] = "Corvane late copies 1\n";

// A folder of the test's own below the system's temporary folder, removed
// with all it holds.
class ScratchFolder {
 public:
  // The random number in the name keeps scratch folders of separate runs apart; create_directories
  // throws when the folder cannot be made, so a test never runs without one.
  ScratchFolder()
      : root(fs::temp_directory_path() /
             ("corvane-late-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(root);
  }
  // Gives the owner every permission before removing, so remove_all can empty a folder that a case
  // left read-only; the error_code overloads keep the destructor from throwing.
  ~ScratchFolder() {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  std::string PathOf(const std::string& name) const {
    // make_preferred turns '/' into the system's separator, so the path is spelled with '\' on
    // Windows, as the host spells it; PathOf("") is the root with a separator after it.
    return (root / name).make_preferred().string();
  }
  // As the host names its data folder: ending in a separator.
  std::string HostPath() const { return PathOf(""); }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode, so a line feed is written as LF alone; a text stream on Windows would write CR
    // LF, which the decoder refuses.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(PathOf(name), std::ios::binary);
    // Reads every byte as it is; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  bool Exists(const std::string& name) const {
    // With an error_code, a name that cannot be queried counts as absent instead of throwing.
    std::error_code ignored;
    return fs::exists(PathOf(name), ignored);
  }

 private:
  fs::path root;
};

// Every field of `copy`, in a form that shows any difference in a failure
// message.
std::string Describe(const SavedLateCopy& copy) {
  const SavedIndexState& index = copy.index;
  std::string text = ShowBytes(copy.folderId) + " " +
                     ShowBytes(copy.messageId) + " at " +
                     std::to_string(copy.rememberedAt) + " waited " +
                     std::to_string(copy.minutesWaited) + " index";
  // The two signed times are cast to uint64_t so that all twelve index fields share one loop, in
  // the file's order; -1 shows as 18446744073709551615, which still differs from every other
  // value.
  for (uint64_t number :
       {uint64_t{index.valid}, uint64_t{index.holdsRecords}, index.length,
        static_cast<uint64_t>(index.modified),
        static_cast<uint64_t>(index.takenAt), index.resumeAt, index.checkBegin,
        index.checkHash, index.headerLength, index.headerHash,
        uint64_t{index.minutesSinceWholeSearch},
        uint64_t{index.changedSinceWholeSearch}}) {
    text += " " + std::to_string(number);
  }
  for (const std::string& mailId : copy.articleMailIds) {
    text += " " + ShowBytes(mailId);
  }
  return text;
}

// As strings per copy, so that EXPECT_EQ on two lists names the copy that differs.
std::vector<std::string> Describe(const std::vector<SavedLateCopy>& copies) {
  std::vector<std::string> described;
  for (const SavedLateCopy& copy : copies) described.push_back(Describe(copy));
  return described;
}

// A copy CanSaveLateCopy accepts: the folder id ends in '\', and its one article mail id holds
// '?'; changedSinceWholeSearch is not set here, and kPlainLine expects 0 in its place.
SavedLateCopy PlainCopy(const std::string& messageId) {
  SavedLateCopy copy;
  copy.folderId = "box\\fj.test\\";
  copy.messageId = messageId;
  copy.articleMailIds = {"box\\fj.other\\?12"};
  copy.rememberedAt = 1700000000;
  copy.minutesWaited = 5;
  copy.index.valid = true;
  copy.index.holdsRecords = true;
  copy.index.length = 1000;
  copy.index.modified = 1699999000;
  copy.index.takenAt = 1699999900;
  copy.index.resumeAt = 900;
  copy.index.checkBegin = 850;
  copy.index.checkHash = 123;
  copy.index.headerLength = 2;
  copy.index.headerHash = 456;
  copy.index.minutesSinceWholeSearch = 7;
  return copy;
}

// PlainCopy("<a@b>")'s line, as a person reads it in the file.
const char kPlainLine[] =
    "box\\fj.test\\\t<a@b>\t1700000000\t5\t"               // the copy
    "1\t1\t1000\t1699999000\t1699999900\t900\t850\t123\t"  // the index
    "2\t456\t7\t0\t"
    "box\\fj.other\\?12\n";  // the article

// The fields of kPlainLine, to be spoiled one at a time.
std::vector<std::string> PlainFields() {
  // Starts with one empty field for the text before the first tab; each tab opens a new field, and
  // the loop stops at the line feed. The result has 17 fields: 0 folder id, 1 Message-Id, 2
  // remembered-at, 3 minutes waited, 4 to 15 the index state, 16 the article.
  std::vector<std::string> fields(1);
  for (const char* c = kPlainLine; *c != '\n'; ++c) {
    if (*c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += *c;
    }
  }
  return fields;
}

// The inverse of PlainFields: fields joined by tabs, with the line feed after the last.
std::string Line(const std::vector<std::string>& fields) {
  std::string line = fields[0];
  for (size_t i = 1; i < fields.size(); ++i) line += "\t" + fields[i];
  return line + "\n";
}

// `header` and `body` with an end line that counts `count` copy lines and
// holds the right checksum: only what is checked after the checksum can
// refuse such a file.
std::string Sealed(const std::string& body, size_t count,
                   const std::string& header = kHeader) {
  // Builds the end line the same way the encoder does, but with a count passed in, so a case can
  // seal a file whose count disagrees with its lines.
  std::string bytes = header + body;
  uint32_t checksum = LateFileChecksum(bytes.data(), bytes.size());
  bytes += "end " + std::to_string(count) + " ";
  // Eight nibbles, the highest first: a checksum of 0xC04CA0E5 is written "c04ca0e5".
  for (int shift = 28; shift >= 0; shift -= 4) {
    bytes += "0123456789abcdef"[(checksum >> shift) & 0xF];
  }
  return bytes + "\n";
}

// One field of kPlainLine replaced, sealed with a count of 1 and the right checksum, so only the
// checks on that field can refuse the file.
std::string WithField(size_t index, const std::string& value) {
  std::vector<std::string> fields = PlainFields();
  fields[index] = value;
  return Sealed(Line(fields), 1);
}

TEST(LateFileTest, ChecksumIsZips) {
  // 0xCBF43926 is the well-known CRC-32 of these nine digits; for no bytes the starting 0xFFFFFFFF
  // is flipped back by the final xor, giving 0.
  EXPECT_EQ(0xCBF43926u, LateFileChecksum("123456789", 9));
  EXPECT_EQ(0u, LateFileChecksum("", 0));
}

TEST(LateFileTest, WritesOneCopyALineAsAPersonReadsIt) {
  SavedLateCopy copy = PlainCopy("<a@b>");
  EXPECT_EQ(ShowBytes(Sealed(kPlainLine, 1)),
            ShowBytes(EncodeLateFile({copy})));
  // A second article mail id becomes one more tab-separated field, inserted before the line feed.
  copy.articleMailIds.push_back("box\\fj.third\\?7");
  std::string body = kPlainLine;
  body.insert(body.size() - 1, "\tbox\\fj.third\\?7");
  EXPECT_EQ(ShowBytes(Sealed(body, 1)), ShowBytes(EncodeLateFile({copy})));
  // No copies still make a file: the format line and an end line counting 0 lines, with the
  // checksum of the format line alone.
  EXPECT_EQ(ShowBytes("Corvane late copies 1\nend 0 c04ca0e5\n"),
            ShowBytes(EncodeLateFile({})));
}

TEST(LateFileTest, AwkwardTextsAndExtremeNumbersComeBackAsWritten) {
  std::vector<SavedLateCopy> copies;
  // Code page 932 texts whose second bytes are 0x5C ('\') and 0x7C ('|'),
  // with blanks, tabs, '%' and every other control byte in them.
  SavedLateCopy japanese = PlainCopy("<\x83\x5C\x95\x5C 100%\t\r@x>");
  // The folder id ends in 0x83 0x7C followed by '\'.
  japanese.folderId = "\x83\x81\x81\x5B\x83\x8B\\\x95\x5C \x83\x7C\\";
  // "%41" holds a literal '%', so it is written %2541 and read back as "%41", not as "A"; 0x7F and
  // 0x1B are escaped too.
  japanese.articleMailIds = {"box\\\x95\x5C\\?k\x7F\x1B%41", "b ox\\g\t\\?1 2"};
  copies.push_back(japanese);
  // The bytes 0x80 and 0xFF stay raw; 0x02 and 0x1F are escaped.
  SavedLateCopy extremes = PlainCopy(std::string("<\x02\x1F\xFF\x80>"));
  // INT64_MIN has no positive counterpart: AppendSigned negates it as unsigned, and ParseSigned
  // allows a magnitude of kLargest + 1 only after '-'.
  extremes.rememberedAt = INT64_MIN;
  extremes.minutesWaited = UINT32_MAX;
  // A default index, so every field not set below keeps SavedIndexState's own value.
  extremes.index = SavedIndexState();
  extremes.index.length = UINT64_MAX;
  extremes.index.modified = INT64_MAX;
  extremes.index.takenAt = -1;
  extremes.index.checkHash = UINT64_MAX;
  extremes.index.headerHash = 0;
  extremes.index.minutesSinceWholeSearch = UINT32_MAX;
  extremes.index.changedSinceWholeSearch = true;
  copies.push_back(extremes);
  // Every text at its longest, every byte escaped.
  SavedLateCopy longest = PlainCopy(std::string(2047, '%'));
  longest.folderId = std::string(258, '\x01') + "\\";
  longest.articleMailIds.assign(8, std::string(258, '\r') + "?");
  copies.push_back(longest);

  ScratchFolder folder;
  ASSERT_TRUE(WriteLateFile(folder.HostPath(), copies));
  std::vector<SavedLateCopy> read;
  ASSERT_EQ(LateFileRead::kRead, ReadLateFile(folder.HostPath(), &read));
  EXPECT_EQ(Describe(copies), Describe(read));
  // The temporary file is gone once it has been put in place.
  EXPECT_FALSE(folder.Exists(kLateFileTempName));

  // Check that a person sees one copy a line, and each double-byte
  // character as it was written.
  std::string bytes = folder.Read(kLateFileName);
  // Only tab, line feed and printable or high bytes: no CR or other control byte reaches the file.
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(byte == '\t' || byte == '\n' || (byte >= 0x20 && byte != 0x7F))
        << ShowBytes(bytes);
  }
  EXPECT_NE(std::string::npos, bytes.find("\x83\x5C\x95\x5C 100%25%09%0D@x>"));
  EXPECT_NE(std::string::npos, bytes.find("\\\x95\x5C \x83\x7C\\\t"));
}

TEST(LateFileTest, EncoderLeavesOutWhatCouldNotBeReadBack) {
  // CanSaveLateCopy asks Platform::Current() for lead bytes; this fake has code page 932's, so
  // 0x95 0x5C below is one character whose 0x5C is no separator.
  test::FakePlatform japanese;  // lead bytes of code page 932
  test::ScopedPlatform usingFake(&japanese);
  SavedLateCopy kept = PlainCopy("<kept@x>");
  std::vector<SavedLateCopy> unsaveable(12, PlainCopy("<left-out@x>"));
  unsaveable[0].folderId = "box\\fj.test";
  unsaveable[1].folderId = "box\\\x95\x5C";  // ends in a second byte
  // 260 bytes, one past kLongestPath; unsaveable[7] is 2,048 bytes, one past
  // kLateFileLongestMessageId, and unsaveable[9] has nine article mail ids, one past
  // kLateFileMostArticles.
  unsaveable[2].folderId = std::string(259, 'f') + "\\";
  unsaveable[3].messageId = "";
  unsaveable[4].messageId = "<a\nb>";
  unsaveable[5].messageId = std::string("<a\x01") + "b>";
  unsaveable[6].messageId = std::string("<a\0b>", 5);
  unsaveable[7].messageId = "<" + std::string(2046, 'm') + ">";
  unsaveable[8].articleMailIds.clear();
  unsaveable[9].articleMailIds.assign(9, "box\\g\\?1");
  unsaveable[10].articleMailIds = {"box\\g\\1"};
  unsaveable[11].articleMailIds = {std::string(258, 'g') + "?1"};
  for (const SavedLateCopy& copy : unsaveable) {
    SCOPED_TRACE(Describe(copy));
    EXPECT_FALSE(CanSaveLateCopy(copy));
    std::vector<SavedLateCopy> read;
    // The refused copy is put before the good one; the encoder leaves it out without a trace, so
    // the file decodes to the good copy alone.
    ASSERT_TRUE(DecodeLateFile(EncodeLateFile({copy, kept}), &read));
    EXPECT_EQ(Describe(std::vector<SavedLateCopy>{kept}), Describe(read));
  }
}

TEST(LateFileTest, EncoderKeepsTheNewestCopiesThatFit) {
  // Check that past the count the oldest go first.
  std::vector<SavedLateCopy> copies;
  // 1,100 copies, 76 over kLateFileMostCopies: only the newest 1,024, numbers 76 to 1099, are
  // kept.
  for (int i = 0; i < 1100; ++i) {
    copies.push_back(PlainCopy("<" + std::to_string(i) + "@x>"));
  }
  std::vector<SavedLateCopy> read;
  ASSERT_TRUE(DecodeLateFile(EncodeLateFile(copies), &read));
  EXPECT_EQ(
      Describe(std::vector<SavedLateCopy>(copies.end() - 1024, copies.end())),
      Describe(read));

  // Check that texts that triple when escaped cannot make a file too long
  // to be read: 1,024 Message-Ids of 2,047 '%' would take 6 MiB.
  for (size_t i = 0; i < 1024; ++i) {
    // 2,043 '%' and four digits make 2,047-byte Message-Ids that differ; each line runs past 6,100
    // bytes, so only a few hundred of the 1,024 fit the 2 MiB limit, all of them the newest.
    copies[i] = PlainCopy(std::string(2043, '%') + std::to_string(1000 + i));
  }
  // Drops the plain copies left over from the first part, so every copy is an escaped one.
  copies.resize(1024);
  std::string bytes = EncodeLateFile(copies);
  EXPECT_LE(bytes.size(), kLateFileReadLimit);
  ASSERT_TRUE(DecodeLateFile(bytes, &read));
  ASSERT_GT(read.size(), 300u);
  EXPECT_EQ(Describe(std::vector<SavedLateCopy>(copies.end() - read.size(),
                                                copies.end())),
            Describe(read));
}

// A file of exactly kLateFileReadLimit bytes is read, and written again
// whole; one byte more, and the oldest copy goes.
TEST(LateFileTest, AFileAtTheLimitKeepsEveryCopy) {
  // Lines of the widest escaped Message-Ids, then plain ones that make up
  // the rest to the byte: a plain Message-Id of k bytes makes a line of
  // `plainLine` + k bytes.
  const size_t plainLine = std::strlen(kPlainLine) - 5;
  // The count of copies here has three digits.
  const size_t endLine = std::strlen("end 999 01234567\n");
  std::vector<SavedLateCopy> copies;
  size_t size = std::strlen(kHeader) + endLine;
  const SavedLateCopy wide = PlainCopy(std::string(2047, '%'));
  // Wide lines while one more still leaves room for four plain lines of the longest Message-Id, so
  // the plain lines below can always make up the rest.
  while (size + plainLine + 3 * 2047 + 4 * (plainLine + 2047) <
         kLateFileReadLimit) {
    copies.push_back(wide);
    size += plainLine + 3 * 2047;
  }
  while (size < kLateFileReadLimit) {
    // Each line leaves room for a whole one after it, or none.
    size_t room = kLateFileReadLimit - size;
    // When one line can take the rest, it takes it exactly; otherwise it stops at least plainLine
    // + 1 short, room for a line with a one-byte Message-Id. Example: room = plainLine + 3000
    // gives a length of 2999 - plainLine, leaving plainLine + 1.
    size_t length = room <= plainLine + 2047
                        ? room - plainLine
                        : std::min<size_t>(2047, room - 2 * plainLine - 1);
    // Put first, so these are the oldest copies.
    copies.insert(copies.begin(), PlainCopy(std::string(length, 'x')));
    size += plainLine + length;
  }
  ASSERT_EQ(kLateFileReadLimit, size);

  std::string bytes = EncodeLateFile(copies);
  // The encoder drops copies only while the file would be over the limit, so a file of exactly
  // kLateFileReadLimit bytes keeps every copy.
  EXPECT_EQ(kLateFileReadLimit, bytes.size());
  std::vector<SavedLateCopy> read;
  ASSERT_TRUE(DecodeLateFile(bytes, &read));
  EXPECT_EQ(copies.size(), read.size());
  // Encoding what was decoded gives the same bytes: each file has one spelling.
  EXPECT_TRUE(EncodeLateFile(read) == bytes);

  // One byte more makes the file kLateFileReadLimit + 1 bytes, so the encoder drops the oldest
  // copy.
  copies.front().messageId += "x";
  ASSERT_TRUE(DecodeLateFile(EncodeLateFile(copies), &read));
  EXPECT_EQ(copies.size() - 1, read.size());
}

// Counts the bytes read through the platform, and takes texts apart as on
// a Japanese system (code page 932) whatever the system's code page.
class ReadCounting : public test::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  // Code page 932's lead-byte ranges, so texts are taken apart as on a Japanese system whatever
  // the system's code page.
  bool IsLeadByte(unsigned char byte) override {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    // Only bytes actually got are counted; a failure or the file's end adds nothing.
    int64_t got = PlatformWrapper::ReadFileAt(file, offset, buffer, size);
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }
  // Set to 0 before each case, so it holds the bytes of one ReadLateFile.
  uint64_t bytesRead = 0;
};

struct DamagedFile {
  const char* what;
  std::string bytes;
};

std::vector<DamagedFile> DamagedFiles() {
  const std::string plainLine = Line(PlainFields());
  const std::string plain = Sealed(plainLine, 1);
  std::string crlf;
  for (char c : plain) {
    // Every LF becomes CR LF, the format line's too, so the checksum no longer matches.
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  std::string tooMany;
  // 1,025 lines, one past kLateFileMostCopies; ParseEndLine refuses a count above 1,024.
  for (int i = 0; i < 1025; ++i) tooMany += plainLine;
  std::string threeMiB;
  while (threeMiB.size() < 3 * 1024 * 1024) threeMiB += plainLine;
  std::vector<std::string> nineArticles = PlainFields();
  nineArticles.insert(nineArticles.end(), 8, "box\\g\\?1");
  std::vector<std::string> noArticle = PlainFields();
  noArticle.pop_back();
  std::string checksumInCapitals = plain;
  // The last nine bytes are the eight checksum digits and the line feed; only the letters a to f
  // are raised to capitals.
  for (size_t at = plain.size() - 9; at < plain.size(); ++at) {
    if (plain[at] >= 'a') checksumInCapitals[at] = plain[at] - 'a' + 'A';
  }
  std::string countWithZero = plain;
  // "end 1" becomes "end 01".
  countWithZero.insert(plain.find("end ") + 4, "0");
  std::string checksumMoved = plain;
  // The last checksum digit, just before the line feed, with its lowest bit flipped.
  checksumMoved[checksumMoved.size() - 2] ^= 1;

  // Each file fails one check: the format line, the end line's spelling, its count or checksum, a
  // line's length or field count, a text's escapes or limits, or a number's range or spelling. The
  // number cases are at the edge: 4,294,967,296 is one past 32 bits, 18,446,744,073,709,551,616
  // one past 64, and the 21-digit hash is refused by ParseUnsigned's check before its
  // multiplication would wrap.
  return {
      {"empty file", ""},
      {"the format line alone", kHeader},
      {"no end line", kHeader + plainLine},
      {"version 2", Sealed(plainLine, 1, "Corvane late copies 2\n")},
      {"version 10", Sealed(plainLine, 1, "Corvane late copies 10\n")},
      {"another format's name",
       Sealed(plainLine, 1, "Corvane late copied 1\n")},
      {"CR LF line ends, as Notepad may save them", crlf},
      {"CR LF line ends, sealed again",
       Sealed(plainLine.substr(0, plainLine.size() - 1) + "\r\n", 1,
              "Corvane late copies 1\r\n")},
      {"a CR before a copy line's LF, sealed again",
       Sealed(plainLine.substr(0, plainLine.size() - 1) + "\r\n", 1)},
      {"a checksum of other bytes", checksumMoved},
      {"a checksum in capitals", checksumInCapitals},
      {"a checksum of 7 digits", plain.substr(0, plain.size() - 2) + "\n"},
      {"bytes after the end line", plain + "x"},
      {"an empty line after the end line", plain + "\n"},
      {"no line feed after the end line", plain.substr(0, plain.size() - 1)},
      {"a count of more lines than there are", Sealed(plainLine, 2)},
      {"a count of fewer lines than there are",
       Sealed(plainLine + plainLine, 1)},
      {"a count with a leading zero", countWithZero},
      {"1,025 copies", Sealed(tooMany, 1025)},
      {"an empty line among the copies", Sealed(plainLine + "\n", 2)},
      {"a line over 16 KiB", WithField(1, "<" + std::string(20000, 'a') + ">")},
      {"a file of 3 MiB", Sealed(threeMiB, threeMiB.size() / plainLine.size())},
      {"a Message-Id holding a line feed", WithField(1, "<a%0Ab>")},
      {"a Message-Id holding 0x01", WithField(1, "<a%01b>")},
      {"a Message-Id holding NUL", WithField(1, "<a%00b>")},
      {"an empty Message-Id", WithField(1, "")},
      {"a Message-Id of 2,048 bytes", WithField(1, std::string(2048, 'm'))},
      {"a folder id not ending in '\\'", WithField(0, "box\\fj.test")},
      {"a folder id ending in a double-byte character's 0x5C",
       WithField(0, "box\\\x95\x5C")},
      {"a folder id of 260 bytes", WithField(0, std::string(259, 'f') + "\\")},
      {"an empty folder id", WithField(0, "")},
      {"an article mail id without '?'", WithField(16, "box\\fj.other\\12")},
      {"an article mail id of 260 bytes",
       WithField(16, std::string(258, 'g') + "?1")},
      {"an empty article mail id", WithField(16, "")},
      {"no article mail id", Sealed(Line(noArticle), 1)},
      {"nine article mail ids", Sealed(Line(nineArticles), 1)},
      {"minutes waited past 32 bits", WithField(3, "4294967296")},
      {"an index length past 64 bits", WithField(6, "18446744073709551616")},
      {"a hash far past 64 bits", WithField(11, "184467440737095516150")},
      {"a time past 64 bits", WithField(2, "9223372036854775808")},
      {"a time below 64 bits", WithField(7, "-9223372036854775809")},
      {"minus zero", WithField(8, "-0")},
      {"a sign before an unsigned number", WithField(6, "-1")},
      {"a plus sign", WithField(3, "+5")},
      {"a leading zero", WithField(3, "05")},
      {"a leading blank", WithField(3, " 5")},
      {"a trailing blank", WithField(3, "5 ")},
      {"a hex number", WithField(9, "0x5")},
      {"an empty number", WithField(10, "")},
      {"a flag of 2", WithField(4, "2")},
      {"a flag of 10", WithField(15, "10")},
      {"a raw control byte in a text", WithField(0, "box\x01\\")},
      {"a raw DEL in a text", WithField(1, "<a\x7F>")},
      {"a raw NUL in a text", WithField(1, std::string("<a\0>", 4))},
      {"a '%' with no digits", WithField(1, "<100%>")},
      {"an escape in small letters", WithField(1, "<a%0ab>")},
      {"an escape of a byte that needs none", WithField(1, "<%41@b>")},
      {"an escape cut by the field's end", WithField(16, "box\\g\\?1%2")},
  };
}

TEST(LateFileTest, RefusesDamagedFilesWholeAndSetsThemAside) {
  // Real files through a counting wrapper, so the cases see how the system names files and how
  // many bytes are read.
  ReadCounting counting(Platform::Current());
  test::ScopedPlatform usingCounting(&counting);
  for (const DamagedFile& damaged : DamagedFiles()) {
    SCOPED_TRACE(damaged.what);
    ScratchFolder folder;
    folder.Write(kLateFileName, damaged.bytes);
    // An older Corvane.late.bad, which the damaged file must replace.
    folder.Write(kBadLateFileName, "an older damaged file");
    counting.bytesRead = 0;
    // A stale copy, so the case shows that ReadLateFile empties the list.
    std::vector<SavedLateCopy> copies = {PlainCopy("<stale@x>")};

    EXPECT_EQ(LateFileRead::kDamaged, ReadLateFile(folder.HostPath(), &copies));
    EXPECT_TRUE(copies.empty());
    // At most kLateFileReadLimit + 1 bytes read, even of the 3 MiB file.
    EXPECT_LE(counting.bytesRead, kLateFileReadLimit + 1u);
    EXPECT_FALSE(folder.Exists(kLateFileName));
    EXPECT_TRUE(folder.Read(kBadLateFileName) == damaged.bytes);
  }
}

// The whole file cut short anywhere, and any byte of it changed: the
// checksum and the end line leave no such file usable.
TEST(LateFileTest, RefusesEveryCutAndEveryChangedByte) {
  // The second copy holds a double-byte character ending in 0x5C, a '%' to escape, and two article
  // mail ids.
  SavedLateCopy second = PlainCopy("<\x83\x5C%@x>");
  second.articleMailIds.push_back("box\\g\\?3");
  const std::string whole = EncodeLateFile({PlainCopy("<a@b>"), second});
  std::vector<std::string> damaged;
  // Every length short of the whole file, from empty to one byte short.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    damaged.push_back(whole.substr(0, cut));
  }
  for (size_t at = 0; at < whole.size(); ++at) {
    // 0x01 changes a digit's or letter's value, 0x20 the case of a letter, 0x80 moves a byte into
    // or out of the high range.
    for (unsigned char flip : {0x01, 0x20, 0x80}) {
      damaged.push_back(whole);
      damaged.back()[at] = static_cast<char>(damaged.back()[at] ^ flip);
    }
  }
  for (const std::string& bytes : damaged) {
    // A fresh fake per case, so each damaged file is read on its own.
    test::FakePlatform platform;
    test::ScopedPlatform usingFake(&platform);
    // The name ReadLateFile builds from the data folder "data\\" and kLateFileName.
    platform.files["data\\Corvane.late"].content = bytes;
    std::vector<SavedLateCopy> copies;
    ASSERT_EQ(LateFileRead::kDamaged, ReadLateFile("data\\", &copies))
        << ShowBytes(bytes);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(0u, platform.files.count("data\\Corvane.late"));
    EXPECT_EQ(bytes, platform.files["data\\Corvane.late.bad"].content);
  }
}

TEST(LateFileTest, LeavesAFolderNamedLikeTheFileAlone) {
  ScratchFolder folder;
  // A folder under the file's name, with a file inside that must stay.
  fs::create_directories(folder.PathOf(kLateFileName));
  folder.Write(std::string(kLateFileName) + "/inside", "kept");

  std::vector<SavedLateCopy> copies;
  // Opening it for reading fails, the name exists, and QueryFileStatus fails on a folder:
  // kNotAFile, and nothing is set aside.
  EXPECT_EQ(LateFileRead::kNotAFile, ReadLateFile(folder.HostPath(), &copies));
  EXPECT_FALSE(WriteLateFile(folder.HostPath(), {PlainCopy("<a@b>")}));
  // Even with no copies, WriteLateFile does not remove what bears the name.
  EXPECT_FALSE(WriteLateFile(folder.HostPath(), {}));

  EXPECT_EQ("kept", folder.Read(std::string(kLateFileName) + "/inside"));
  EXPECT_FALSE(folder.Exists(kBadLateFileName));
  EXPECT_FALSE(folder.Exists(kLateFileTempName));

  // Check that nothing is even written beside it.
  test::FakePlatform platform;
  test::ScopedPlatform usingFake(&platform);
  // The name is taken in the fake by something other than its files; neither write below may make
  // any write-side call.
  platform.otherNames.insert("data\\Corvane.late");
  EXPECT_FALSE(WriteLateFile("data\\", {PlainCopy("<a@b>")}));
  EXPECT_FALSE(WriteLateFile("data\\", {}));
  EXPECT_TRUE(platform.writeCalls.empty());
}

TEST(LateFileTest, NoCopiesLeaveNoFile) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteLateFile(folder.HostPath(), {PlainCopy("<a@b>")}));
  ASSERT_TRUE(folder.Exists(kLateFileName));

  // No copies remove the file; a second call finds no file and has nothing to remove, and still
  // returns true.
  EXPECT_TRUE(WriteLateFile(folder.HostPath(), {}));
  EXPECT_FALSE(folder.Exists(kLateFileName));
  EXPECT_TRUE(WriteLateFile(folder.HostPath(), {}));
  std::vector<SavedLateCopy> copies;
  EXPECT_EQ(LateFileRead::kAbsent, ReadLateFile(folder.HostPath(), &copies));
}

// Each write-side call of a write fails in turn: as a read-only folder or a
// full disk fails it, the other calls working; or as a crash there, every
// later call failing too. Afterwards a reader finds the old file or the
// new one, whole and flushed; after a plain failure, the old one, and no
// temporary file.
TEST(LateFileTest, AFailureOrCrashAtAnyStepLeavesTheOldFileOrTheNew) {
  const std::vector<SavedLateCopy> oldCopies = {PlainCopy("<old@x>")};
  const std::vector<std::vector<SavedLateCopy>> newCopiesCases = {
      {PlainCopy("<new@x>"), PlainCopy("<newer@x>")}, {}};
  const std::string oldBytes = EncodeLateFile(oldCopies);
  for (const std::vector<SavedLateCopy>& newCopies : newCopiesCases) {
    for (bool hadFile : {true, false}) {
      for (bool crash : {false, true}) {
        // `failing` counts write-side calls from 1; the loop ends with the first run that makes
        // fewer calls than that, where no failure was injected.
        for (int failing = 1;; ++failing) {
          SCOPED_TRACE(std::string(crash ? "crash" : "failure") + " at call " +
                       std::to_string(failing) + (hadFile ? ", old file" : "") +
                       ", " + std::to_string(newCopies.size()) + " copies");
          test::FakePlatform platform;
          test::ScopedPlatform usingFake(&platform);
          // The old file in place before the write.
          if (hadFile) platform.files["data\\Corvane.late"] = {oldBytes, 1};
          platform.failingWriteCall = failing;
          platform.failFromThenOn = crash;

          bool written = WriteLateFile("data\\", newCopies);
          // Every handle opened is closed, whichever step failed.
          EXPECT_EQ(0, platform.openFileCount);
          if (static_cast<int>(platform.writeCalls.size()) < failing) {
            // Nothing failed: the write is whole.
            EXPECT_TRUE(written);
            // A whole write makes at least this many write-side calls: six with copies, two or one
            // to remove or find no file.
            EXPECT_GE(failing, newCopies.empty() ? (hadFile ? 2 : 1) : 6);
            break;
          }
          EXPECT_FALSE(written);
          auto file = platform.files.find("data\\Corvane.late");
          // A plain failure: no temporary file, and the old file as it was, or still none.
          if (!crash) {
            EXPECT_EQ(0u, platform.files.count("data\\Corvane.late.tmp"));
            ASSERT_EQ(hadFile, file != platform.files.end());
            if (hadFile) {
              EXPECT_EQ(oldBytes, file->second.content);
            }
            continue;
          }
          // After a crash, no file is allowed only where there was none before.
          if (file == platform.files.end()) {
            EXPECT_FALSE(hadFile);
            continue;
          }
          std::vector<SavedLateCopy> read;
          // A file left by a crash is whole and flushed: it decodes to the old copies or the new
          // ones, never a mix.
          ASSERT_TRUE(DecodeLateFile(file->second.content, &read));
          EXPECT_TRUE(Describe(read) == Describe(oldCopies) ||
                      Describe(read) == Describe(newCopies));
          EXPECT_TRUE(file->second.flushed);
        }
      }
    }
  }
}

TEST(LateFileTest, AHeldFileStandsAsItWas) {
  ScratchFolder folder;
  const std::vector<SavedLateCopy> oldCopies = {PlainCopy("<old@x>")};
  ASSERT_TRUE(WriteLateFile(folder.HostPath(), oldCopies));
  std::vector<SavedLateCopy> read;
  {
    test::HeldFile held(folder.PathOf(kLateFileName));
    // Where the system gives no hold on a file, the case is skipped.
    if (!held.Holds()) {
      GTEST_SKIP() << "no hold on a file here (a read-only folder stops no "
                      "process of root)";
    }
    // Neither a write nor a removal can replace a held file.
    EXPECT_FALSE(WriteLateFile(folder.HostPath(), {PlainCopy("<new@x>")}));
    EXPECT_FALSE(WriteLateFile(folder.HostPath(), {}));
    // Held files are read where the system lets others read them; they are
    // never taken for damaged.
    LateFileRead result = ReadLateFile(folder.HostPath(), &read);
    // Never kDamaged: a file that cannot be read is not set aside.
    EXPECT_TRUE(result == LateFileRead::kRead ||
                result == LateFileRead::kUnreadable);
  }
  // Once the hold ends, no temporary file or .bad file is left, and the old copies read back.
  EXPECT_FALSE(folder.Exists(kLateFileTempName));
  EXPECT_FALSE(folder.Exists(kBadLateFileName));
  ASSERT_EQ(LateFileRead::kRead, ReadLateFile(folder.HostPath(), &read));
  EXPECT_EQ(Describe(oldCopies), Describe(read));
}

TEST(LateFileTest, ADataFolderWhoseNamesDoNotFitTheHostsBuffersHoldsNoFile) {
  // "Corvane.late.tmp" and "Corvane.late.bad" take 16 bytes of the 259.
  const std::string fits = std::string(242, 'd') + "\\";
  // NamesFit wants the folder's length plus 16 to be at most 259: "fits" has 243 bytes, making
  // 259; "tooLong" has 244, making 260.
  const std::string tooLong = std::string(243, 'd') + "\\";
  const std::vector<SavedLateCopy> copies = {PlainCopy("<a@b>")};
  test::FakePlatform platform;
  test::ScopedPlatform usingFake(&platform);
  std::vector<SavedLateCopy> read;

  EXPECT_TRUE(WriteLateFile(fits, copies));
  EXPECT_EQ(LateFileRead::kRead, ReadLateFile(fits, &read));
  EXPECT_EQ(Describe(copies), Describe(read));

  // Cleared so that only the calls for tooLong are counted.
  platform.writeCalls.clear();
  // A good file under the long name, which ReadLateFile would read if it tried the name; kAbsent
  // shows it does not.
  platform.files[tooLong + kLateFileName].content = EncodeLateFile(copies);
  EXPECT_FALSE(WriteLateFile(tooLong, copies));
  EXPECT_FALSE(WriteLateFile(tooLong, {}));
  EXPECT_EQ(LateFileRead::kAbsent, ReadLateFile(tooLong, &read));
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(platform.writeCalls.empty());
}

}  // namespace
}  // namespace corvane
