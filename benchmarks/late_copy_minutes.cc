// The figures of late_copy_benchmark from a plain program, without Google
// Benchmark, so that the Windows builds make it too and it runs under Wine
// by hand; no test runs it.
//
// 1. A quiet minute: 1,024 late copies awaited in 64 folders, nothing
//    appended. The median time of a minute, and per minute the file status
//    queries, opens and bytes read, and the host calls.
// 2. A minute after the host appended about 1 KiB or 1 MiB of other
//    messages' records to an index of 10^5 or 10^6 records in which one
//    copy is awaited: the median time of a minute, and the bytes it read
//    against the bytes appended. The indexes (about 25 and 250 MB) are
//    written into the temporary folder and removed at exit. Beside it, the
//    median time of one read of as many bytes just appended to a file of
//    their own, with a memchr pass: a minute should cost at most twice that
//    for 1 MiB. The same bytes read again and again, the best case of a
//    read, are shown too.
// 3. A minute after the host wrote the 10^6-record index anew (its time
//    moved, its length kept): the index is searched whole. Beside it, the
//    median time of one whole-file read with a memchr pass; a minute
//    should cost at most 1.5 times that.
// 4. Remembering one more late copy with 1,024 kept in 64 folders, the
//    oldest going: the median of batches, per copy.
//
//   build/native/bin/late_copy_minutes
//   tools/wine-session cmake/wine-run
//   build/windows-x64/bin/late_copy_minutes.exe

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchmarks/index_files.h"
#include "benchmarks/late_copy_scenes.h"
#include "benchmarks/stopwatch.h"
#include "crosspost/crosspost_reader.h"
#include "crosspost/late_copies.h"

namespace corvane {
namespace {

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
  }
}

void QuietMinutes() {
  constexpr int kFolders = 64;
  constexpr int kMinutes = 1000;
  bench::LateCopyScene scene("late-copies-quiet", kFolders, 100);
  test::ScopedFakeHostApi usingHost(&scene.host);
  bench::CountingPlatform counting;
  Platform* previous = Platform::Replace(&counting);
  CrosspostReader reader;
  scene.ReadArticles(&reader, static_cast<int>(kLateCopyLimit) / kFolders);
  Require(reader.LateCopies().size() == kLateCopyLimit,
          "the late copies were not all remembered");
  scene.host.calls.clear();
  counting.Reset();
  std::vector<double> times;
  for (int i = 0; i < kMinutes; ++i) {
    Clock::time_point start = Clock::now();
    reader.OnEveryMinute();
    times.push_back(MicrosSince(start));
  }
  Platform::Replace(previous);
  std::printf(
      "quiet minute, %zu copies in %d folders: %.1f us (median of %d); "
      "per minute %.1f status queries, %.1f opens, %.1f bytes read, %.1f "
      "host calls\n",
      reader.LateCopies().size(), kFolders, Median(times), kMinutes,
      static_cast<double>(counting.statusQueries) / kMinutes,
      static_cast<double>(counting.opens) / kMinutes,
      static_cast<double>(counting.bytesRead) / kMinutes,
      static_cast<double>(scene.host.calls.size()) / kMinutes);
}

