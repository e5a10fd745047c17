// HeldFile: another program's hold on a real file, so that tests can check
// what the plug-in does when it may neither replace nor remove the file.
//
// On Windows the file is opened without sharing, as a program that keeps a
// file to itself opens it; on POSIX, which has no share modes, the folder
// that holds the file is made read-only instead, which stops no process of
// root. Holds() tells whether the hold works here. Released when destroyed.
// For tests only; one thread.

#ifndef CORVANE_TESTS_HELD_FILE_H_
#define CORVANE_TESTS_HELD_FILE_H_

#include <string>

namespace corvane {
namespace test {

class HeldFile {
 public:
  // Holds the existing file `path`.
  explicit HeldFile(const std::string& path);
  ~HeldFile();

  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // True when no other process of this user can now replace or remove the
  // file.
  bool Holds() const;

 private:
  void* handle;  // a HANDLE on Windows; a heap-held folder path elsewhere
};

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_HELD_FILE_H_
