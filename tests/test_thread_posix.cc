/*
 * Runs the body on a std::thread held on the heap behind the untyped handle; body is declared
 * before handle, so this->body is already filled when the thread copies it, and the destructor
 * joins the thread and then deletes it.
 */
#include <thread>

#include "tests/test_thread.h"

#include <utility>

namespace corvane {
namespace test {

TestThread::TestThread(std::function<void()> body)
    : body(std::move(body)), handle(new std::thread(this->body)) {}

TestThread::~TestThread() {
  std::thread* thread = static_cast<std::thread*>(handle);
  thread->join();
  delete thread;
}

bool TestThread::Started() const { return true; }

}  // namespace test
}  // namespace corvane
