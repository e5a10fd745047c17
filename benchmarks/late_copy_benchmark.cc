// What a minute costs the plug-in while it waits for late copies.
//
// - QuietMinute: 1,024 late copies awaited in 64 folders (16 articles read,
//   each cross-posted to all 64 and found in none), and nothing appended:
//   the minute should only ask each folder's file status. Its counters give
//   the status queries, opens and bytes read per minute.
// - AppendedMinute/<records>/<bytes>: one copy awaited in a folder whose
//   index holds 10^5 or 10^6 records (about 25 or 250 MB); before each
//   minute the host appends about 1 KiB or 1 MiB of other messages'
//   records. The minute should read about what was appended, whatever the
//   index's size: "read_per_appended" is bytes read over bytes appended.
//
// - RewrittenMinute/10^6 against WholeFileRead/10^6: the minute after the
//   host wrote the index anew (its time moved, its length kept) searches
//   it whole; it should cost at most 1.5 times one whole-file read with a
//   memchr pass.
// - AppendedMinute/<records>/1 MiB against AppendedBytesRead/1 MiB: at
//   most 2 times reading the appended bytes once, as the minute finds them,
//   with a memchr pass. SameBytesReadAgain shows a read's best case.
// - RememberOneMore: with 1,024 copies kept in 64 folders, remembering one
//   more drops the oldest; under 1 us.
//
// The indexes are real files in the temporary folder, written once per run
// and removed at exit. Where the host's writes come between the minutes,
// each minute is timed by itself: pausing Google Benchmark's clock around
// them costs more than a small minute.
//
//   build/native/bin/late_copy_benchmark

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/index_files.h"
#include "benchmarks/late_copy_scenes.h"
#include "benchmarks/stopwatch.h"
#include "crosspost/crosspost_reader.h"
#include "crosspost/index_watch.h"
#include "crosspost/late_copies.h"

