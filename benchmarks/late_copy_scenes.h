// Scenes for measuring the plug-in's look for late copies, shared by the
// Google Benchmark program and the plain one that runs under Wine:
// mailboxes whose folders lack the copies of read articles, and a platform
// that counts what the plug-in asks of the system.

#ifndef CORVANE_BENCHMARKS_LATE_COPY_SCENES_H_
#define CORVANE_BENCHMARKS_LATE_COPY_SCENES_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "crosspost/crosspost_reader.h"
#include "tests/fake_host_api.h"
#include "tests/platform_wrapper.h"

namespace corvane {
namespace bench {

// A data folder below the temporary folder, removed by the destructor: the
// news folder of the articles read, and `folders` more news folders, each
// with an index of `records` records shaped like the host's. The host is
// a FakeHost whose current mailbox it is.
class LateCopyScene {
 public:
  // `name` names the data folder, so that scenes of one process differ.
  LateCopyScene(const std::string& name, int folders, int records);
  ~LateCopyScene();

  LateCopyScene(const LateCopyScene&) = delete;
  LateCopyScene& operator=(const LateCopyScene&) = delete;

  // Has `reader` propagate `articles` more read articles, each cross-posted
  // to every folder and found in none, so that each leaves a late copy in
  // every folder. The copies an earlier reader kept in the data folder are
  // removed first: each reader awaits only its own.
  // REQUIRES: a ScopedFakeHostApi on `host` is in force.
  void ReadArticles(CrosspostReader* reader, int articles);

  // Appends records of other messages, at least `bytes` of them, to the
  // index of folder `folder` (0 to folders - 1), as the host files newly
  // fetched articles; returns how many bytes it appended.
  uint64_t AppendToIndex(int folder, uint64_t bytes);

  // Appends as AppendToIndex does, to a file no copy is awaited in: the
  // bytes a plain read of freshly appended records is measured on, in the
  // state a minute finds an index's appended bytes.
  uint64_t AppendToSideFile(uint64_t bytes);
  std::string SideFile() const { return (root / "appended.txt").string(); }

  // Moves the time of folder `folder`'s index on by a minute, its bytes as
  // they were: to a look, an index written anew at the same length, which
  // it must search whole.
  void TouchIndex(int folder);

  // The path of folder `folder`'s index.
  std::string IndexFile(int folder) const { return IndexPath(folder).string(); }

  test::FakeHost host;

 private:
  uint64_t AppendRecords(const std::filesystem::path& path, uint64_t bytes);
  std::string FolderName(int folder) const;
  std::filesystem::path IndexPath(int folder) const;

  std::filesystem::path root;
  int folders;
  int records;
  int articlesRead = 0;
  int recordsAppended = 0;
};

// Counts what the plug-in asks of the platform, and passes it on.
class CountingPlatform : public test::PlatformWrapper {
 public:
  CountingPlatform() : PlatformWrapper(Platform::Current()) {}

  FileHandle OpenFileForReading(const char* path) override {
    ++opens;
    return PlatformWrapper::OpenFileForReading(path);
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    int64_t got = PlatformWrapper::ReadFileAt(file, offset, buffer, size);
    ++reads;
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }
  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    ++statusQueries;
    return PlatformWrapper::QueryFileStatus(path, modified, length);
  }

  void Reset() { opens = reads = statusQueries = bytesRead = 0; }

  uint64_t opens = 0;
  uint64_t reads = 0;
  uint64_t statusQueries = 0;
  uint64_t bytesRead = 0;
};

}  // namespace bench
}  // namespace corvane

#endif  // CORVANE_BENCHMARKS_LATE_COPY_SCENES_H_
