// What a phone's worth of objects costs the cache: 5 000 pictures added to
// a device, one setter each (each a change of the device document), the
// device file saved and loaded again, all in one measured run (the target
// is under a second). The parts are measured on their own too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"

namespace {

constexpr int kBenchObjects = 5000;

// A fresh cache with one phone; null on failure.
kvcache::CCacheDevice* NewBenchDevice(const std::filesystem::path& folder) {
  auto* manager = kvcache::CCacheManager::Instance();
  const std::filesystem::path rootFolder = folder / "cache";
  if (!manager->CreateRoot(rootFolder.string(), "root.xml", "Temp")) return nullptr;
  auto* root = static_cast<kvcache::CCacheRoot*>(manager->GetActiveRoot());
  root->put_ConfigFileName((rootFolder / "root.xml").string());
  root->put_RootRepository(rootFolder.string());
  if (!root->LoadConfig()) return nullptr;
  kvcache::ICacheDevice* device = nullptr;
  if (!root->AddDevice("356938035643809", "Maker", "Model", "Phone", 0x0B, device)) return nullptr;
  return static_cast<kvcache::CCacheDevice*>(device);
}

bool FillBenchDevice(kvcache::CCacheDevice* device) {
  for (int i = 0; i < kBenchObjects; ++i) {
    kvcache::CObjectItem* item = nullptr;
    if (!device->AddObject("object-" + std::to_string(i), "picture " + std::to_string(i), "jpg", 0x1, 1000 + i, 0,
                           item))
      return false;
    item->put_Size(2000 + i);
  }
  return true;
}

// What each run measures once a fresh cache with one phone is there.
enum class CacheBenchSteps { AddSetSaveLoad, AddSet };

void RunFreshCache(benchmark::State& state, CacheBenchSteps steps) {
  InitCache();
  for (auto _ : state) {
    state.PauseTiming();
    nuvtest::TempDir folder("kvcachl-bench");
    kvcache::CCacheManager::Terminate();
    kvcache::CCacheDevice* device = NewBenchDevice(folder.path());
    state.ResumeTiming();
    bool done = device && FillBenchDevice(device);
    if (done && steps == CacheBenchSteps::AddSetSaveLoad) {
      std::uint32_t count = 0;
      done = device->UpdateConfig() && device->LoadConfig() && device->GetObjectsCount(0x1, count) &&
             count == kBenchObjects;
    }
    state.PauseTiming();
    kvcache::CCacheManager::Terminate();
    state.ResumeTiming();
    if (!done) {
      state.SkipWithError("the cache refused a step or lost objects");
      break;
    }
  }
  ExitCache();
}

void BM_AddSetSaveLoad5000(benchmark::State& state) { RunFreshCache(state, CacheBenchSteps::AddSetSaveLoad); }
BENCHMARK(BM_AddSetSaveLoad5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddSet5000(benchmark::State& state) { RunFreshCache(state, CacheBenchSteps::AddSet); }
BENCHMARK(BM_AddSet5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Saves or loads the device file of a filled cache again and again.
void RunFilledCache(benchmark::State& state, bool save) {
  InitCache();
  nuvtest::TempDir folder("kvcachl-bench");
  kvcache::CCacheManager::Terminate();
  kvcache::CCacheDevice* device = NewBenchDevice(folder.path());
  if (!device || !FillBenchDevice(device) || !device->UpdateConfig()) {
    state.SkipWithError("the cache refused a step");
  } else {
    for (auto _ : state) {
      if (!(save ? device->UpdateConfig() : device->LoadConfig())) {
        state.SkipWithError("the device file was not saved or loaded");
        break;
      }
    }
  }
  kvcache::CCacheManager::Terminate();
  ExitCache();
}

void BM_Save5000(benchmark::State& state) { RunFilledCache(state, true); }
BENCHMARK(BM_Save5000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Load5000(benchmark::State& state) { RunFilledCache(state, false); }
BENCHMARK(BM_Load5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
