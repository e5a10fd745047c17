// A header file as a user saves it, read as the host's text. Notepad saves
// "Unicode" as UTF-16 in either byte order, and UTF-8 with or without a
// byte-order mark; the host would hand the plug-in the header in the ANSI
// code page. Without this a UTF-16 file reads as a text with no Xref, and
// a byte-order mark hides the first header line.
//
// Functions only; any thread.

#ifndef CORVANE_TOOLS_EXPLAIN_HEADER_FILE_H_
#define CORVANE_TOOLS_EXPLAIN_HEADER_FILE_H_

#include <string>

namespace corvane {
namespace explain {

enum class HeaderEncoding {
  kAsIs,  // no byte-order mark and no NUL byte: the host's own text
  kUtf8WithMark,
  kUtf16LittleEndian,
  kUtf16BigEndian,
};

// How the saved bytes are encoded. A UTF-16 file without a byte-order mark
// is told by its NUL bytes, which no text of the host holds: a header is
// mostly ASCII, so every other byte is NUL, the first of each pair for big
// endian and the second for little endian.
HeaderEncoding DetectHeaderEncoding(const std::string& bytes);

// The saved bytes in UTF-8, without a byte-order mark, for the three
// encodings that are not kAsIs; `bytes` themselves for kAsIs. A unit of
// UTF-16 that is no character (a lone surrogate, or a last odd byte)
// becomes U+FFFD.
std::string HeaderFileToUtf8(const std::string& bytes, HeaderEncoding encoding);

// The saved bytes as the host would hand them to the plug-in: the
// encodings other than kAsIs go through HeaderFileToUtf8 into the ANSI code
// page (Utf8ToHostText).
std::string HeaderFileToHostText(const std::string& bytes);

}  // namespace explain
}  // namespace corvane

#endif  // CORVANE_TOOLS_EXPLAIN_HEADER_FILE_H_
