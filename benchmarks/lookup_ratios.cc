// The folder index lookup's speed targets, as ratios measured in one run,
// and where an opened article's fixed cost goes. A plain program, without
// Google Benchmark, so that the Windows builds make it too and it runs under
// Wine by hand; no test runs it.
//
// 1. On index files of 10^5 and 10^6 records of about 250 bytes, written
//    into the temporary folder and removed at exit, the median time of:
//    one whole-file read and a memchr pass over it; a lookup of an id that
//    no record holds; a lookup of a copy among the last 100 records. The
//    targets: no copy within 2x of the whole-file read; a recent copy at
//    least 50x faster than the whole-file read at 10^6 records.
// 2. One article opened, read and propagated through OnOpenMail against
//    the real platform, with every platform call counted and timed: once
//    with nothing to look up (its Xref names only its own group) and once
//    with a copy 50th from the end of a 10^5-record index in one other
//    group. The host's side is the in-memory fake, and costs next to
//    nothing.
//
//   build/native/bin/lookup_ratios
//   tools/wine-session cmake/wine-run build/windows-x64/bin/lookup_ratios.exe

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "benchmarks/index_files.h"
#include "benchmarks/stopwatch.h"
#include "crosspost/crosspost_reader.h"
#include "crosspost/folder_index.h"
#include "host/host_api.h"
#include "platform/platform.h"
#include "tests/fake_host_api.h"
#include "tests/fake_platform.h"
#include "tests/platform_wrapper.h"

namespace corvane {
namespace {

// A folder in the temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  const std::filesystem::path path;
};

void RequireFound(bool found, bool expected) {
  if (found != expected) {
    std::fprintf(stderr, "a lookup gave the wrong answer\n");
    std::exit(1);
  }
}

// Part 1: the three timings on one index, interleaved so that drift in the
// machine's speed touches all three alike.
void CompareLookups(const std::filesystem::path& folder, int records,
                    int runs) {
  std::string path =
      (folder / ("Folder-" + std::to_string(records) + ".idx")).string();
  uint64_t size = bench::WriteIndexFile(path, records);
  std::string recent = bench::MessageIdOf(records - 50);
  const char kAbsent[] = "<0.deadbeef@news99.host.example>";
  std::string key;
  std::vector<char> buffer;
  bench::ReadWholeAndScan(path.c_str(), &buffer);  // into the system's cache

  std::vector<double> whole, noCopy, recentCopy;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point start = Clock::now();
    bench::ReadWholeAndScan(path.c_str(), &buffer);
    whole.push_back(MicrosSince(start));

    start = Clock::now();
    RequireFound(FindKeyByMessageId(path.c_str(), kAbsent, &key), false);
    noCopy.push_back(MicrosSince(start));

    start = Clock::now();
    RequireFound(FindKeyByMessageId(path.c_str(), recent.c_str(), &key), true);
    recentCopy.push_back(MicrosSince(start));
  }
  std::remove(path.c_str());

  double wholeMedian = Median(whole);
  double noCopyMedian = Median(noCopy);
  double recentMedian = Median(recentCopy);
  std::printf("%d records (%.1f MB), median of %d runs:\n", records,
              static_cast<double>(size) / 1e6, runs);
  std::printf("  whole-file read + memchr      %10.0f us\n", wholeMedian);
  std::printf("  lookup, no copy               %10.0f us  %5.2fx the "
              "whole-file read (target: at most 2x)\n",
              noCopyMedian, noCopyMedian / wholeMedian);
  std::printf("  lookup, copy 50th from end    %10.0f us  whole-file read "
              "/ this: %.0fx (target at 10^6 records: at least 50x)\n",
              recentMedian, wholeMedian / recentMedian);
}

// Counts and times every call of the platform that it wraps, by name.
class TimingPlatform : public test::PlatformWrapper {
 public:
  struct Tally {
    int calls = 0;
    double micros = 0;
  };

  explicit TimingPlatform(Platform& target) : PlatformWrapper(target) {}

  std::map<std::string, Tally> tallies;

