// A folder of 5 000 media objects enumerated from the cache as Explorer
// asks for it: the enumerator made (every item built from the cache's
// objects) and all items fetched one at a time and freed. The target: under
// 200 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

constexpr int kEnumBenchObjects = 5000;

// Prepares a cache with one phone and 5000 objects outside the timed loop, then times making,
// draining and releasing the enumerator.
void BM_EnumerateFolderOfObjects(benchmark::State& state) {
  nuvtest::ScopedDataRoot dataRoot;
  kvshx::SetControlClassRegistrar({});
  kvshxtest::StackCallLog calls;
  kvshxtest::RecordingCommLibrary comm(calls);
  kvshxtest::CacheLibraryClient cache(calls);
  kvshx::ModuleHost host;
  host.comm = &comm;
  host.cache = &cache;
  if (!kvshxtest::WriteShellInstallation(dataRoot.root() / "install") || !kvshx::ModuleAttach(host)) {
    state.SkipWithError("the installation could not be prepared");
    return;
  }
  kvshx::CAppDatas* context = kvshx::CAppDatas::GetInstance();
  kvcache::ICacheDevice* device = nullptr;
  // The conditions run from left to right and stop at the first failure, so the active root is
  // asked for only after InitCache() has succeeded.
  if (!context->InitCache() || !context->InitGDIPlus() ||
      !kvcache::CCacheManager::Instance()->GetActiveRoot()->AddDevice("351234567890123", "MARVO", "M09 GPRS", "Anna",
                                                                      0x0B, device)) {
    state.SkipWithError("the cache could not be prepared");
    kvshx::ModuleDetach();
    return;
  }
  // Ids run from OBJ0 to OBJ4999 and sizes from 1000 to 5999, so no two objects share an id.
  for (int i = 0; i < kEnumBenchObjects; ++i) {
    kvcache::CObjectItem* item = nullptr;
    (void)device->AddObject("OBJ" + std::to_string(i), "Photo " + std::to_string(i), ".jpg", 1, 1000 + i, 0, item);
  }
  kvshx::CPidlMgr pidl;
  std::vector<std::uint8_t> folder;
  // The absolute list is the bytes of the phone item followed by those of the folder item. Each cb
  // counts its whole item, its own two bytes included, so copying cb bytes puts the next item
  // exactly where a reader steps to. Each item is freed once copied.
  for (plat::LPITEMIDLIST item : {pidl.CreatePhoneItem(u"Anna"), pidl.CreateFolderItem(u"Mes Images", {})}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(item);
    folder.insert(folder.end(), bytes, bytes + item->mkid.cb);
    pidl.Delete(item);
  }
  // An item list ends at an item whose cb is zero; without these bytes a reader would run past the
  // buffer.
  folder.insert(folder.end(), {0, 0, 0});
  const auto* folderList = reinterpret_cast<plat::LPCITEMIDLIST>(folder.data());
  std::size_t listed = 0;
  for (auto _ : state) {
    auto* list = new kvshx::CEnumIDList(folderList, plat::SHCONTF_NONFOLDERS);
    plat::LPITEMIDLIST item = nullptr;
    listed = 0;
    // The count pointer may be null only because one item is asked for at a time. Each item
    // fetched belongs to the caller, which frees it here.
    while (list->Next(1, &item, nullptr) == plat::S_OK) {
      ++listed;
      pidl.Delete(item);
    }
    list->Release();
  }
  // The counter restarts with each run, so this checks the last one.
  if (listed != std::size_t(kEnumBenchObjects)) state.SkipWithError("not every object was listed");
  state.counters["objects"] = double(listed);
  kvshx::ModuleDetach();
}
BENCHMARK(BM_EnumerateFolderOfObjects)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
