// Synchronisation progress events from the server's callback to the
// client's handler: 10 000 records built, appended to a root's stream and
// delivered by the reader's thread. Reports events per second and the
// slowest event's time from its record being built to its handler (the
// targets: 20 000 per second or more, each within 20 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "cache/kvcachc/SyncEventReader.h"
#include "cache/kvcachc/SyncEventRoutes.h"
#include "cache/kvcachs/SyncEventRecord.h"
#include "cache/kvcachs/SyncEventStream.h"
#include "testing/BenchmarkMain.h"

namespace {

constexpr int kBenchEvents = 10000;

std::uint32_t NowMicros() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

struct BenchEventSink {
  std::atomic<int> received{0};
  std::atomic<std::uint32_t> slowest{0};
  static void Handler(void* receiver, std::uint32_t, std::uintptr_t a1, std::uintptr_t, std::uintptr_t,
                      std::uintptr_t) {
    auto* self = static_cast<BenchEventSink*>(receiver);
    const std::uint32_t took = NowMicros() - static_cast<std::uint32_t>(a1);
    std::uint32_t seen = self->slowest.load();
    while (took > seen && !self->slowest.compare_exchange_weak(seen, took)) {
    }
    ++self->received;
  }
};

void BM_ProgressEventsFromCallbackToHandler(benchmark::State& state) {
  std::uint32_t slowest = 0;
  for (auto _ : state) {
    kvcache::CSyncEventStream stream;
    kvcache::CSyncEventRoutes routes;
    BenchEventSink sink;
    const std::uint32_t handle = routes.Add(&BenchEventSink::Handler, &sink);
    kvcache::CSyncEventReader reader(stream.Name(), routes);
    if (!stream.IsValid() || !reader.Start()) {
      state.SkipWithError("no stream");
      break;
    }
    for (int i = 0; i < kBenchEvents; ++i) {
      // What pfnCbkProcess does for one progress event.
      (void)stream.Append(kvcache::BuildSyncEventRecord(static_cast<std::int32_t>(handle), 0x4200, NowMicros(),
                                                        static_cast<std::uintptr_t>(i), kBenchEvents, 0),
                          false);
    }
    while (sink.received.load() + static_cast<int>(stream.DroppedProgress()) < kBenchEvents) {
      std::this_thread::yield();
    }
    reader.Stop();
    if (stream.DroppedProgress() != 0) state.SkipWithError("progress records were dropped");
    slowest = std::max(slowest, sink.slowest.load());
  }
  state.SetItemsProcessed(state.iterations() * kBenchEvents);
  state.counters["slowest_ms"] = static_cast<double>(slowest) / 1000.0;
}
BENCHMARK(BM_ProgressEventsFromCallbackToHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
