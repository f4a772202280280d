// What a phone's worth of objects costs the cache: 5 000 pictures added to
// a device, one setter each (each a change of the device document), the
// device file saved and loaded again, all in one measured run (the target
// is under a second). The parts are measured on their own too.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "testing/BenchmarkMain.h"

namespace {

constexpr int kBenchObjects = 5000;

class CacheBenchFolder {
 public:
  CacheBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcachl-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~CacheBenchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

void BM_AddSetSaveLoad5000(benchmark::State& state) {
  InitCache();
  for (auto _ : state) {
    state.PauseTiming();
    CacheBenchFolder folder;
    kvcache::CCacheManager::Terminate();
    kvcache::CCacheDevice* device = NewBenchDevice(folder.path());
    state.ResumeTiming();
    if (!device || !FillBenchDevice(device) || !device->UpdateConfig() || !device->LoadConfig()) {
      state.SkipWithError("the cache refused a step");
      break;
    }
    std::uint32_t count = 0;
    if (!device->GetObjectsCount(0x1, count) || count != kBenchObjects) {
      state.SkipWithError("objects lost on the way");
      break;
    }
    state.PauseTiming();
    kvcache::CCacheManager::Terminate();
    state.ResumeTiming();
  }
  ExitCache();
}
BENCHMARK(BM_AddSetSaveLoad5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Add5000(benchmark::State& state) {
  InitCache();
  for (auto _ : state) {
    state.PauseTiming();
    CacheBenchFolder folder;
    kvcache::CCacheManager::Terminate();
    kvcache::CCacheDevice* device = NewBenchDevice(folder.path());
    state.ResumeTiming();
    if (!device || !FillBenchDevice(device)) {
      state.SkipWithError("the cache refused an object");
      break;
    }
    state.PauseTiming();
    kvcache::CCacheManager::Terminate();
    state.ResumeTiming();
  }
  ExitCache();
}
BENCHMARK(BM_Add5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load5000(benchmark::State& state) {
  InitCache();
  CacheBenchFolder folder;
  kvcache::CCacheManager::Terminate();
  kvcache::CCacheDevice* device = NewBenchDevice(folder.path());
  if (!device || !FillBenchDevice(device) || !device->UpdateConfig()) {
    state.SkipWithError("the cache refused a step");
    ExitCache();
    return;
  }
  for (auto _ : state) {
    if (!device->LoadConfig()) {
      state.SkipWithError("the device file did not load");
      break;
    }
  }
  ExitCache();
}
BENCHMARK(BM_Load5000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Save5000(benchmark::State& state) {
  InitCache();
  CacheBenchFolder folder;
  kvcache::CCacheManager::Terminate();
  kvcache::CCacheDevice* device = NewBenchDevice(folder.path());
  if (!device || !FillBenchDevice(device)) {
    state.SkipWithError("the cache refused a step");
    ExitCache();
    return;
  }
  for (auto _ : state) {
    if (!device->UpdateConfig()) {
      state.SkipWithError("the device file was not saved");
      break;
    }
  }
  ExitCache();
}
BENCHMARK(BM_Save5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
