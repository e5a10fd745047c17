/*
 * Holds a file on Windows by opening it with share mode 0, so that no other opener may read, write
 * or delete it until the destructor closes the handle.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/held_file.h"

namespace corvane {
namespace test {

HeldFile::HeldFile(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  handle = file == INVALID_HANDLE_VALUE ? nullptr : file;
}

HeldFile::~HeldFile() {
  if (handle != nullptr) ::CloseHandle(static_cast<HANDLE>(handle));
}

bool HeldFile::Holds() const { return handle != nullptr; }

}  // namespace test
}  // namespace corvane
