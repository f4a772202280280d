// Costs of the sync area's basic operations, in real time.
#include <benchmark/benchmark.h>

#include "platform/clock/TimeZone.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/BenchmarkMain.h"

namespace {

// One signal each way between two threads.
void BM_EventPingPong(benchmark::State& state) {
  plat::Event ping(plat::EventReset::Auto), pong(plat::EventReset::Auto);
  // The echo thread answers each ping until its stop event ends the wait with index 1, which fails
  // the comparison and leaves the loop. It is declared after both events, so it is destroyed, and
  // thereby stopped and joined, while they still exist.
  plat::Thread echo([&](plat::StopToken stop) {
    while (plat::WaitAny({&ping, &stop.StopEvent()}, plat::kInfinite) == plat::kWaitObject0) pong.Set();
  });
  for (auto _ : state) {
    ping.Set();
    benchmark::DoNotOptimize(plat::WaitOne(pong, plat::kInfinite));
  }
}
// The measured thread spends much of each round blocked, which CPU time would not count, so wall
// time is used.
BENCHMARK(BM_EventPingPong)->UseRealTime();

void BM_CriticalSectionUncontended(benchmark::State& state) {
  plat::CriticalSection section;
  for (auto _ : state) {
    section.Enter();
    section.Leave();
  }
}
BENCHMARK(BM_CriticalSectionUncontended);

void BM_WaitAnyOf62Ready(benchmark::State& state) {
  std::vector<std::unique_ptr<plat::Event>> events;
  std::vector<plat::Waitable*> objects;
  for (int i = 0; i < 62; ++i) {
    // Only the last event is set, so the ready object is at index 61, behind 61 unset ones. Manual
    // reset keeps it set for every iteration.
    events.push_back(std::make_unique<plat::Event>(plat::EventReset::Manual, i == 61));
    objects.push_back(events.back().get());
  }
  for (auto _ : state) benchmark::DoNotOptimize(plat::WaitAny(objects, 0));
}
BENCHMARK(BM_WaitAnyOf62Ready);

void BM_TimeZoneForYear(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plat::TimeZoneForYear(2024));
}
BENCHMARK(BM_TimeZoneForYear);

}  // namespace

NUV_BENCHMARK_MAIN();
