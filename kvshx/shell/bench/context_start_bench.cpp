// The extension's start as the first folder and view make it: attach, the
// settings, the language, the session, the cache root holding 50 phones,
// the window classes and the 36 interface pictures; then the stop. The
// target: a start under 300 ms.
#include <benchmark/benchmark.h>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

constexpr int kStartBenchPhones = 50;

// A first start made the root; its phones are added through the cache
// library, as detection would have.
bool PrepareCacheWithPhones(kvshxtest::CacheLibraryClient& cache, kvshxtest::RecordingCommLibrary& comm) {
  kvshx::ModuleHost host;
  host.comm = &comm;
  host.cache = &cache;
  if (!kvshx::ModuleAttach(host) || !kvshx::CAppDatas::GetInstance()->InitCache()) return false;
  kvcache::ICacheRoot* root = kvcache::CCacheManager::Instance()->GetActiveRoot();
  for (int i = 0; i < kStartBenchPhones; ++i) {
    kvcache::ICacheDevice* device = nullptr;
    const std::string imei = "3569380356" + std::to_string(10000 + i);
    if (!root->AddDevice(imei, "Maker", "Model " + std::to_string(i), "Phone " + std::to_string(i), 0x0B, device)) {
      return false;
    }
  }
  const bool saved = root->UpdateConfig() && root->GetDeviceCount() == kStartBenchPhones;
  kvshx::ModuleDetach();
  return saved;
}

void BM_ContextStart(benchmark::State& state) {
  nuvtest::ScopedDataRoot dataRoot;
  kvshx::SetControlClassRegistrar({});
  kvshxtest::StackCallLog calls;
  kvshxtest::RecordingCommLibrary comm(calls);
  kvshxtest::CacheLibraryClient cache(calls);
  if (!kvshxtest::WriteShellInstallation(dataRoot.root() / "install") || !PrepareCacheWithPhones(cache, comm)) {
    state.SkipWithError("the installation or the cache could not be prepared");
    return;
  }
  kvshx::ModuleHost host;
  host.comm = &comm;
  host.cache = &cache;
  for (auto _ : state) {
    kvshx::ModuleAttach(host);
    kvshx::CAppDatas* context = kvshx::CAppDatas::GetInstance();
    if (!context->InitCache() || !context->InitGDIPlus() || !context->AreImagesLoaded()) {
      state.SkipWithError("the start failed");
      kvshx::ModuleDetach();
      return;
    }
    benchmark::DoNotOptimize(kvcache::CCacheManager::Instance()->GetActiveRoot()->GetDeviceCount());
    kvshx::ModuleDetach();
    (void)calls.Take();
  }
}
BENCHMARK(BM_ContextStart)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
