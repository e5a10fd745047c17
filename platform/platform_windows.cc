// The platform as Windows offers it: the real registry, debug output,
// version resources and module lookup.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "platform/platform.h"

namespace corvane {

namespace {

constexpr DWORD kPathBufferSize = 260;

// True when `file`, opened by CreateFileA without
// FILE_FLAG_BACKUP_SEMANTICS, is a file on a disk. Such an open fails for a
// directory, so the file type is all there is left to ask;
// GetFileInformationByHandle would tell a directory too, but costs half a
// millisecond a file under Wine, more than all of a recent copy's lookup.
bool IsRegularFile(HANDLE file) {
  return ::GetFileType(file) == FILE_TYPE_DISK;
}

class WindowsPlatform final : public Platform {
 public:
  void* MainProgram() override { return ::GetModuleHandleA(nullptr); }

  ExportedFunction FindExport(void* program, const char* name) override {
    FARPROC address = ::GetProcAddress(static_cast<HMODULE>(program), name);
    return reinterpret_cast<ExportedFunction>(
        reinterpret_cast<void (*)()>(address));
  }

  int CompareText(const char* a, const char* b) override {
    return ::lstrcmpA(a, b);
  }

  UserKey UserRoot() override { return HKEY_CURRENT_USER; }

  UserKey OpenUserKey(UserKey parent, const char* name) override {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(static_cast<HKEY>(parent), name, 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return nullptr;
    }
    return key;
  }

  bool ReadUserValue(UserKey key, const char* name, void* data,
                     uint32_t* size) override {
    DWORD type = 0;
    DWORD length = *size;
    if (::RegQueryValueExA(static_cast<HKEY>(key), name, nullptr, &type,
                           static_cast<BYTE*>(data),
                           &length) != ERROR_SUCCESS) {
      return false;
    }
    *size = length;
    return true;
  }

  void CloseUserKey(UserKey key) override {
    ::RegCloseKey(static_cast<HKEY>(key));
  }

  FileHandle OpenFileForReading(const char* path) override {
    HANDLE file = ::CreateFileA(
        path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // A pipe, a console or another device may stand where the host keeps a
    // file, and reading one could block for ever or never end.
    if (!IsRegularFile(file)) {
      ::CloseHandle(file);
      return nullptr;
    }
    return file;
  }

  bool GetFileLength(FileHandle file, uint64_t* length) override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(static_cast<HANDLE>(file), &size)) return false;
    *length = static_cast<uint64_t>(size.QuadPart);
    return true;
  }

  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(file), buffer, size, &got, &at)) {
      return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
  }

  void CloseFile(FileHandle file) override {
    ::CloseHandle(static_cast<HANDLE>(file));
  }

  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    struct __stat64 status;
    if (::_stat64(path, &status) != 0 ||
        (status.st_mode & _S_IFMT) != _S_IFREG) {
      return false;
    }
    if (modified != nullptr) *modified = static_cast<int64_t>(status.st_mtime);
    if (length != nullptr) *length = static_cast<uint64_t>(status.st_size);
    return true;
  }

  // Others may read the file meanwhile, but not write or remove it.
  FileHandle OpenFileForWriting(const char* path) override {
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (!IsRegularFile(file)) {
      ::CloseHandle(file);
      return nullptr;
    }
    return file;
  }

  bool WriteToFile(FileHandle file, const void* bytes, uint32_t size) override {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
      DWORD wrote = 0;
      if (!::WriteFile(static_cast<HANDLE>(file), at, size, &wrote, nullptr) ||
          wrote == 0) {
        return false;
      }
      at += wrote;
      size -= wrote;
    }
    return true;
  }

  bool FlushFile(FileHandle file) override {
    return ::FlushFileBuffers(static_cast<HANDLE>(file)) != FALSE;
  }

  bool CloseWrittenFile(FileHandle file) override {
    return ::CloseHandle(static_cast<HANDLE>(file)) != FALSE;
  }

  // MoveFileExA fails for a directory in `to`'s place, and for a file that
  // another program holds without sharing its removal.
  bool PutFileInPlace(const char* from, const char* to) override {
    return ::MoveFileExA(from, to,
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
  }

  // DeleteFileA removes no directory.
  bool RemoveFile(const char* path) override {
    return ::DeleteFileA(path) != FALSE;
  }

  bool PathExists(const char* path) override {
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }

  int64_t CurrentTime() override {
    // Looked up once: the main program stays the same for the process.
    if (!clockLookedUp) {
      clockLookedUp = true;
      standInClock = reinterpret_cast<ClockFunction>(
          FindExport(MainProgram(), kStandInClockName));
    }
    if (standInClock != nullptr) return standInClock();
    // On _stat64's scale: seconds since 1970 UTC. A function of the system
    // rather than msvcrt's _time64, which the msvcrt.dll of Windows XP
    // may lack.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kTicksFrom1601To1970 = 116444736000000000;
    return static_cast<int64_t>((ticks - kTicksFrom1601To1970) /
                                kTicksPerSecond);
  }

  void WriteDebugText(const char* text) override {
    ::OutputDebugStringA(text);
  }

  bool ReadLibraryVersion(void* instance, uint16_t parts[4]) override {
    char path[kPathBufferSize];
    DWORD length = ::GetModuleFileNameA(static_cast<HMODULE>(instance), path,
                                        kPathBufferSize);
    if (length == 0 || length >= kPathBufferSize) return false;
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    // Rounded up to whole DWORDs, as the version functions work in them.
    std::vector<DWORD> block((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!::GetFileVersionInfoA(path, 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::VerQueryValueA(block.data(), "\\",
                          reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
      return false;
    }
    parts[0] = HIWORD(fixed->dwFileVersionMS);
    parts[1] = LOWORD(fixed->dwFileVersionMS);
    parts[2] = HIWORD(fixed->dwFileVersionLS);
    parts[3] = LOWORD(fixed->dwFileVersionLS);
    return true;
  }

  bool IsLeadByte(unsigned char byte) override {
    return ::IsDBCSLeadByte(byte) != FALSE;
  }

 private:
  bool clockLookedUp = false;
  ClockFunction standInClock = nullptr;
};

}  // namespace

Platform& BuildPlatform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace corvane
