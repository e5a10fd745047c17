// What keeping the late copies across a restart costs, with 1,024 copies
// (the most there can be), each with a folder id, a Message-Id and one or
// two read articles as the host names them, and a whole index state.
//
// - WriteLateFile: the file encoded, written whole to the temporary file,
//   flushed to the disk, and put in place, on the real platform; under 5 ms.
//   WriteLateFileUnflushed: the same with the flush left out, to tell the
//   plug-in's part from the disk's.
// - ReadLateFile: the file read and decoded, as at the first callback after
//   a start; under 5 ms.
// - EncodeLateFile, DecodeLateFile: the same without the file, to tell the
//   work from the system's part of it.
//
// The file is written into a folder of its own below the temporary folder,
// removed at exit. The flush makes the write cost what the disk asks.
//
//   build/native/bin/late_file_benchmark

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "crosspost/late_file.h"
#include "tests/fake_platform.h"
#include "tests/platform_wrapper.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A data folder below the temporary folder, removed at exit.
class DataFolder {
 public:
  DataFolder()
      : root(fs::temp_directory_path() /
             ("corvane-late-file-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(root);
  }
  ~DataFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // As the host names it: ending in a separator.
  std::string HostPath() const { return (root / "").make_preferred().string(); }

 private:
  fs::path root;
};

DataFolder& Folder() {
  static DataFolder folder;
  return folder;
}

std::vector<SavedLateCopy> MostCopies() {
  std::vector<SavedLateCopy> copies(kLateFileMostCopies);
  for (size_t i = 0; i < copies.size(); ++i) {
    SavedLateCopy& copy = copies[i];
    std::string n = std::to_string(i);
    copy.folderId = "News\\fj.comp.lang." + std::to_string(i % 64) + "\\";
    copy.messageId = "<20261213.0930" + n + ".4711@news.example.ne.jp>";
    copy.articleMailIds.push_back("News\\fj.comp.lang.c\\?" + n);
    if (i % 2 == 0) copy.articleMailIds.push_back("News\\fj.sci.math\\?" + n);
    copy.rememberedAt = 1765591200 + static_cast<int64_t>(i);
    copy.minutesWaited = static_cast<uint32_t>(i % 1440);
    copy.index.valid = true;
    copy.index.holdsRecords = true;
    copy.index.length = 25000000 + i * 250;
    copy.index.modified = 1765590000;
    copy.index.takenAt = 1765591100;
    copy.index.resumeAt = copy.index.length - 250;
    copy.index.checkBegin = copy.index.length - 251;
    copy.index.checkHash = 14695981039346656037ull - i;
    copy.index.headerLength = 3;
    copy.index.headerHash = 12638153115695167455ull;
    copy.index.minutesSinceWholeSearch = static_cast<uint32_t>(i % 60);
  }
  return copies;
}

void BM_WriteLateFile(benchmark::State& state) {
  const std::vector<SavedLateCopy> copies = MostCopies();
  const std::string folder = Folder().HostPath();
  for (auto _ : state) {
    if (!WriteLateFile(folder, copies)) {
      state.SkipWithError("the file could not be written");
      break;
    }
  }
  state.counters["file_bytes"] =
      static_cast<double>(EncodeLateFile(copies).size());
}
BENCHMARK(BM_WriteLateFile)->Unit(benchmark::kMillisecond);

// The real platform, with FlushFile doing nothing.
class Unflushed : public test::PlatformWrapper {
 public:
  Unflushed() : PlatformWrapper(Platform::Current()) {}
  bool FlushFile(FileHandle) override { return true; }
};

void BM_WriteLateFileUnflushed(benchmark::State& state) {
  Unflushed unflushed;
  test::ScopedPlatform usingUnflushed(&unflushed);
  BM_WriteLateFile(state);
}
BENCHMARK(BM_WriteLateFileUnflushed)->Unit(benchmark::kMillisecond);

void BM_ReadLateFile(benchmark::State& state) {
  const std::string folder = Folder().HostPath();
  if (!WriteLateFile(folder, MostCopies())) {
    state.SkipWithError("the file could not be written");
    return;
  }
  std::vector<SavedLateCopy> copies;
  for (auto _ : state) {
    if (ReadLateFile(folder, &copies) != LateFileRead::kRead ||
        copies.size() != kLateFileMostCopies) {
      state.SkipWithError("the file was not read whole");
      break;
    }
  }
}
BENCHMARK(BM_ReadLateFile)->Unit(benchmark::kMillisecond);

void BM_EncodeLateFile(benchmark::State& state) {
  const std::vector<SavedLateCopy> copies = MostCopies();
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeLateFile(copies));
  }
}
BENCHMARK(BM_EncodeLateFile)->Unit(benchmark::kMillisecond);

void BM_DecodeLateFile(benchmark::State& state) {
  const std::string bytes = EncodeLateFile(MostCopies());
  std::vector<SavedLateCopy> copies;
  for (auto _ : state) {
    if (!DecodeLateFile(bytes, &copies)) {
      state.SkipWithError("the file was not decoded");
      break;
    }
  }
}
BENCHMARK(BM_DecodeLateFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
