// What the session fuzzer tells: a readable transcript of each session when
// one is wanted, and which check failed when one does.

#ifndef CORVANE_FUZZ_SESSION_TRANSCRIPT_H_
#define CORVANE_FUZZ_SESSION_TRANSCRIPT_H_

#include <string>

namespace corvane {
namespace fuzz {

// Set from CORVANE_SESSION_TRANSCRIPT at start; fuzzing runs without.
extern bool transcriptWanted;

// Writes one line of the transcript to stderr.
void WriteTranscriptLine(const std::string& line);

// `text` in quotes, control bytes as \xNN and cut after 120 bytes, so that
// each step of a transcript stays one line.
std::string ShowText(const std::string& text);

// Ends the run as a crash does, naming the check and what broke it.
void Require(bool holds, const char* check, const std::string& detail);

}  // namespace fuzz
}  // namespace corvane

// Builds the line only when a transcript is wanted.
#define CORVANE_SAY(line)                         \
  do {                                            \
    if (::corvane::fuzz::transcriptWanted) {      \
      ::corvane::fuzz::WriteTranscriptLine(line); \
    }                                             \
  } while (0)

#endif  // CORVANE_FUZZ_SESSION_TRANSCRIPT_H_
