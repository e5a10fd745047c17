// The services Corvane takes from the operating system, behind one seam.
//
// The plug-in's logic never calls the operating system itself: it asks the
// current Platform. Each build compiles exactly one implementation
// (platform_windows.cc or platform_posix.cc); tests may put another in place
// with Platform::Replace, as a fake or as a wrapper around the real one.
//
// All calls happen on the host's calling thread, one at a time; nothing here
// takes a lock.

#ifndef CORVANE_PLATFORM_PLATFORM_H_
#define CORVANE_PLATFORM_PLATFORM_H_

#include <cstdint>

#include "platform/calling_convention.h"

namespace corvane {

// An exported function of the main program, as the lookup yields it. The
// caller converts it to the function's real type before calling it.
using ExportedFunction = void(CORVANE_STDCALL*)();

// An open key of the per-user settings store (a registry key on Windows).
using UserKey = void*;

// An open file: opened for reading by OpenFileForReading, or for writing by
// OpenFileForWriting.
using FileHandle = void*;

// The stand-in host's clock: int64_t CORVANE_STDCALL CorvaneClock(), the
// wall-clock time in whole seconds.
constexpr char kStandInClockName[] = "CorvaneClock";
using ClockFunction = int64_t(CORVANE_STDCALL*)();

class Platform {
 public:
  virtual ~Platform() = default;

  // The platform in use. Never null; the build's own unless Replace put
  // another in place. The result is not owned by the caller.
  static Platform& Current();

  // Puts `replacement` in place and returns the one it replaces; null brings
  // back the build's own. The caller keeps ownership and must restore the
  // previous platform before `replacement` is destroyed. For tests.
  static Platform* Replace(Platform* replacement);

  // --- The main program and its exports ---

  // The handle of the process's main program, or null when there is none.
  virtual void* MainProgram() = 0;
  // The function that `program` exports under `name`, or null.
  virtual ExportedFunction FindExport(void* program, const char* name) = 0;
  // Compares two texts the way the platform orders them (lstrcmpA on
  // Windows, unsigned bytes elsewhere): negative, zero or positive.
  virtual int CompareText(const char* a, const char* b) = 0;

  // --- Per-user settings, read only ---

  // The root of the current user's settings (HKEY_CURRENT_USER). Never
  // closed.
  virtual UserKey UserRoot() = 0;
  // Opens the subkey `name` of `parent` for reading; null when it cannot be
  // opened. The caller closes a non-null result with CloseUserKey.
  virtual UserKey OpenUserKey(UserKey parent, const char* name) = 0;
  // Reads the data of value `name` of `key` into `data`, which has room for
  // `*size` bytes, and sets `*size` to the bytes stored. False, with `data`
  // unchanged, when the value is missing or larger than `*size`.
  virtual bool ReadUserValue(UserKey key, const char* name, void* data,
                             uint32_t* size) = 0;
  virtual void CloseUserKey(UserKey key) = 0;

  // --- Files, read only ---

  // Opens `path` for reading, in binary mode, without denying other
  // processes read or write access: the host may be writing the file. Null
  // when it cannot be opened or is no regular file (a directory, a pipe or
  // a device), without waiting for anything. The caller closes a non-null
  // result with CloseFile.
  virtual FileHandle OpenFileForReading(const char* path) = 0;
  // The file's full length in bytes. False when it cannot be told.
  virtual bool GetFileLength(FileHandle file, uint64_t* length) = 0;
  // Reads up to `size` bytes from `offset` into `buffer` and returns how
  // many it read: fewer at the end of the file, and -1 on an error.
  virtual int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                             uint32_t size) = 0;
  virtual void CloseFile(FileHandle file) = 0;
  // The file status query: true when `path` names an existing regular
  // file, with its modification time in whole seconds in `*modified` and
  // its length in bytes in `*length` (either may be null). A directory, a
  // pipe or a device counts as absent: the plug-in asks only about files it
  // reads or takes as markers. One query of the system, whatever is asked.
  virtual bool QueryFileStatus(const char* path, int64_t* modified,
                               uint64_t* length) = 0;

  // --- Files, written whole and put in place ---

  // Opens `path` for writing, in binary mode: a new empty file, or the
  // regular file there cut to nothing. Others may read it meanwhile. Null
  // when it cannot be made or opened, or something that is no regular file
  // bears the name. The caller closes a non-null result with
  // CloseWrittenFile.
  virtual FileHandle OpenFileForWriting(const char* path) = 0;
  // Writes all `size` bytes after those this handle wrote before. False
  // when not all of them were written (a full disk): the file then holds an
  // unknown part of them.
  // REQUIRES: `file` came from OpenFileForWriting.
  virtual bool WriteToFile(FileHandle file, const void* bytes,
                           uint32_t size) = 0;
  // Makes the system store what was written on the disk before it returns,
  // so that the file survives a crash of the system. False on an error.
  virtual bool FlushFile(FileHandle file) = 0;
  // Closes a file opened by OpenFileForWriting, whatever the result. False
  // when the system reports that what was written may not all be stored.
  virtual bool CloseWrittenFile(FileHandle file) = 0;
  // Gives the regular file `from` the name `to` in one step, replacing a
  // regular file named `to`: a reader of `to` finds the old file or the
  // new one, never neither, even after a crash of the system. On Windows
  // the move is on the disk when it returns (write-through). False, with
  // both names as they were, when it cannot be done: `to` is a directory
  // or held by another program, or the folder is read-only.
  // REQUIRES: `from` and `to` are in the same folder.
  virtual bool PutFileInPlace(const char* from, const char* to) = 0;
  // Removes the regular file `path`. False when nothing was removed: there
  // is no such file, it is no regular file, or it cannot be removed.
  virtual bool RemoveFile(const char* path) = 0;
  // True when anything bears the name `path` (a file, a directory, a
  // device), or when the system cannot tell that nothing does: a caller
  // that writes only where nothing stands must not write then.
  virtual bool PathExists(const char* path) = 0;

  // --- Time ---

  // The wall-clock time in whole seconds, on the scale of QueryFileStatus's
  // modification times, so that the two can be compared: a file whose time
  // is older than a moment was not written at that moment or after it. A
  // main program that exports kStandInClockName gives the time instead: the
  // stand-in host's clock, which its scripts move; no real host exports it.
  virtual int64_t CurrentTime() = 0;

  // --- Diagnostics ---

  // Writes `text` to the system's debug output as one write.
  virtual void WriteDebugText(const char* text) = 0;

  // --- The library itself ---

  // Reads the fixed file version of the library loaded as `instance` into
  // `parts` (major, minor, build, revision). False, with `parts` unchanged,
  // when the library carries no version information or it cannot be read.
  virtual bool ReadLibraryVersion(void* instance, uint16_t parts[4]) = 0;

  // --- Text ---

  // True when `byte` starts a double-byte character in the code page that
  // the process took at start-up.
  virtual bool IsLeadByte(unsigned char byte) = 0;
};

}  // namespace corvane

#endif  // CORVANE_PLATFORM_PLATFORM_H_