  UserKey OpenUserKey(UserKey parent, const char* name) override {
    return Timed("OpenUserKey", [&] {
      return PlatformWrapper::OpenUserKey(parent, name);
    });
  }
  bool ReadUserValue(UserKey key, const char* name, void* data,
                     uint32_t* size) override {
    return Timed("ReadUserValue", [&] {
      return PlatformWrapper::ReadUserValue(key, name, data, size);
    });
  }
  void CloseUserKey(UserKey key) override {
    Timed("CloseUserKey", [&] {
      PlatformWrapper::CloseUserKey(key);
      return 0;
    });
  }
  FileHandle OpenFileForReading(const char* path) override {
    return Timed("OpenFileForReading", [&] {
      return PlatformWrapper::OpenFileForReading(path);
    });
  }
  bool GetFileLength(FileHandle file, uint64_t* length) override {
    return Timed("GetFileLength", [&] {
      return PlatformWrapper::GetFileLength(file, length);
    });
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    return Timed("ReadFileAt", [&] {
      return PlatformWrapper::ReadFileAt(file, offset, buffer, size);
    });
  }
  void CloseFile(FileHandle file) override {
    Timed("CloseFile", [&] {
      PlatformWrapper::CloseFile(file);
      return 0;
    });
  }
  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    return Timed("QueryFileStatus", [&] {
      return PlatformWrapper::QueryFileStatus(path, modified, length);
    });
  }
  void WriteDebugText(const char* text) override {
    Timed("WriteDebugText", [&] {
      PlatformWrapper::WriteDebugText(text);
      return 0;
    });
  }

 private:
  template <typename Call>
  auto Timed(const char* name, Call call) -> decltype(call()) {
    Clock::time_point start = Clock::now();
    auto result = call();
    Tally& tally = tallies[name];
    ++tally.calls;
    tally.micros += MicrosSince(start);
    return result;
  }
};

// Part 2: a mailbox with the article's own news folder and one more, whose
// index holds the copy 50th from the end.
class Mailbox {
 public:
  static constexpr int kRecords = 100000;
  static constexpr char kArticle[] = "box\\own\\?7";

  explicit Mailbox(const std::filesystem::path& root) {
    AddNewsFolder(root, "own", 10);
    AddNewsFolder(root, "g1", kRecords);
    host.dataFolder =
        root.string() + static_cast<char>(std::filesystem::path::preferred_separator);
    host.mailbox = "box\\";
    host.currentMail = kArticle;
  }

  // Gives the article an Xref naming `groups` besides its own.
  void SetGroups(const std::string& groups) {
    host.headers[kArticle] = "Xref: news.example own:7" + groups +
                             "\r\nMessage-Id: " +
                             bench::MessageIdOf(kRecords - 50) +
                             "\r\nSubject: x\r\n\r\n";
  }

  test::FakeHost host;

 private:
  static void AddNewsFolder(const std::filesystem::path& root,
                            const std::string& name, int records) {
    std::filesystem::path folder = root / "box" / name;
    std::filesystem::create_directories(folder);
    std::fclose(std::fopen((folder / "news.ini").string().c_str(), "wb"));
    bench::WriteIndexFile((folder / "Folder.idx").string(), records);
  }
};

// Opens the article unread, has the user read it, and opens it again, which
// propagates it; prints the time and the platform's calls per article.
void ProfileOpenedArticle(Mailbox& mailbox, const char* what,
                          const std::string& groups, size_t marks, int runs) {
  mailbox.SetGroups(groups);
  test::ScopedFakeHostApi usingHost(&mailbox.host);
  TimingPlatform timing(Platform::Current());
  test::ScopedPlatform usingTiming(&timing);
  CrosspostReader reader;
  double total = 0;
  for (int run = -1; run < runs; ++run) {
    if (run == 0) timing.tallies.clear();  // after one run to warm up
    mailbox.host.calls.clear();
    mailbox.host.status.clear();
    Clock::time_point start = Clock::now();
    reader.OnOpenMail(Mailbox::kArticle);
    mailbox.host.status[Mailbox::kArticle] = kReadFlag;
    reader.OnOpenMail(Mailbox::kArticle);
    if (run >= 0) total += MicrosSince(start);
    if (mailbox.host.CallsStartingWith("SetStatus").size() != marks) {
      std::fprintf(stderr, "%s: the copies were not marked as expected\n",
                   what);
      std::exit(1);
    }
  }
  std::printf("article %s: %.0f us per article, of which the platform's "
              "calls:\n",
              what, total / runs);
  for (const auto& entry : timing.tallies) {
    std::printf("  %-20s %5.1f calls %8.1f us\n", entry.first.c_str(),
                static_cast<double>(entry.second.calls) / runs,
                entry.second.micros / runs);
  }
}

}  // namespace
}  // namespace corvane

int main() {
  using namespace corvane;
  TemporaryFolder folder("corvane-lookup-ratios");
  std::printf("Folder index lookup\n");
  CompareLookups(folder.path, 100000, 41);
  CompareLookups(folder.path, 1000000, 11);

  std::printf("\nOpened article, through OnOpenMail on the real platform\n");
  Mailbox mailbox(folder.path);
  ProfileOpenedArticle(mailbox, "with nothing to look up", "", 0, 200);
  ProfileOpenedArticle(mailbox, "with a copy 50th from the end", " g1:101", 1,
                       200);
  return 0;
}
