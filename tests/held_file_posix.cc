/*
 * Holds a file on POSIX by making its folder read-only (mode 0555), then probing whether a new
 * file can still be made there. If it can, as for root, the mode goes back to 0755 and no hold is
 * reported. Otherwise the folder path is kept in `handle` so that the destructor can restore 0755.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/held_file.h"

namespace corvane {
namespace test {

namespace {

// True when a file can be made in `folder`: its mode then stops nothing.
bool CanMakeFileIn(const std::string& folder) {
  std::string probe = folder + "/held-file-probe";
  int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (descriptor < 0) return false;
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

HeldFile::HeldFile(const std::string& path) : handle(nullptr) {
  size_t slash = path.find_last_of('/');
  // A path without a slash lies in the working directory.
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (::chmod(folder.c_str(), 0555) != 0) return;
  if (CanMakeFileIn(folder)) {
    ::chmod(folder.c_str(), 0755);
    return;
  }
  handle = new std::string(folder);
}

HeldFile::~HeldFile() {
  if (handle == nullptr) return;
  ::chmod(static_cast<std::string*>(handle)->c_str(), 0755);
  delete static_cast<std::string*>(handle);
}

bool HeldFile::Holds() const { return handle != nullptr; }

}  // namespace test
}  // namespace corvane
