// A folder view from CreateViewWindow to its first paint, its list empty:
// the view window, the side panel, the phone panel, the splitter and the
// list made, laid out and painted, then destroyed again. The target: under
// 100 ms.
#include <benchmark/benchmark.h>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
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

void BM_ViewToFirstPaint(benchmark::State& state) {
  plat::ui::EnsureQtApplication();
  nuvtest::ScopedDataRoot dataRoot;
  kvshx::SetControlClassRegistrar({});
  kvshxtest::StackCallLog calls;
  kvshxtest::RecordingCommLibrary comm(calls);
  kvshxtest::CacheLibraryClient cache(calls);
  if (!kvshxtest::WriteShellInstallation(dataRoot.root() / "install")) {
    state.SkipWithError("the installation could not be written");
    return;
  }
  kvshx::ModuleHost host;
  host.comm = &comm;
  host.cache = &cache;
  if (!kvshx::ModuleAttach(host) || !kvshx::CAppDatas::GetInstance()->InitCache() ||
      !kvshx::CAppDatas::GetInstance()->InitGDIPlus()) {
    state.SkipWithError("the context did not start");
    return;
  }
  // The pointer is not used afterwards: the phone only has to exist, and since no object is added
  // to it the list stays empty.
  kvcache::ICacheDevice* device = nullptr;
  (void)kvcache::CCacheManager::Instance()->GetActiveRoot()->AddDevice("351234567890123", "MARVO", "M09", "Mon M09",
                                                                        0x0B, device);
  (void)kvshx::SetShellViewMaker(&kvshx::CShellView::Make);
  {
    // These references end with the enclosing block, before the view maker is cleared and the
    // module detached.
    auto root = plat::ComPtr<kvshx::CShellFolder>::Adopt(new kvshx::CShellFolder(nullptr, nullptr));
    auto browser = plat::ComPtr<kvshxtest::TestBrowser>::Adopt(new kvshxtest::TestBrowser);
    kvshx::CPidlMgr pidl;
    plat::LPITEMIDLIST phone = pidl.CreatePhoneItem(u"Mon M09");
    // The result is dropped here; a failed bind shows as a null folder, which the loop tests
    // before using it.
    plat::ComPtr<plat::IShellFolder> folder;
    (void)root->BindToObject(phone, nullptr, plat::IShellFolder::kIid, folder.PutVoid());
    pidl.Delete(phone);
    const plat::FOLDERSETTINGS settings;
    const plat::ShellRect rect{0, 0, 800, 600};
    for (auto _ : state) {
      // View and window are new in each pass, while the folder and the browser are reused, so
      // their creation is not part of the time.
      plat::ComPtr<plat::IShellView> view;
      plat::WindowHandle hwnd;
      if (!folder || plat::Failed(folder->CreateViewObject({}, plat::IShellView::kIid, view.PutVoid())) ||
          plat::Failed(view->CreateViewWindow(nullptr, &settings, browser.Get(), &rect, &hwnd))) {
        state.SkipWithError("no view");
        break;
      }
      // Rendering into an image makes the paint happen inside the timed part, instead of whenever
      // the window would next be painted.
      const QImage painted = kvshx::NSRenderWindow(hwnd);
      // Keeps the compiler from treating the painted image as unused.
      benchmark::DoNotOptimize(painted.constBits());
      // Taking the view down is not timed.
      state.PauseTiming();
      (void)view->DestroyViewWindow();
      // Released by hand while the clock is paused; left to the end of the loop body, the release
      // would fall after ResumeTiming and be counted.
      view.Reset();
      state.ResumeTiming();
    }
  }
  (void)kvshx::SetShellViewMaker({});
  kvshx::ModuleDetach();
}
BENCHMARK(BM_ViewToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