namespace corvane {
namespace {

constexpr int kFolders = 64;
constexpr int kArticles = static_cast<int>(kLateCopyLimit) / kFolders;

// The quiet minutes stay well within a late copy's lifetime; the reader is
// made anew, with the same copies, before it comes near.
constexpr int kMinutesPerReader =
    static_cast<int>(kLateCopyLifetimeMinutes) - 40;

void BM_QuietMinute(benchmark::State& state) {
  static bench::LateCopyScene scene("late-copies-quiet", kFolders, 100);
  test::ScopedFakeHostApi usingHost(&scene.host);
  bench::CountingPlatform counting;
  Platform* previous = Platform::Replace(&counting);
  std::unique_ptr<CrosspostReader> reader;
  int minutes = kMinutesPerReader;
  uint64_t countedMinutes = 0;
  for (auto _ : state) {
    if (minutes == kMinutesPerReader) {
      state.PauseTiming();
      reader.reset(new CrosspostReader);
      scene.ReadArticles(reader.get(), kArticles);
      minutes = 0;
      if (reader->LateCopies().size() != kLateCopyLimit) {
        state.SkipWithError("the late copies were not all remembered");
        break;
      }
      scene.host.calls.clear();
      counting.Reset();
      countedMinutes = 0;
      state.ResumeTiming();
    }
    reader->OnEveryMinute();
    ++minutes;
    ++countedMinutes;
  }
  if (countedMinutes > 0) {
    const double perMinute = 1.0 / static_cast<double>(countedMinutes);
    state.counters["status_queries"] =
        static_cast<double>(counting.statusQueries) * perMinute;
    state.counters["opens"] = static_cast<double>(counting.opens) * perMinute;
    state.counters["bytes_read"] =
        static_cast<double>(counting.bytesRead) * perMinute;
    state.counters["host_calls"] =
        static_cast<double>(scene.host.calls.size()) * perMinute;
  }
  Platform::Replace(previous);
}
BENCHMARK(BM_QuietMinute)->Unit(benchmark::kMicrosecond);

// Fewer minutes than the safety net waits before it searches an index that
// only grew whole again.
constexpr int kMinutesBeforeTheNet =
    static_cast<int>(kWholeSearchIntervalMinutes) - 2;

// One scene per index size, written at its first use.
bench::LateCopyScene& AppendScene(int records) {
  static std::map<int, std::unique_ptr<bench::LateCopyScene>> scenes;
  std::unique_ptr<bench::LateCopyScene>& scene = scenes[records];
  if (scene == nullptr) {
    scene.reset(new bench::LateCopyScene(
        "late-copies-" + std::to_string(records), 1, records));
  }
  return *scene;
}

void BM_AppendedMinute(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const uint64_t bytes = static_cast<uint64_t>(state.range(1));
  bench::LateCopyScene& scene = AppendScene(records);
  test::ScopedFakeHostApi usingHost(&scene.host);
  std::unique_ptr<CrosspostReader> reader;
  bench::CountingPlatform counting;
  Platform* previous = Platform::Replace(&counting);
  uint64_t appended = 0;
  int minutes = kMinutesBeforeTheNet;
  for (auto _ : state) {
    state.PauseTiming();
    // Append minutes only: the hourly whole search is RewrittenMinute's.
    if (minutes == kMinutesBeforeTheNet) {
      uint64_t countedBefore = counting.bytesRead;
      reader.reset(new CrosspostReader);
      scene.ReadArticles(reader.get(), 1);
      // The first look takes the buffer that the looks keep while copies
      // are awaited, a one-time cost that a day of minutes shares; this
      // measures the minutes after it.
      scene.AppendToIndex(0, bytes);
      reader->OnEveryMinute();
      counting.bytesRead = countedBefore;
      minutes = 1;
    }
    appended += scene.AppendToIndex(0, bytes);
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    reader->OnEveryMinute();
    state.SetIterationTime(MicrosSince(start) / 1e6);
    ++minutes;
  }
  Platform::Replace(previous);
  if (reader->LateCopies().size() != 1) {
    state.SkipWithError("the late copy was forgotten");
    return;
  }
  const double perMinute = 1.0 / static_cast<double>(state.iterations());
  state.counters["appended"] = static_cast<double>(appended) * perMinute;
  state.counters["bytes_read"] =
      static_cast<double>(counting.bytesRead) * perMinute;
  state.counters["reads"] = static_cast<double>(counting.reads) * perMinute;
  state.counters["read_per_appended"] =
      static_cast<double>(counting.bytesRead) / static_cast<double>(appended);
}
// Fixed counts of minutes: each one grows the index, and all stay within a
// late copy's lifetime.
BENCHMARK(BM_AppendedMinute)
    ->Args({100000, 1024})
    ->Args({1000000, 1024})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendedMinute)
    ->Args({100000, 1 << 20})
    ->Args({1000000, 1 << 20})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_RewrittenMinute(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  bench::LateCopyScene& scene = AppendScene(records);
  test::ScopedFakeHostApi usingHost(&scene.host);
  CrosspostReader reader;
  scene.ReadArticles(&reader, 1);
  bench::CountingPlatform counting;
  Platform* previous = Platform::Replace(&counting);
  for (auto _ : state) {
    state.PauseTiming();
    scene.TouchIndex(0);
    state.ResumeTiming();
    reader.OnEveryMinute();
  }
  Platform::Replace(previous);
  if (reader.LateCopies().size() != 1) {
    state.SkipWithError("the late copy was forgotten");
    return;
  }
  state.counters["bytes_read"] = static_cast<double>(counting.bytesRead) /
                                 static_cast<double>(state.iterations());
}
BENCHMARK(BM_RewrittenMinute)
    ->Arg(1000000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_WholeFileRead(benchmark::State& state) {
  bench::LateCopyScene& scene = AppendScene(static_cast<int>(state.range(0)));
  const std::string path = scene.IndexFile(0);
  std::vector<char> buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::ReadWholeAndScan(path.c_str(), &buffer));
  }
}
BENCHMARK(BM_WholeFileRead)
    ->Arg(1000000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// 1 MiB appended to a file no copy is awaited in, and read once, in the
// state AppendedMinute finds its appended bytes in.
void BM_AppendedBytesRead(benchmark::State& state) {
  bench::LateCopyScene& scene = AppendScene(1000000);
  const std::string path = scene.SideFile();
  std::vector<char> buffer;
  for (auto _ : state) {
    state.PauseTiming();
    uint64_t appended =
        scene.AppendToSideFile(static_cast<uint64_t>(state.range(0)));
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(
        bench::ReadTailAndScan(path.c_str(), appended, &buffer));
    state.SetIterationTime(MicrosSince(start) / 1e6);
  }
}
BENCHMARK(BM_AppendedBytesRead)
    ->Arg(1 << 20)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The index's last 1 MiB read again and again: the best case of a read.
void BM_SameBytesReadAgain(benchmark::State& state) {
  bench::LateCopyScene& scene = AppendScene(1000000);
  const std::string path = scene.IndexFile(0);
  std::vector<char> buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::ReadTailAndScan(
        path.c_str(), static_cast<uint64_t>(state.range(0)), &buffer));
  }
}
BENCHMARK(BM_SameBytesReadAgain)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_RememberOneMore(benchmark::State& state) {
  LateCopyStore store;
  IndexState seen;
  seen.valid = true;
  const std::string dataFolder = "C:\\Mail\\data\\";
  const std::string article = "box\\own\\?1";
  std::vector<std::string> folders;
  for (int folder = 0; folder < kFolders; ++folder) {
    folders.push_back("box\\g" + std::to_string(folder) + "\\");
  }
  int next = 0;
  auto rememberNext = [&] {
    store.Remember(dataFolder, folders[static_cast<size_t>(next % kFolders)],
                   "<" + std::to_string(next) + ".4f2a@news.host.example>",
                   article, seen, 0);
    ++next;
  };
  while (store.size() < kLateCopyLimit) rememberNext();
  for (auto _ : state) rememberNext();
  if (store.size() != kLateCopyLimit) state.SkipWithError("not bounded");
}
BENCHMARK(BM_RememberOneMore);

}  // namespace
}  // namespace corvane
