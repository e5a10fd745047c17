// Things that stand where a file is looked for but are no regular file: a
// pipe that nobody writes, and a device. A reader that opened either as a
// file could wait for ever or read without end, so the tests put them where
// the host keeps its files and check that the plug-in passes them by.
//
// A pipe is a FIFO in a directory on POSIX and a named pipe on Windows,
// where pipes live in a namespace of their own and cannot take a file's
// place in a folder. For tests only; one thread.

#ifndef CORVANE_TESTS_NON_REGULAR_FILES_H_
#define CORVANE_TESTS_NON_REGULAR_FILES_H_

#include <string>

namespace corvane {
namespace test {

class UnwrittenPipe {
 public:
  // Makes the pipe: as `pathInFolder` where the platform can, else under a
  // name of its own. Made() tells whether that worked.
  explicit UnwrittenPipe(const std::string& pathInFolder);
  // Removes the pipe.
  ~UnwrittenPipe();

  UnwrittenPipe(const UnwrittenPipe&) = delete;
  UnwrittenPipe& operator=(const UnwrittenPipe&) = delete;

  bool Made() const;
  // The pipe's path as a file path, for opening it.
  const std::string& Path() const { return path; }
  // True when the pipe took the place of `pathInFolder`.
  bool InFolder() const;

 private:
  std::string path;
  void* handle;  // the server end on Windows; unused elsewhere
};

// A device's path: /dev/zero, which reads zero bytes without end, or NUL on
// Windows.
const char* DevicePath();

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_NON_REGULAR_FILES_H_
