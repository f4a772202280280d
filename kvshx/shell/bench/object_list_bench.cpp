// The object list of a folder of 5 000 media objects: every item built as
// the enumerator gives it, every cell's text computed (the list keeps
// them once given), the rows sorted by name; and 2 000 objects sorted by
// their cache state, each state read once for the sort. Targets: under
// 500 ms each.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/ObjectList.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ResourceModule.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace kvshx;

// A cache object with fixed answers: both state calls store the value and, through the comma
// operator, return true, so a sort never meets an unreadable state.
class BenchObject : public ICacheObjectLink {
 public:
  BenchObject(std::u16string id, std::uint32_t sync, std::uint32_t cache) : id_(std::move(id)), sync_(sync), cache_(cache) {}
  std::u16string ObjectId() const override { return id_; }
  bool GetCacheState(std::uint32_t& state) override { return state = cache_, true; }
  bool GetSyncState(std::uint32_t& state) override { return state = sync_, true; }

 private:
  std::u16string id_;
  std::uint32_t sync_, cache_;
};

// Owns the items and everything the cell texts are read from. The number in a name is i * 7919
// modulo count; as 7919 shares no factor with 5000 or 2000, each number occurs once. With 5000
// objects, item 1 is "Photo 2919.jpg" and item 2 is "Photo 838.jpg".
struct BenchFolder {
  explicit BenchFolder(int count) : module(CResourceModule::LoadOwn()), names(module.get()) {
    static constexpr std::uint32_t kCacheStates[] = {0x2, 0x4, 0x8, 0x18, 0x20, 0};
    static constexpr std::uint32_t kSyncStates[] = {2, 4, 8};
    for (int i = 0; i < count; ++i) {
      const std::u16string id = u"OBJ" + std::u16string(std::to_string(i).begin(), std::to_string(i).end());
      // Names out of order, so that the sort has work.
      const std::string name = "Photo " + std::to_string((i * 7919) % count) + ".jpg";
      CPidlFindData data;
      // The remainder is taken before 1000 is added, so sizes stay between 1000 and 100999; item
      // 4999 gets 84963 + 1000 = 85963.
      data.nFileSizeLow = 1000 + std::uint32_t(i) * 37 % 100000;
      data.dwFileAttributes = kPidlNormalFile;
      items.push_back(pidl.CreateItem(PT_FILE, std::u16string(name.begin(), name.end()), data, id));
      // Both states cycle with the index: item 7 gets sync state 4 and cache state 0x4.
      objects[id] = std::make_shared<BenchObject>(id, kSyncStates[i % 3], kCacheStates[i % 6]);
    }
    sources.module = module.get();
    sources.names = &names;
    // The lookup captures this, so the folder must stay where it was built while its sources are
    // in use. An unknown id gives a null link.
    sources.objects = [this](std::u16string_view id) -> std::shared_ptr<ICacheObjectLink> {
      const auto found = objects.find(std::u16string(id));
      return found != objects.end() ? found->second : nullptr;
    };
  }
  // The items are raw lists that nothing else frees. The destructor's body runs before the members
  // go, so pidl is still there to delete them.
  ~BenchFolder() {
    for (plat::LPITEMIDLIST item : items) pidl.Delete(item);
  }
  CPidlMgr pidl;
  // Must stay declared before names, which the constructor builds from module.get(); members are
  // constructed in the order of their declaration.
  std::unique_ptr<CResourceModule> module;
  CCategoryNames names;
  CListCellSources sources;
  std::vector<plat::LPITEMIDLIST> items;
  std::map<std::u16string, std::shared_ptr<ICacheObjectLink>> objects;
};

void BM_FillAndSortObjects(benchmark::State& state) {
  BenchFolder folder(5000);
  std::size_t characters = 0;
  for (auto _ : state) {
    characters = 0;
    // The rows are built anew in each run, so every sort starts from the folder's scrambled order
    // and not from a sorted result.
    std::vector<CListSortRow> rows;
    rows.reserve(folder.items.size());
    for (plat::LPITEMIDLIST item : folder.items) {
      for (int column = 0; column < kListObjectColumns; ++column)
        characters += ListCellText(folder.sources, item, column).size();
      rows.push_back(ListSortRowOf(item, 0, folder.sources.objects));
    }
    benchmark::DoNotOptimize(SortListRows(rows, 0, true));
  }
  // A sum of zero means that every cell came back empty, and the time would then say nothing about
  // computing texts.
  if (characters == 0) state.SkipWithError("no cell had a text");
  state.counters["objects"] = double(folder.items.size());
}
BENCHMARK(BM_FillAndSortObjects)->Unit(benchmark::kMillisecond);

void BM_SortObjectsByState(benchmark::State& state) {
  BenchFolder folder(2000);
  for (auto _ : state) {
    std::vector<CListSortRow> rows;
    rows.reserve(folder.items.size());
    // The row is made for column 4, the same column the sort below is given. The 2000 objects
    // share six cache states, about 333 to each, so the sort meets many equal keys.
    for (plat::LPITEMIDLIST item : folder.items) rows.push_back(ListSortRowOf(item, 4, folder.sources.objects));
    benchmark::DoNotOptimize(SortListRows(rows, 4, false));
  }
  state.counters["objects"] = double(folder.items.size());
}
BENCHMARK(BM_SortObjectsByState)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
