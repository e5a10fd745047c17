/*
 * Makes the server end of a named pipe in the pipe namespace, ignoring the requested path, writes
 * nothing to it, and closes it on destruction; a null handle means creation failed.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "tests/non_regular_files.h"

namespace corvane {
namespace test {

UnwrittenPipe::UnwrittenPipe(const std::string&) : handle(nullptr) {
  // Unique within the machine: the process id and a count.
  static int made = 0;
  // The count makes names differ within a process: the first pipe ends in -1, the second in -2,
  // after the process id.
  std::string name = "\\\\.\\pipe\\corvane-test-" +
                     std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(++made);
  HANDLE server = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0,
                                     nullptr);
  if (server == INVALID_HANDLE_VALUE) return;
  handle = server;
  path = name;
}

UnwrittenPipe::~UnwrittenPipe() {
  if (handle != nullptr) ::CloseHandle(static_cast<HANDLE>(handle));
}

bool UnwrittenPipe::Made() const { return handle != nullptr; }

bool UnwrittenPipe::InFolder() const { return false; }

const char* DevicePath() { return "NUL"; }

}  // namespace test
}  // namespace corvane
