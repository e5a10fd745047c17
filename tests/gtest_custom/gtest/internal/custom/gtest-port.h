// GoogleTest's hook for a platform's own settings, found ahead of its empty
// default in the Windows builds.
//
// Those builds use mingw-w64's win32 thread model, so that the plug-in links
// no thread library, and that model has no std::mutex or
// std::condition_variable. GoogleTest needs them only for Notification, a
// helper of its own threading tests that Corvane's tests never use; this
// one waits by polling instead. Everything else keeps GoogleTest's defaults,
// which on Windows lock with the system's own primitives.

#ifndef CORVANE_TESTS_GTEST_CUSTOM_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define CORVANE_TESTS_GTEST_CUSTOM_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <atomic>

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified.store(true, std::memory_order_release); }

  void WaitForNotification() {
    while (!notified.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified{false};
};

}  // namespace internal
}  // namespace testing

#endif  // __MINGW32__ && !_GLIBCXX_HAS_GTHREADS

#endif  // CORVANE_TESTS_GTEST_CUSTOM_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
