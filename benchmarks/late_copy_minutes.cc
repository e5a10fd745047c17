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
//    written into the temporary folder and removed at exit.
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
  uint64_t appended = 0;
  for (int i = 0; i < minutes; ++i) {
    appended += scene->AppendToIndex(0, bytes);
    Clock::time_point start = Clock::now();
    reader.OnEveryMinute();
    times.push_back(MicrosSince(start));
  }
  Platform::Replace(previous);
  Require(reader.LateCopies().size() == 1, "the late copy was forgotten");
  std::printf(
      "minute after %7llu bytes appended to %7d records: %8.1f us (median "
      "of %d); read %.0f bytes per minute, %.3f per byte appended\n",
      static_cast<unsigned long long>(appended / minutes), records,
      Median(times), minutes, static_cast<double>(counting.bytesRead) / minutes,
      static_cast<double>(counting.bytesRead) / static_cast<double>(appended));
}

}  // namespace
}  // namespace corvane

int main() {
  corvane::QuietMinutes();
  for (int records : {100000, 1000000}) {
    corvane::bench::LateCopyScene scene(
        "late-copies-" + std::to_string(records), 1, records);
    corvane::AppendedMinutes(&scene, records, 1024, 200);
    corvane::AppendedMinutes(&scene, records, 1 << 20, 20);
  }
  return 0;
}
