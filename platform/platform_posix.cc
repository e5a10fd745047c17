// The platform as a POSIX system offers it.
//
// Stand-ins for what POSIX lacks:
// - The per-user settings are a directory tree named by the environment
//   variable CORVANE_USER_REGISTRY: a key is a directory, a value is a file
//   whose bytes are the value's data. Names match without regard to ASCII
//   letter case, as registry names do. Without the variable there are no
//   settings at all, so every read gives its default.
// - Debug output goes to a function `DebugOutputListener(const char*)` that
//   the main program may export, as a debugger listens on Windows. Without a
//   listener the text goes nowhere.
// - The library's version is the exported record `CorvaneFileVersion` of the
//   library loaded as `instance` (the handle the loader passed to the entry
//   point); a library built without it has no version information.
// - The host's ids separate folders with backslashes, so file paths take a
//   backslash as the separator it stands for.
// - Lead bytes are those of the code page the build names in
//   CORVANE_POSIX_CODE_PAGE (932 unless told otherwise), so that this build
//   takes texts apart exactly as the Windows build does on a system with
//   that ANSI code page. A code page not listed in IsLeadByteOf is taken as
//   single-byte.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

#ifndef CORVANE_POSIX_CODE_PAGE
#define CORVANE_POSIX_CODE_PAGE 932
#endif

