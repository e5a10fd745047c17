#include "tools/explain/header_file.h"

#include <string>

#include "gtest/gtest.h"

namespace corvane {
namespace explain {
namespace {

// "Xref: a\r\n" followed by ア (U+30A2) and 𠮷 (U+20BB7, a surrogate pair)
// in each encoding Notepad saves.
const std::string kUtf8 = "Xref: a\r\n\xE3\x82\xA2\xF0\xA0\xAE\xB7";
const std::string kLittle =
    std::string("X\0r\0e\0f\0:\0 \0a\0\r\0\n\0\xA2\x30\x42\xD8\xB7\xDF", 24);
const std::string kBig =
    std::string("\0X\0r\0e\0f\0:\0 \0a\0\r\0\n\x30\xA2\xD8\x42\xDF\xB7", 24);

TEST(HeaderFileTest, ReadsEachEncodingNotepadSaves) {
  const struct {
    const char* name;
    std::string bytes;
    HeaderEncoding encoding;
    std::string utf8;
  } cases[] = {
      {"ASCII", "Xref: a\r\n", HeaderEncoding::kAsIs, "Xref: a\r\n"},
      {"code page 932", "Subject: \x83\x41\r\n", HeaderEncoding::kAsIs,
       "Subject: \x83\x41\r\n"},
      {"UTF-8 without a mark", kUtf8, HeaderEncoding::kAsIs, kUtf8},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + kUtf8,
       HeaderEncoding::kUtf8WithMark, kUtf8},
      {"UTF-16 LE with a mark", "\xFF\xFE" + kLittle,
       HeaderEncoding::kUtf16LittleEndian, kUtf8},
      {"UTF-16 LE", kLittle, HeaderEncoding::kUtf16LittleEndian, kUtf8},
      {"UTF-16 BE with a mark", "\xFE\xFF" + kBig,
       HeaderEncoding::kUtf16BigEndian, kUtf8},
      {"UTF-16 BE", kBig, HeaderEncoding::kUtf16BigEndian, kUtf8},
      // What is no character becomes U+FFFD: a lone high surrogate, a lone
      // low one, and a last odd byte.
      {"broken UTF-16 LE",
       std::string("\xFF\xFE"
                   "a\0\x00\xD8"
                   "b\0\x00\xDC"
                   "c",
                   11),
       HeaderEncoding::kUtf16LittleEndian,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"empty", "", HeaderEncoding::kAsIs, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectHeaderEncoding(c.bytes), c.encoding);
    EXPECT_EQ(HeaderFileToUtf8(c.bytes, c.encoding), c.utf8);
  }
}

// The host's text of an ASCII header is the same whatever the file's
// encoding: nothing of a byte-order mark or of UTF-16 is left.
TEST(HeaderFileTest, AsciiHeaderComesOutAsTheHostHoldsIt) {
  const std::string header = "Message-ID: <a@b>\r\nXref: news fj.a:1\r\n\r\n";
  std::string little;
  std::string big;
  for (char c : header) {
    little += std::string(1, c) + '\0';
    big += std::string(1, '\0') + c;
  }
  for (const std::string& saved :
       {header, "\xEF\xBB\xBF" + header, "\xFF\xFE" + little, little,
        "\xFE\xFF" + big, big}) {
    EXPECT_EQ(HeaderFileToHostText(saved), header);
  }
}

}  // namespace
}  // namespace explain
}  // namespace corvane
