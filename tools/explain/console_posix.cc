/*
 * Outside Windows, output goes to stdout or stderr as the bytes it is, whatever the encoding, and
 * nothing is converted.
 */
#include <cstdio>

#include "tools/explain/console.h"

namespace corvane {
namespace explain {

void WriteText(OutputStream stream, const std::string& text, TextEncoding) {
  std::FILE* file = stream == OutputStream::kOut ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::string AnsiToUtf8(const std::string& text) { return text; }

}  // namespace explain
}  // namespace corvane