void AppendedMinutes(bench::LateCopyScene* scene, int records, uint64_t bytes,
                     int minutes) {
  test::ScopedFakeHostApi usingHost(&scene->host);
  CrosspostReader reader;
  scene->ReadArticles(&reader, 1);
  Require(reader.LateCopies().size() == 1, "the late copy was not remembered");
  bench::CountingPlatform counting;
  Platform* previous = Platform::Replace(&counting);
  std::vector<double> times;
  std::vector<double> freshReadTimes;
  std::vector<char> buffer;
  uint64_t appended = 0;
  for (int i = 0; i < minutes; ++i) {
    appended += scene->AppendToIndex(0, bytes);
    Clock::time_point start = Clock::now();
    reader.OnEveryMinute();
    times.push_back(MicrosSince(start));
    // The same amount appended to a file of its own and read once, in the
    // state the minute found its bytes in; not counted as the minute's.
    uint64_t sideBytes = scene->AppendToSideFile(bytes);
    Platform::Replace(previous);
    start = Clock::now();
    bench::ReadTailAndScan(scene->SideFile().c_str(), sideBytes, &buffer);
    freshReadTimes.push_back(MicrosSince(start));
    Platform::Replace(&counting);
  }
  Platform::Replace(previous);
  Require(reader.LateCopies().size() == 1, "the late copy was forgotten");
  // The same bytes read again and again: the best case a read can have.
  std::vector<double> hotReadTimes;
  for (int i = 0; i < minutes; ++i) {
    Clock::time_point start = Clock::now();
    bench::ReadTailAndScan(scene->IndexFile(0).c_str(), appended / minutes,
                           &buffer);
    hotReadTimes.push_back(MicrosSince(start));
  }
  std::printf(
      "minute after %7llu bytes appended to %7d records: %8.1f us (median "
      "of %d); read %.0f bytes per minute, %.3f per byte appended; reading "
      "them once as appended %.1f us, ratio %.2f; reading them again and "
      "again %.1f us, ratio %.2f\n",
      static_cast<unsigned long long>(appended / minutes), records,
      Median(times), minutes, static_cast<double>(counting.bytesRead) / minutes,
      static_cast<double>(counting.bytesRead) / static_cast<double>(appended),
      Median(freshReadTimes), Median(times) / Median(freshReadTimes),
      Median(hotReadTimes), Median(times) / Median(hotReadTimes));
}

void RewrittenMinutes(bench::LateCopyScene* scene, int records, int minutes) {
  test::ScopedFakeHostApi usingHost(&scene->host);
  CrosspostReader reader;
  scene->ReadArticles(&reader, 1);
  std::vector<double> times;
  std::vector<double> readTimes;
  std::vector<char> buffer;
  for (int i = 0; i < minutes; ++i) {
    scene->TouchIndex(0);
    Clock::time_point start = Clock::now();
    reader.OnEveryMinute();
    times.push_back(MicrosSince(start));
    start = Clock::now();
    bench::ReadWholeAndScan(scene->IndexFile(0).c_str(), &buffer);
    readTimes.push_back(MicrosSince(start));
  }
  Require(reader.LateCopies().size() == 1, "the late copy was forgotten");
  std::printf(
      "minute after %d records were written anew: %.1f us (median of %d); "
      "one whole-file read %.1f us, ratio %.2f\n",
      records, Median(times), minutes, Median(readTimes),
      Median(times) / Median(readTimes));
}

void RememberOneMore() {
  constexpr int kFolders = 64;
  constexpr int kBatch = 1000;
  LateCopyStore store;
  IndexState seen;
  seen.valid = true;
  int next = 0;
  auto rememberNext = [&] {
    store.Remember("C:\\Mail\\data\\",
                   "box\\g" + std::to_string(next % kFolders) + "\\",
                   "<" + std::to_string(next) + ".4f2a@news.host.example>",
                   "box\\own\\?1", seen, 0);
    ++next;
  };
  while (store.size() < kLateCopyLimit) rememberNext();
  std::vector<double> times;
  for (int batch = 0; batch < 50; ++batch) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; ++i) rememberNext();
    times.push_back(MicrosSince(start) * 1000.0 / kBatch);
  }
  Require(store.size() == kLateCopyLimit, "the store is not bounded");
  std::printf("remembering one more of %zu copies: %.0f ns (median of 50)\n",
              store.size(), Median(times));
}

}  // namespace
}  // namespace corvane

int main() {
  corvane::RememberOneMore();
  corvane::QuietMinutes();
  for (int records : {100000, 1000000}) {
    corvane::bench::LateCopyScene scene(
        "late-copies-" + std::to_string(records), 1, records);
    corvane::AppendedMinutes(&scene, records, 1024, 200);
    corvane::AppendedMinutes(&scene, records, 1 << 20, 20);
    if (records == 1000000) corvane::RewrittenMinutes(&scene, records, 5);
  }
  return 0;
}
