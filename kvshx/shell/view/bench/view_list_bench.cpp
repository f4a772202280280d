// The object list of a pictures folder in its view: 5 000 objects of the
// cache enumerated, inserted and sorted by name with the first screen of
// rows painted (their cells asked for); 2 000 objects sorted by their cache
// state from a header click. The targets: under 500 ms each.
#include <benchmark/benchmark.h>

#include <string>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/tests/TestBrowser.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

// The context over the cache library with one phone holding `objects` pictures.
class ListBench {
 public:
  // Builds everything up to the open view, so the benchmarks time only their own loops. ok_
  // carries the first failure through: later steps that depend on it are skipped, and callers must
  // check ok() before using view().
  explicit ListBench(int objects) {
    plat::ui::EnsureQtApplication();
    kvshx::SetControlClassRegistrar({});
    host_.comm = &comm_;
    host_.cache = &cache_;
    ok_ = kvshxtest::WriteShellInstallation(dataRoot_.root() / "install") && kvshx::ModuleAttach(host_) &&
          kvshx::CAppDatas::GetInstance()->InitCache() && kvshx::CAppDatas::GetInstance()->InitGDIPlus();
    if (!ok_) return;
    kvcache::ICacheDevice* device = nullptr;
    ok_ = kvcache::CCacheManager::Instance()->GetActiveRoot()->AddDevice("351234567890123", "MARVO", "M09", "Mon M09",
                                                                          0x0B, device);
    // ok_ in the condition ends the loop at the first object that cannot be added.
    for (int i = 0; ok_ && i < objects; ++i) {
      kvcache::CObjectItem* item = nullptr;
      // Names and states in no order of their own.
      const int key = (i * 7919) % objects;
      ok_ = device->AddObject("OBJ" + std::to_string(i), "photo " + std::to_string(key), ".jpg", 1,
                              std::uint32_t(1000 + key), 0, item);
      // Spreads the objects evenly over five single-bit states, 2, 4, 8, 16 and 32: key 2919
      // leaves 4, so its state is 1 << 5 = 32.
      if (ok_) item->put_CacheState(std::uint32_t(1) << (1 + key % 5));
    }
    (void)kvshx::SetShellViewMaker(&kvshx::CShellView::Make);
    root_ = plat::ComPtr<kvshx::CShellFolder>::Adopt(new kvshx::CShellFolder(nullptr, nullptr));
    browser_ = plat::ComPtr<kvshxtest::TestBrowser>::Adopt(new kvshxtest::TestBrowser);
    plat::LPITEMIDLIST phone = pidl_.CreatePhoneItem(u"Mon M09");
    plat::LPITEMIDLIST pictures = pidl_.CreateFolderItem(u"Mes Images", {});
    plat::LPITEMIDLIST both = pidl_.Concat(phone, pictures);
    plat::ComPtr<plat::IShellFolder> folder;
    ok_ = ok_ && plat::Succeeded(root_->BindToObject(both, nullptr, plat::IShellFolder::kIid, folder.PutVoid())) &&
          plat::Succeeded(folder->CreateViewObject({}, plat::IShellView::kIid, view_.PutVoid()));
    // The items are freed whether or not the bind succeeded, and only after it has read them.
    pidl_.Delete(phone);
    pidl_.Delete(pictures);
    pidl_.Delete(both);
    const plat::FOLDERSETTINGS settings;
    const plat::ShellRect rect{0, 0, 900, 700};
    plat::WindowHandle hwnd;
    ok_ = ok_ && plat::Succeeded(view_->CreateViewWindow(nullptr, &settings, browser_.Get(), &rect, &hwnd));
    hwnd_ = hwnd;
  }
  // The references are dropped by hand because members are destroyed only after this body, which
  // would be after ModuleDetach. The window goes before the view that owns it, and the module
  // last.
  ~ListBench() {
    // view_ is null when the constructor stopped early or no view was made.
    if (view_) (void)view_->DestroyViewWindow();
    view_.Reset();
    browser_.Reset();
    root_.Reset();
    (void)kvshx::SetShellViewMaker({});
    kvshx::ModuleDetach();
  }
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] kvshx::CShellView* view() const { return static_cast<kvshx::CShellView*>(view_.Get()); }
  [[nodiscard]] plat::WindowHandle window() const { return hwnd_; }

 private:
  // Declaration order counts: calls_ must precede the two fakes initialised with it, and the data
  // root, declared first, is destroyed last.
  nuvtest::ScopedDataRoot dataRoot_;
  kvshxtest::StackCallLog calls_;
  kvshxtest::RecordingCommLibrary comm_{calls_};
  kvshxtest::CacheLibraryClient cache_{calls_};
  kvshx::ModuleHost host_;
  kvshx::CPidlMgr pidl_;
  plat::ComPtr<kvshx::CShellFolder> root_;
  plat::ComPtr<kvshxtest::TestBrowser> browser_;
  plat::ComPtr<plat::IShellView> view_;
  plat::WindowHandle hwnd_;
  bool ok_ = false;
};

void BM_FillAndSortFiveThousand(benchmark::State& state) {
  ListBench bench(5000);
  if (!bench.ok()) {
    state.SkipWithError("the view did not open");
    return;
  }
  for (auto _ : state) {
    // Each pass fills the list of the same open view again; adding the 5 000 objects and opening
    // the window happened before the loop.
    bench.view()->FillList(false);
    const QImage painted = kvshx::NSRenderWindow(bench.window());
    benchmark::DoNotOptimize(painted.constBits());
  }
  // Reported beside the time, so that a list holding fewer than 5 000 rows shows up in the
  // results.
  state.counters["rows"] = double(plat::SendMessage(bench.view()->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0));
}
BENCHMARK(BM_FillAndSortFiveThousand)->Unit(benchmark::kMillisecond);

void BM_SortTwoThousandByState(benchmark::State& state) {
  ListBench bench(2000);
  if (!bench.ok()) {
    state.SkipWithError("the view did not open");
    return;
  }
  // The list is not refilled between passes, so from the second click on, the sort starts from the
  // order the previous one left.
  for (auto _ : state) bench.view()->OnColumnClick(4);
  state.counters["rows"] = double(plat::SendMessage(bench.view()->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0));
}
BENCHMARK(BM_SortTwoThousandByState)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
