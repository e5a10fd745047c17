/*
 * Wraps a HANDLE opened for writing with read and write sharing, creating the file when it is
 * missing; Append moves to the end and Rewrite to the start before one WriteFile each, and a null
 * handle from a failed open makes both return false.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/host_file_writer.h"

namespace corvane {
namespace test {

HostFileWriter::HostFileWriter(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null, so it is turned into the null
  // that IsOpen and the destructor test.
  handle = file == INVALID_HANDLE_VALUE ? nullptr : file;
}

HostFileWriter::~HostFileWriter() {
  if (handle != nullptr) ::CloseHandle(static_cast<HANDLE>(handle));
}

bool HostFileWriter::IsOpen() const { return handle != nullptr; }

bool HostFileWriter::Append(const std::string& bytes) {
  if (handle == nullptr) return false;
  HANDLE file = static_cast<HANDLE>(handle);
  LARGE_INTEGER end = {};
  if (!::SetFilePointerEx(file, end, nullptr, FILE_END)) return false;
  DWORD written = 0;
  return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                     &written, nullptr) &&
         written == bytes.size();
}

bool HostFileWriter::Rewrite(const std::string& bytes) {
  if (handle == nullptr) return false;
  HANDLE file = static_cast<HANDLE>(handle);
  LARGE_INTEGER start = {};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  DWORD written = 0;
  // SetEndOfFile cuts at the current pointer, which the write has left just after the new bytes;
  // short-circuiting means it runs only once every byte was written.
  return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                     &written, nullptr) &&
         written == bytes.size() && ::SetEndOfFile(file);
}

}  // namespace test
}  // namespace corvane
