// TestThread: runs a function on a thread of its own, for tests in which a
// second party acts at the same time as the plug-in, as the host does when
// it writes a file that a lookup is reading. The plug-in itself starts no
// thread.
//
// Not std::thread: the Windows builds use mingw-w64's win32 thread model,
// whose standard library offers none, so there the system's own threads
// run the function. For tests only.

#ifndef CORVANE_TESTS_TEST_THREAD_H_
#define CORVANE_TESTS_TEST_THREAD_H_

#include <functional>

namespace corvane {
namespace test {

class TestThread {
 public:
  // Starts `body` at once. Started() tells whether that worked.
  explicit TestThread(std::function<void()> body);
  // Waits for the body to return.
  ~TestThread();

  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  bool Started() const;

 private:
  std::function<void()> body;
  void* handle;  // a HANDLE on Windows, a heap-held std::thread elsewhere
};

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_TEST_THREAD_H_
