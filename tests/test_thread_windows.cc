/*
 * Starts a system thread that calls the stored body through a pointer to the member; the
 * destructor waits for it and closes the handle, and a null handle means CreateThread failed.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/test_thread.h"

#include <utility>

namespace corvane {
namespace test {

namespace {

DWORD WINAPI RunBody(LPVOID body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

}  // namespace

TestThread::TestThread(std::function<void()> body) : body(std::move(body)) {
  // The thread runs this->body itself, not a copy, so the object must outlive the body, which the
  // destructor's wait ensures.
  handle = ::CreateThread(nullptr, 0, &RunBody, &this->body, 0, nullptr);
}

TestThread::~TestThread() {
  if (handle == nullptr) return;
  ::WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE);
  ::CloseHandle(static_cast<HANDLE>(handle));
}

bool TestThread::Started() const { return handle != nullptr; }

}  // namespace test
}  // namespace corvane
