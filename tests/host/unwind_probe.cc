// A library built the way the plug-in library is, which throws an exception
// through a few frames and catches it again when asked: the plug-in itself
// throws only when memory runs out, which a test cannot bring about in it.

#include <stdexcept>

namespace {

int unwound = 0;

// Counts the frames whose destructors ran as the exception passed.
struct Unwound {
  ~Unwound() { ++unwound; }
};

void ThrowFrom(int depth) {
  Unwound frame;
  if (depth == 0) throw std::runtime_error("probe");
  ThrowFrom(depth - 1);
}

}  // namespace

// Throws from `depth` frames below and catches the exception. Answers the
// number of frames unwound on the way (depth + 1), or -1 if nothing caught
// it.
extern "C" __declspec(dllexport) int ThrowThroughFrames(int depth) {
  unwound = 0;
  try {
    ThrowFrom(depth);
  } catch (const std::runtime_error&) {
    return unwound;
  }
  return -1;
}
