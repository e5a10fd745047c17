/*
 * Turns the bytes of a saved header file into the host's text. DetectHeaderEncoding chooses an
 * encoding from a leading byte-order mark or, without one, from where the NUL bytes fall.
 * HeaderFileToUtf8 then drops the mark, or decodes UTF-16 through Utf16ToUtf8 and AppendUtf8.
 * HeaderFileToHostText chains the two and hands the UTF-8 to Utf8ToHostText, leaving kAsIs bytes
 * untouched; no function keeps state.
 */
#include "tools/explain/header_file.h"

#include <cstdint>

#include "tools/explain/system.h"

namespace corvane {
namespace explain {

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr uint32_t kReplacement = 0xFFFD;

// A text shorter than the prefix compares unequal, so an empty file matches no mark.
bool StartsWith(const std::string& bytes, const char* prefix, size_t size) {
  return bytes.compare(0, size, prefix, size) == 0;
}

// Picks one to four bytes by the code's range: U+30A2 is below 0x10000 and becomes E3 82 A2.
void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  auto unitAt = [&](size_t i) {
    uint32_t first = static_cast<unsigned char>(bytes[i]);
    uint32_t second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  std::string utf8;
  size_t i = 0;
  // Read in the chosen byte order, a matching mark always comes out as FEFF and is skipped.
  if (bytes.size() >= 2 && unitAt(0) == 0xFEFF) i = 2;
  for (; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D842 followed by DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7; the extra step of
        // i skips the low unit.
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &utf8);
        i += 2;
        continue;
      }
    }
    // A surrogate that pairs with nothing becomes the replacement character.
    AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit, &utf8);
  }
  // The loop stops with i on a last odd byte, which makes no whole unit.
  if (i < bytes.size()) AppendUtf8(kReplacement, &utf8);
  return utf8;
}

}  // namespace

HeaderEncoding DetectHeaderEncoding(const std::string& bytes) {
  if (StartsWith(bytes, kUtf8Mark, 3)) return HeaderEncoding::kUtf8WithMark;
  if (StartsWith(bytes, "\xFF\xFE", 2)) {
    return HeaderEncoding::kUtf16LittleEndian;
  }
  if (StartsWith(bytes, "\xFE\xFF", 2)) return HeaderEncoding::kUtf16BigEndian;
  size_t evenNuls = 0;
  size_t oddNuls = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // NULs are counted by the parity of their position: "X\0" has one NUL at an odd position and
    // reads as little endian.
    if (bytes[i] == '\0') ++(i % 2 == 0 ? evenNuls : oddNuls);
  }
  if (evenNuls + oddNuls == 0) return HeaderEncoding::kAsIs;
  // A tie, with as many NULs on each side, goes to little endian.
  return evenNuls > oddNuls ? HeaderEncoding::kUtf16BigEndian
                            : HeaderEncoding::kUtf16LittleEndian;
}

std::string HeaderFileToUtf8(const std::string& bytes,
                             HeaderEncoding encoding) {
  switch (encoding) {
    case HeaderEncoding::kAsIs:
      break;
    case HeaderEncoding::kUtf8WithMark:
      return bytes.substr(3);
    case HeaderEncoding::kUtf16LittleEndian:
      return Utf16ToUtf8(bytes, false);
    case HeaderEncoding::kUtf16BigEndian:
      return Utf16ToUtf8(bytes, true);
  }
  return bytes;
}

std::string HeaderFileToHostText(const std::string& bytes) {
  HeaderEncoding encoding = DetectHeaderEncoding(bytes);
  // Bytes with no mark and no NUL are already the host's text and need no conversion.
  if (encoding == HeaderEncoding::kAsIs) return bytes;
  return Utf8ToHostText(HeaderFileToUtf8(bytes, encoding));
}

}  // namespace explain
}  // namespace corvane