namespace corvane {

namespace {

// True when `byte` starts a double-byte character in `codePage`, as Windows
// has its double-byte ANSI code pages; never in any other code page.
constexpr bool IsLeadByteOf(int codePage, unsigned char byte) {
  switch (codePage) {
    case 932:  // Japanese (Shift_JIS)
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // Simplified Chinese (GBK)
    case 949:  // Korean (Unified Hangul Code)
    case 950:  // Traditional Chinese (Big5)
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

struct SettingsKey {
  std::string path;
};

using DebugListener = void (*)(const char*);

// Finds `name` in `directory`, the exact spelling first.
bool FindEntry(const std::string& directory, const char* name,
               std::string* path) {
  if (std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0) {
    return false;
  }
  std::string exact = directory + "/" + name;
  struct stat status;
  if (::stat(exact.c_str(), &status) == 0) {
    *path = exact;
    return true;
  }
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(listing)) {
    if (::strcasecmp(entry->d_name, name) == 0) {
      *path = directory + "/" + entry->d_name;
      found = true;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// Opens `path` read-only if it is a regular file; -1 otherwise. A FIFO, a
// device or a directory may stand where the host keeps a file, and reading
// one could block for ever or never end. The status is asked first so that
// a device is not even opened (opening some has effects); since the path
// may change in between, the opened file is asked again. O_NONBLOCK keeps
// that open from waiting for a FIFO's writer; it is cleared again, so reads
// of the regular file behave as usual.
int OpenRegularFile(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return -1;
  int flags = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Opens `path` for writing, made or cut to nothing, if nothing but a
// regular file stands there; -1 otherwise. As for reading, a FIFO or a
// device is not even opened, and the opened file is asked again.
int OpenRegularFileForWriting(const char* path) {
  struct stat status;
  if (::stat(path, &status) == 0 && !S_ISREG(status.st_mode)) return -1;
  int descriptor =
      ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor < 0) return -1;
  int flags = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

bool IsRegularPath(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string ToPosixPath(const char* path) {
  std::string posixPath = path;
  for (char& byte : posixPath) {
    if (byte == '\\') byte = '/';
  }
  return posixPath;
}

class PosixPlatform final : public Platform {
 public:
  void* MainProgram() override { return ::dlopen(nullptr, RTLD_NOW); }

  ExportedFunction FindExport(void* program, const char* name) override {
    void* address = ::dlsym(program, name);
    return reinterpret_cast<ExportedFunction>(address);
  }

  int CompareText(const char* a, const char* b) override {
    return std::strcmp(a, b);
  }

  // The variable is read afresh, so a program may set it up after start.
  UserKey UserRoot() override {
    const char* path = std::getenv("CORVANE_USER_REGISTRY");
    root.path = path != nullptr ? path : "";
    return &root;
  }

  UserKey OpenUserKey(UserKey parent, const char* name) override {
    const std::string& parentPath = static_cast<SettingsKey*>(parent)->path;
    if (parentPath.empty()) return nullptr;
    std::string path;
    struct stat status;
    if (!FindEntry(parentPath, name, &path) ||
        ::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return nullptr;
    }
    return new SettingsKey{path};
  }

  bool ReadUserValue(UserKey key, const char* name, void* data,
                     uint32_t* size) override {
    std::string path;
    if (!FindEntry(static_cast<SettingsKey*>(key)->path, name, &path)) {
      return false;
    }
    int descriptor = OpenRegularFile(path.c_str());
    if (descriptor < 0) return false;
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
      ::close(descriptor);
      return false;
    }
    // One byte more than there is room for tells a value that is too large.
    unsigned char bytes[256];
    size_t room = *size < sizeof bytes - 1 ? *size : sizeof bytes - 1;
    size_t length = std::fread(bytes, 1, room + 1, file);
    bool readWhole = !std::ferror(file);
    std::fclose(file);
    if (!readWhole || length > *size) return false;
    std::memcpy(data, bytes, length);
    *size = static_cast<uint32_t>(length);
    return true;
  }

  void CloseUserKey(UserKey key) override {
    if (key != &root) delete static_cast<SettingsKey*>(key);
  }

  FileHandle OpenFileForReading(const char* path) override {
    int descriptor = OpenRegularFile(ToPosixPath(path).c_str());
    return descriptor < 0 ? nullptr : new int(descriptor);
  }

  bool GetFileLength(FileHandle file, uint64_t* length) override {
    struct stat status;
    if (::fstat(*static_cast<int*>(file), &status) != 0) return false;
    *length = static_cast<uint64_t>(status.st_size);
    return true;
  }

  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    int descriptor = *static_cast<int*>(file);
    uint32_t done = 0;
    while (done < size) {
      ssize_t got = ::pread(descriptor, static_cast<char*>(buffer) + done,
                            size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<uint32_t>(got);
    }
    return done;
  }

  void CloseFile(FileHandle file) override {
    ::close(*static_cast<int*>(file));
    delete static_cast<int*>(file);
  }

  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    struct stat status;
    if (::stat(ToPosixPath(path).c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      return false;
    }
    if (modified != nullptr) *modified = static_cast<int64_t>(status.st_mtime);
    if (length != nullptr) *length = static_cast<uint64_t>(status.st_size);
    return true;
  }

  void WriteDebugText(const char* text) override {
    auto listener = reinterpret_cast<DebugListener>(
        ::dlsym(RTLD_DEFAULT, "DebugOutputListener"));
    if (listener != nullptr) listener(text);
  }

  bool ReadLibraryVersion(void* instance, uint16_t parts[4]) override {
    if (instance == nullptr) return false;
    auto* record =
        static_cast<const uint16_t*>(::dlsym(instance, "CorvaneFileVersion"));
    if (record == nullptr) return false;
    std::memcpy(parts, record, 4 * sizeof(uint16_t));
    return true;
  }

  FileHandle OpenFileForWriting(const char* path) override {
    int descriptor = OpenRegularFileForWriting(ToPosixPath(path).c_str());
    return descriptor < 0 ? nullptr : new int(descriptor);
  }

  bool WriteToFile(FileHandle file, const void* bytes, uint32_t size) override {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
      ssize_t wrote = ::write(*static_cast<int*>(file), at, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      at += wrote;
      size -= static_cast<uint32_t>(wrote);
    }
    return true;
  }

  bool FlushFile(FileHandle file) override {
    return ::fsync(*static_cast<int*>(file)) == 0;
  }

  bool CloseWrittenFile(FileHandle file) override {
    int result = ::close(*static_cast<int*>(file));
    delete static_cast<int*>(file);
    return result == 0;
  }

  // The rename is not flushed: a crash of the system may undo it, leaving
  // the old file whole, and the folder's flush would cost as much as the
  // file's.
  bool PutFileInPlace(const char* from, const char* to) override {
    std::string source = ToPosixPath(from);
    return IsRegularPath(source) &&
           ::rename(source.c_str(), ToPosixPath(to).c_str()) == 0;
  }

  bool RemoveFile(const char* path) override {
    std::string posixPath = ToPosixPath(path);
    return IsRegularPath(posixPath) && ::unlink(posixPath.c_str()) == 0;
  }

  bool PathExists(const char* path) override {
    struct stat status;
    return ::lstat(ToPosixPath(path).c_str(), &status) == 0 ||
           (errno != ENOENT && errno != ENOTDIR);
  }

  int64_t CurrentTime() override {
    auto standInClock = reinterpret_cast<ClockFunction>(
        ::dlsym(RTLD_DEFAULT, kStandInClockName));
    if (standInClock != nullptr) return standInClock();
    return static_cast<int64_t>(::time(nullptr));
  }

  bool IsLeadByte(unsigned char byte) override {
    return IsLeadByteOf(CORVANE_POSIX_CODE_PAGE, byte);
  }

 private:
  SettingsKey root;
};

}  // namespace

Platform& BuildPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace corvane
