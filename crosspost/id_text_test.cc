#include "crosspost/id_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/fake_platform.h"
#include "tests/show_bytes.h"

namespace corvane {
namespace {

using test::ShowBytes;

// The shared fake, whose lead bytes are those of code page 932, with a
// switch that makes it a single-byte code page.
class CodePagePlatform final : public test::FakePlatform {
 public:
  bool hasLeadBytes = true;

  bool IsLeadByte(unsigned char byte) override {
    return hasLeadBytes && FakePlatform::IsLeadByte(byte);
  }
};

// Puts the fake in place, so that the results do not depend on the code
// page of the machine that runs the tests.
class FolderIdTest : public testing::Test {
 protected:
  FolderIdTest() : scoped(&platform) {}

  // Checks that EqualFolderIds says `same` both ways round, and that
  // FoldFolderId makes the two alike exactly then.
  static void ExpectSame(const std::string& a, const std::string& b,
                         bool same) {
    SCOPED_TRACE(ShowBytes(a) + " vs " + ShowBytes(b));
    EXPECT_EQ(same, EqualFolderIds(a.c_str(), b.c_str()));
    EXPECT_EQ(same, EqualFolderIds(b.c_str(), a.c_str()));
    EXPECT_EQ(same, FoldFolderId(a) == FoldFolderId(b));
  }

  CodePagePlatform platform;
  test::ScopedPlatform scoped;
};

// Characters of code page 932.
const std::string kA = "\x83\x41";    // ア
const std::string kDi = "\x83\x61";   // ヂ
const std::string kSo = "\x83\x5C";   // ソ
const std::string kHyo = "\x95\x5C";  // 表
const std::string kYa = "\x83\x83";   // ャ, whose second byte is a lead byte
const std::string kHalfA = "\xB1";    // ｱ, half-width: one byte
const std::string kLead = "\x83";     // a lead byte alone

TEST_F(FolderIdTest, FoldsLettersOnlyInSingleByteCharacters) {
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"", "", true},
      {"MB\\News\\", "mb\\NEWS\\", true},
      {"MB\\", "MB\\X", false},
      // Only A-Z fold: '@' and '`', '[' and '{' stay apart.
      {"@[", "`{", false},
      // ア and ヂ are two characters.
      {"MB\\" + kA + "\\", "MB\\" + kDi + "\\", false},
      {"MB\\" + kA + "\\", "mb\\" + kA + "\\", true},
      // The 0x5C of ソ and 表 is no separator, and the letter after it is a
      // character of its own.
      {"MB\\" + kSo + "\\", "mb\\" + kSo + "\\", true},
      {kHyo + "A\\", kHyo + "a\\", true},
      // A second byte that is also a lead byte starts nothing.
      {kYa + "A", kYa + "a", true},
      // Mixed texts.
      {"Ab" + kA + kSo + "Cd\\", "aB" + kA + kSo + "cD\\", true},
      {"Ab" + kA + kSo + "Cd\\", "aB" + kDi + kSo + "cD\\", false},
      {kA + "A", kA + "a", true},
      {kHalfA + "A", kHalfA + "a", true},
      // A lead byte that ends the text is a character of its own.
      {"MB\\" + kLead, "mb\\" + kLead, true},
      {"MB\\" + kLead, "MB\\" + kA, false},
      {"MB\\" + kLead, "MB\\", false},
      {kLead, "\x84", false},
  };
  for (const auto& c : cases) ExpectSame(c.a, c.b, c.same);
}

TEST_F(FolderIdTest, FoldKeepsSecondBytes) {
  const struct {
    std::string path;
    std::string folded;
  } cases[] = {
      {"MB\\News\\", "mb\\news\\"},
      {"MB\\" + kA + kSo + "AB\\", "mb\\" + kA + kSo + "ab\\"},
      {kYa + "AA", kYa + "aa"},
      {"X" + kLead, "x" + kLead},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShowBytes(c.folded), ShowBytes(FoldFolderId(c.path)))
        << ShowBytes(c.path);
  }
}

TEST_F(FolderIdTest, FoldAgreesWithEqualityOnEveryShortText) {
  // Every text of up to three bytes from letters, lead bytes, second bytes
  // and the separator, against every other.
  const std::string alphabet = "Aa\\\x83\x95\xB1";
  std::vector<std::string> texts = {""};
  for (size_t from = 0; texts.back().size() < 3;) {
    size_t to = texts.size();
    for (size_t i = from; i < to; ++i) {
      for (char byte : alphabet) texts.push_back(texts[i] + byte);
    }
    from = to;
  }
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      bool same = EqualFolderIds(a.c_str(), b.c_str());
      ASSERT_EQ(same, EqualFolderIds(b.c_str(), a.c_str()))
          << ShowBytes(a) << " vs " << ShowBytes(b);
      ASSERT_EQ(same, FoldFolderId(a) == FoldFolderId(b))
          << ShowBytes(a) << " vs " << ShowBytes(b);
    }
  }
}

TEST_F(FolderIdTest, SingleByteCodePageFoldsEveryLetter) {
  // On code page 1252, 0x83 is a character (ƒ) and the A after it a letter.
  platform.hasLeadBytes = false;
  ExpectSame("MB\\" + kA + "\\", "MB\\" + kDi + "\\", true);
  ExpectSame(kSo + "A", kSo + "a", true);
}

TEST(FolderIdPlatformTest, TakesLeadBytesFromTheBuildsPlatform) {
  // Whatever the code page of the machine (or of the build, on POSIX), a
  // letter after a byte folds exactly when that byte is no lead byte.
  Platform& platform = Platform::Current();
  for (int byte = 1; byte < 256; ++byte) {
    const std::string a = std::string(1, static_cast<char>(byte)) + "A";
    const std::string b = std::string(1, static_cast<char>(byte)) + "a";
    bool lead = platform.IsLeadByte(static_cast<unsigned char>(byte));
    EXPECT_EQ(!lead, EqualFolderIds(a.c_str(), b.c_str())) << ShowBytes(a);
    EXPECT_EQ(!lead, FoldFolderId(a) == FoldFolderId(b)) << ShowBytes(a);
  }
}

}  // namespace
}  // namespace corvane
