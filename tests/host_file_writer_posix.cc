/*
 * Keeps a descriptor, held on the heap behind the header's untyped handle, that the constructor
 * opens, Append and Rewrite write through and the destructor closes; a null handle marks a failed
 * open and makes both writes return false.
 */
#include <fcntl.h>
#include <unistd.h>

#include "tests/host_file_writer.h"

namespace corvane {
namespace test {

HostFileWriter::HostFileWriter(const std::string& path) : handle(nullptr) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor >= 0) handle = new int(descriptor);
}

HostFileWriter::~HostFileWriter() {
  if (handle == nullptr) return;
  ::close(*static_cast<int*>(handle));
  delete static_cast<int*>(handle);
}

bool HostFileWriter::IsOpen() const { return handle != nullptr; }

bool HostFileWriter::Append(const std::string& bytes) {
  if (handle == nullptr) return false;
  int descriptor = *static_cast<int*>(handle);
  if (::lseek(descriptor, 0, SEEK_END) < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop carries on from where it stopped; zero or
    // an error ends it with false.
    ssize_t wrote =
        ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool HostFileWriter::Rewrite(const std::string& bytes) {
  if (handle == nullptr) return false;
  int descriptor = *static_cast<int*>(handle);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::pwrite(descriptor, bytes.data() + done,
                             bytes.size() - done, static_cast<off_t>(done));
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  // pwrite leaves the file offset alone, and cutting at the count written turns, for example, a
  // 10-byte file rewritten with 4 bytes into a 4-byte file.
  return ::ftruncate(descriptor, static_cast<off_t>(done)) == 0;
}

}  // namespace test
}  // namespace corvane
