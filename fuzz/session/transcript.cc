/*
 * Renders text for transcript lines, writes those lines to stderr, and aborts the run when a check
 * fails; transcriptWanted stays false until the fuzzer's start sets it.
 */
#include "fuzz/session/transcript.h"

#include <cstdio>
#include <cstdlib>

namespace corvane {
namespace fuzz {

bool transcriptWanted = false;

void WriteTranscriptLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string ShowText(const std::string& text) {
  const size_t kShownBytes = 120;
  std::string shown;
  for (size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    // Control bytes and DEL become \xNN, so a CR LF shows as \x0D\x0A and the step stays on one
    // line.
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += text[i];
    }
  }
  // A 3006-byte id shows its first 120 bytes, then "...(3006 bytes)".
  if (text.size() > kShownBytes) {
    shown += "...(" + std::to_string(text.size()) + " bytes)";
  }
  return "\"" + shown + "\"";
}

void Require(bool holds, const char* check, const std::string& detail) {
  if (holds) return;
  std::fprintf(stderr, "session check failed: %s: %s\n", check, detail.c_str());
  std::abort();
}

}  // namespace fuzz
}  // namespace corvane
