// SessionProgram: the session fuzzer's input, read from the front one byte
// at a time. Past its end every byte reads as 0, so that any input is a
// whole program. Does not own the bytes.

#ifndef CORVANE_FUZZ_SESSION_SESSION_PROGRAM_H_
#define CORVANE_FUZZ_SESSION_SESSION_PROGRAM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {
namespace fuzz {

class SessionProgram {
 public:
  SessionProgram(const uint8_t* data, size_t size) : data(data), size(size) {}

  bool AtEnd() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // One of `count` choices.
  size_t Pick(size_t count) { return Byte() % count; }
  // Up to `longest` raw bytes, their count first.
  std::string Text(size_t longest) {
    size_t length = std::min(Pick(longest + 1), size - std::min(at, size));
    std::string text(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return text;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

}  // namespace fuzz
}  // namespace corvane

#endif  // CORVANE_FUZZ_SESSION_SESSION_PROGRAM_H_
