// MemoryPlatform: the session fuzzer's whole operating system, in memory.
//
// It holds the host's data folder as a map of paths to files and
// directories, the host's one setting (AlwaysRead), and the host program's
// exports. Paths compare with the ASCII letters folded, as the host's file
// system does, so a folder id that differs only in case names the same
// files. An open file is the node itself: a rewrite in place shows through
// an open handle, while a removal leaves the reader with the node it opened.
//
// The fuzzer owns it and puts it in place for one input at a time; it must
// outlive its use as Platform::Current(). Single-threaded.

#ifndef CORVANE_FUZZ_SESSION_MEMORY_PLATFORM_H_
#define CORVANE_FUZZ_SESSION_MEMORY_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace corvane {
namespace fuzz {

class MemoryPlatform : public Platform {
 public:
  struct Node {
    bool directory = false;
    std::string content;
    int64_t modified = 0;
  };

  // --- Setting the world up (between host calls) ---

  // Creates or replaces the regular file at `path`.
  void WriteFile(const std::string& path, std::string content,
                 int64_t modified);
  // Puts an empty directory where `path` was.
  void MakeDirectory(const std::string& path);
  void Remove(const std::string& path);
  // The regular file at `path`, or null (also for a directory).
  Node* FindFile(const std::string& path);

  // The host's AlwaysRead value as stored bytes; nullopt for no value, and
  // `settingsKeyExists` false for no settings key at all.
  std::optional<std::string> alwaysRead;
  bool settingsKeyExists = true;

  // The host program's exports by name; not owned.
  const std::map<std::string, ExportedFunction>* exports = nullptr;

  // Called before every read of a file, with the file's folded path: where
  // the fuzzer rewrites an index in the middle of a lookup.
  std::function<void(const std::string& foldedPath)> beforeRead;

  // Asked before every open for reading, with the file's folded path; true
  // makes the open fail, as for a file the host holds locked. Null: every
  // open works.
  std::function<bool(const std::string& foldedPath)> openFails;
  // Told of every read of a file after beforeRead, with its folded path and
  // the bytes it would return; answers the count it returns instead: fewer
  // for a short read, -1 for a failed one. Null: every read works.
  std::function<int64_t(const std::string& foldedPath, int64_t count)>
      readResult;

  // Asked before every write-side call (opening for writing, writing,
  // flushing, closing a written file, replacing, removing); true makes that
  // call fail, as a full disk or a read-only data folder would, changing
  // nothing. Null: every call works.
  std::function<bool()> writeFails;

  // --- What the plug-in did ---
  int openFiles = 0;
  int openKeys = 0;
  uint32_t largestRead = 0;
  // Told of every debug write as it happens.
  std::function<void(const char* text)> onDebugWrite;

  static std::string Fold(const std::string& path);

  // --- Platform ---
  void* MainProgram() override { return &exports; }
  ExportedFunction FindExport(void* program, const char* name) override;
  int CompareText(const char* a, const char* b) override;
  UserKey UserRoot() override;
  UserKey OpenUserKey(UserKey parent, const char* name) override;
  bool ReadUserValue(UserKey key, const char* name, void* data,
                     uint32_t* size) override;
  void CloseUserKey(UserKey key) override;
  FileHandle OpenFileForReading(const char* path) override;
  bool GetFileLength(FileHandle file, uint64_t* length) override;
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override;
  void CloseFile(FileHandle file) override;
  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override;
  // Written files take the clock's time. A file opened for writing is cut
  // in place, as an open reader sees on both systems.
  FileHandle OpenFileForWriting(const char* path) override;
  bool WriteToFile(FileHandle file, const void* bytes, uint32_t size) override;
  bool FlushFile(FileHandle file) override;
  bool CloseWrittenFile(FileHandle file) override;
  bool PutFileInPlace(const char* from, const char* to) override;
  bool RemoveFile(const char* path) override;
  bool PathExists(const char* path) override;
  // The clock, moved by the fuzzer.
  int64_t now = 0;
  int64_t CurrentTime() override { return now; }
  void WriteDebugText(const char* text) override;
  bool ReadLibraryVersion(void*, uint16_t*) override { return false; }
  bool IsLeadByte(unsigned char byte) override;

 private:
  struct OpenFile {
    std::string foldedPath;
    std::shared_ptr<Node> node;
  };
  struct Key {
    std::string path;
  };

  bool WriteFails() { return writeFails && writeFails(); }

  std::map<std::string, std::shared_ptr<Node>> nodes;  // by folded path
  Key root{""};
};

}  // namespace fuzz
}  // namespace corvane

#endif  // CORVANE_FUZZ_SESSION_MEMORY_PLATFORM_H_
