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
// The indexes are real files in the temporary folder, written once per run
// and removed at exit.
//
//   build/native/bin/late_copy_benchmark

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "benchmarks/late_copy_scenes.h"
#include "crosspost/crosspost_reader.h"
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
  CrosspostReader reader;
  scene.ReadArticles(&reader, 1);
  if (reader.LateCopies().size() != 1) {
    state.SkipWithError("the late copy was not remembered");
    return;
  }
  bench::CountingPlatform counting;
  Platform* previous = Platform::Replace(&counting);
  uint64_t appended = 0;
  for (auto _ : state) {
    state.PauseTiming();
    appended += scene.AppendToIndex(0, bytes);
    state.ResumeTiming();
    reader.OnEveryMinute();
  }
  Platform::Replace(previous);
  if (reader.LateCopies().size() != 1) {
    state.SkipWithError("the late copy was forgotten");
    return;
  }
  const double minutes = static_cast<double>(state.iterations());
  state.counters["appended"] = static_cast<double>(appended) / minutes;
  state.counters["bytes_read"] =
      static_cast<double>(counting.bytesRead) / minutes;
  state.counters["reads"] = static_cast<double>(counting.reads) / minutes;
  state.counters["read_per_appended"] =
      static_cast<double>(counting.bytesRead) / static_cast<double>(appended);
}
// Fixed counts of minutes: each one grows the index, and all stay within a
// late copy's lifetime.
BENCHMARK(BM_AppendedMinute)
    ->Args({100000, 1024})
    ->Args({1000000, 1024})
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendedMinute)
    ->Args({100000, 1 << 20})
    ->Args({1000000, 1 << 20})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
