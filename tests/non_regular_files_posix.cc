/*
 * A FIFO made at the requested path is the pipe; an empty path marks failure, so nothing is
 * unlinked then.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "tests/non_regular_files.h"

namespace corvane {
namespace test {

UnwrittenPipe::UnwrittenPipe(const std::string& pathInFolder)
    : path(pathInFolder), handle(nullptr) {
  if (::mkfifo(path.c_str(), 0600) != 0) path.clear();
}

UnwrittenPipe::~UnwrittenPipe() {
  if (!path.empty()) ::unlink(path.c_str());
}

bool UnwrittenPipe::Made() const { return !path.empty(); }

// The FIFO always takes the requested path, so it is in the folder exactly when it was made.
bool UnwrittenPipe::InFolder() const { return Made(); }

const char* DevicePath() { return "/dev/zero"; }

}  // namespace test
}  // namespace corvane
