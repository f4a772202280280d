// What the synchroniser itself costs: a full synchronisation downloading
// 200 objects of 20 KB from the scripted channel library in this process
// (the channel's own transfer is not part of it), and the processor time a
// synchroniser uses while it waits for the caller's answer.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncExports.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "testing/BenchmarkMain.h"
#include "testing/KvsScriptedChannel.h"
#include "testing/TempDir.h"

namespace {

constexpr std::uint32_t kBenchChannel = 5;

// Keeps the last event that ends or halts a synchronisation and wakes the bench thread for it. The
// code is stored before the event is set, so a thread that returns from waiting on `stopped` reads
// the code that woke it or a later one.
struct BenchSyncEvents {
  plat::Event stopped{plat::EventReset::Auto};
  std::mutex lock;
  std::uint32_t last = 0;
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                       std::uintptr_t) {
    // Progress and per-object events return here; otherwise the first of them would end the wait
    // while the download is still going on.
    if (code != kvcache::kbKvcCmd_SyncDone && code != kvcache::kbKvcCmd_Conflict &&
        code != kvcache::kbKvcCmd_SyncFail)
      return;
    auto* self = const_cast<BenchSyncEvents*>(static_cast<const BenchSyncEvents*>(user));
    {
      const std::lock_guard<std::mutex> hold(self->lock);
      self->last = code;
    }
    self->stopped.Set();
  }
  std::uint32_t Last() {
    const std::lock_guard<std::mutex> hold(lock);
    return last;
  }
};

// Makes a cache root under the folder and adds one phone to it; null when a step fails. The
// callers run InitCache first and keep the folder for as long as the device is in use.
kvcache::ICacheDevice* NewSyncBenchDevice(const std::filesystem::path& folder) {
  auto* manager = kvcache::CCacheManager::Instance();
  const std::filesystem::path rootFolder = folder / "cache";
  if (!manager->CreateRoot(rootFolder.string(), "root.xml", "Temp")) return nullptr;
  auto* root = static_cast<kvcache::CCacheRoot*>(manager->GetActiveRoot());
  root->put_ConfigFileName((rootFolder / "root.xml").string());
  root->put_RootRepository(rootFolder.string());
  if (!root->LoadConfig()) return nullptr;
  kvcache::ICacheDevice* device = nullptr;
  if (!root->AddDevice("356938035643809", "Maker", "Model", "Phone", 0x0B, device)) return nullptr;
  return device;
}

// Whole seconds plus nanoseconds as a fraction: 2 s and 500000000 ns give 2.5.
double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The processor time of every thread but the calling one.
double OtherThreadsCpuSeconds() {
  return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Each iteration builds its own cache folder and scripted phone with the timer stopped, so it
// starts with none of the objects downloaded. The timer is started again just before SycBeginSync.
void BM_FullSynchronisationOf200Objects(benchmark::State& state) {
  const std::string content(20 * 1024, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    InitCache();
    nuvtest::TempDir dir("kvsyncl-bench");
    kvcache::ICacheDevice* device = NewSyncBenchDevice(dir.path());
    nuvtest::KvsScriptedChannel phone(kBenchChannel);
    for (int i = 0; i < 200; ++i) {
      const std::string id = "P" + std::to_string(i);
      phone.AddObject({id, "picture " + std::to_string(i), "jpg", content, "", KVS_NO_VALUE, std::nullopt});
    }
    kvcache::SetKvsObjectFunctions(&phone.Functions());
    BenchSyncEvents events;
    std::uint32_t reference = 0;
    if (!device || !SycCreateSynchronizer(kBenchChannel, device, &BenchSyncEvents::Callback, &events, &reference)) {
      state.SkipWithError("no synchroniser");
      break;
    }
    state.ResumeTiming();
    (void)SycBeginSync(reference, 0x1, 0);
    (void)plat::WaitOne(events.stopped, 600000);
    state.PauseTiming();
    // A time-out leaves the last code at 0, so it is reported here just as a conflict or a failure
    // is.
    if (events.Last() != kvcache::kbKvcCmd_SyncDone) state.SkipWithError("the synchronisation did not end");
    (void)SycDisposeSynchronizer(reference);
    // The table belongs to `phone`, which goes out of scope with this iteration, so the pointer is
    // withdrawn once the synchroniser is disposed of.
    kvcache::SetKvsObjectFunctions(nullptr);
    ExitCache();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 200);
  state.SetBytesProcessed(state.iterations() * 200 * static_cast<std::int64_t>(content.size()));
}
// Wall time is what counts, because the bench thread spends the run waiting while other threads
// work.
BENCHMARK(BM_FullSynchronisationOf200Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

// A synchroniser that waits for the answer to a conflict: the processor
// time of the process's other threads (the worker, the channel's) while
// the bench thread sleeps.
void BM_WaitingSynchroniserProcessorTime(benchmark::State& state) {
  InitCache();
  nuvtest::TempDir dir("kvsyncl-bench-wait");
  kvcache::ICacheDevice* device = NewSyncBenchDevice(dir.path());
  nuvtest::KvsScriptedChannel phone(kBenchChannel);
  phone.AddObject({"P1", "picture", "jpg", "phone", "", KVS_NO_VALUE, std::nullopt});
  kvcache::CObjectItem* item = nullptr;
  if (!device || !device->AddObject("P1", "picture", "jpg", 0x1, 3, 0, item)) {
    state.SkipWithError("no cache");
    return;
  }
  // The object was added with size 3 and now gets 9, while the phone's copy has the 5 bytes of
  // "phone": the two sides disagree, which is meant to raise the conflict checked below.
  item->put_Size(9);
  item->put_CacheState(0x18);
  kvcache::SetKvsObjectFunctions(&phone.Functions());
  BenchSyncEvents events;
  std::uint32_t reference = 0;
  (void)SycCreateSynchronizer(kBenchChannel, device, &BenchSyncEvents::Callback, &events, &reference);
  (void)SycBeginSync(reference, 0x1, 0);
  (void)plat::WaitOne(events.stopped, 600000);
  // Without a conflict there is no waiting synchroniser to measure; after SkipWithError the loop
  // below runs no pass.
  if (events.Last() != kvcache::kbKvcCmd_Conflict) state.SkipWithError("no conflict");
  double cpu = 0;
  for (auto _ : state) {
    const double before = OtherThreadsCpuSeconds();
    plat::Sleep(200);
    cpu += OtherThreadsCpuSeconds() - before;
  }
  // Each pass sleeps 0.2 s, so five passes cover 1 s: 0.003 s of processor time in them gives 3 ms
  // per second.
  state.counters["cpu_ms_per_s"] = cpu * 1000.0 / (0.2 * static_cast<double>(state.iterations()));
  (void)SycDisposeSynchronizer(reference);
  kvcache::SetKvsObjectFunctions(nullptr);
  ExitCache();
}
BENCHMARK(BM_WaitingSynchroniserProcessorTime)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
