// The view's commands on many objects: 1 000 objects of a folder marked to
// delete and the phone's device file saved (target: under 1 s), and 100
// objects of 1 MB copied out to the clipboard (target: under 2 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/tests/TestBrowser.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

// The context over the cache library, a phone with `count` downloaded
// pictures of `bytes` each, and its pictures folder's view with every row
// selected; the body runs with the view.
template <class Body>
void WithPicturesView(benchmark::State& state, int count, std::size_t bytes, Body body) {
  plat::ui::EnsureQtApplication();
  nuvtest::ScopedDataRoot dataRoot;
  kvshx::SetControlClassRegistrar({});
  // Declared before the two fakes that are built on it, so it is destroyed after them.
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
  kvshx::CAppDatas* context = nullptr;
  // The order matters: the context is fetched only once the module is attached, and the cache is
  // started before the graphics.
  if (!kvshx::ModuleAttach(host) || !(context = kvshx::CAppDatas::GetInstance())->InitCache() || !context->InitGDIPlus()) {
    state.SkipWithError("the context did not start");
    return;
  }
  context->m_bNoDeleteConfirmation = 1;
  kvcache::ICacheDevice* device = nullptr;
  (void)kvcache::CCacheManager::Instance()->GetActiveRoot()->AddDevice("351234567890123", "MARVO", "M09", "Mon M09",
                                                                        0x0B, device);
  // The length matches the size given to AddObject below, so each object's recorded size agrees
  // with its file.
  const std::string content(bytes, 'x');
  for (int i = 0; i < count && device != nullptr; ++i) {
    kvcache::CObjectItem* item = nullptr;
    // An object that cannot be added is skipped here without an error; the comparison of the
    // selected rows with `count` further down catches the shortfall.
    if (!device->AddObject("OID" + std::to_string(i), "photo" + std::to_string(i), "jpg", 1, std::uint32_t(bytes), 0, item))
      continue;
    // 8 is the bit that SelectionCounts::Add counts as downloaded.
    item->put_CacheState(8);
    item->put_SyncState(4);
    // Gives the object a real file under its repository path. The folder has to be created first,
    // because an ofstream does not create missing directories.
    const std::filesystem::path folder = kvshx::ShellPath(plat::Utf8ToWide(item->get_RepositoryFullPath()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / item->get_WorkFileName(), std::ios::binary) << content;
  }
  // Reached with a null device when the phone could not be added, as the loop above then does
  // nothing. The module is already attached here, so it is detached before returning.
  if (device == nullptr || !device->UpdateConfig()) {
    state.SkipWithError("no phone");
    kvshx::ModuleDetach();
    return;
  }
  (void)kvshx::SetShellViewMaker(&kvshx::CShellView::Make);
  {
    // The enclosing block makes the view, the folder, the browser and the root release their
    // references before ModuleDetach runs.
    auto root = plat::ComPtr<kvshx::CShellFolder>::Adopt(new kvshx::CShellFolder(nullptr, nullptr));
    auto browser = plat::ComPtr<kvshxtest::TestBrowser>::Adopt(new kvshxtest::TestBrowser);
    kvshx::CPidlMgr pidl;
    plat::LPITEMIDLIST phone = pidl.CreatePhoneItem(u"Mon M09");
    plat::LPITEMIDLIST folderItem = pidl.CreateFolderItem(u"Mes Images", {});
    plat::LPITEMIDLIST both = pidl.Concat(phone, folderItem);
    plat::ComPtr<plat::IShellFolder> folder;
    (void)root->BindToObject(both, nullptr, plat::IShellFolder::kIid, folder.PutVoid());
    // Concat's result is deleted as well as its two parts, and only after the bind that reads it.
    for (plat::LPITEMIDLIST list : {phone, folderItem, both}) pidl.Delete(list);
    plat::ComPtr<plat::IShellView> view;
    plat::WindowHandle hwnd;
    const plat::FOLDERSETTINGS settings;
    const plat::ShellRect rect{0, 0, 800, 600};
    // The result of BindToObject was dropped, so the null test on the folder has to come first; it
    // also guards the call through the pointer.
    if (!folder || plat::Failed(folder->CreateViewObject({}, plat::IShellView::kIid, view.PutVoid())) ||
        plat::Failed(view->CreateViewWindow(nullptr, &settings, browser.Get(), &rect, &hwnd))) {
      state.SkipWithError("no view");
    } else {
      // Handles the messages left waiting by the opening of the view before the rows are counted.
      plat::ui::PumpWaitingMessages();
      // The cast relies on CShellView::Make having been set as the view maker above.
      auto* shellView = static_cast<kvshx::CShellView*>(view.Get());
      const int rows = int(plat::SendMessage(shellView->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0));
      for (int row = 0; row < rows; ++row) {
        // stateMask limits the change to the selected bit; the row's other states stay as they
        // are.
        kvshx::LVITEMW selected;
        selected.state = selected.stateMask = kvshx::LVIS_SELECTED;
        (void)plat::SendMessage(shellView->ListWindow(), kvshx::LVM_SETITEMSTATE, plat::WParam(row),
                                reinterpret_cast<plat::LParam>(&selected));
      }
      // The body runs only on a full selection, 1 000 or 100 rows here; with fewer, the time would
      // describe a smaller job than the benchmark's name says.
      if (int(shellView->SelectedRows().size()) != count)
        state.SkipWithError("the list does not show every object");
      else
        body(*shellView);
      (void)view->DestroyViewWindow();
    }
  }
  (void)kvshx::SetShellViewMaker({});
  kvshx::ModuleDetach();
}

void BM_MarkAThousandObjectsAndSave(benchmark::State& state) {
  WithPicturesView(state, 1000, 16, [&](kvshx::CShellView& view) {
    for (auto _ : state) {
      // Argument 0 marks the selected objects and 1 takes the marks back. The undo runs with the
      // clock paused, so each pass marks the same 1 000 unmarked objects and only the marking is
      // timed.
      if (view.ModifyStateObjects(0) != 1) state.SkipWithError("not marked");
      state.PauseTiming();
      (void)view.ModifyStateObjects(1);
      state.ResumeTiming();
    }
  });
}
BENCHMARK(BM_MarkAThousandObjectsAndSave)->Unit(benchmark::kMillisecond);

void BM_CopyAHundredObjectsOfOneMegabyte(benchmark::State& state) {
  // 1 << 20 is 1 048 576 bytes, so the 100 files hold about 105 MB together. The copy needs no
  // undoing between passes: the same selection is copied again each time.
  WithPicturesView(state, 100, 1 << 20, [&](kvshx::CShellView& view) {
    for (auto _ : state) {
      if (!view.CopyObjects()) state.SkipWithError("nothing on the clipboard");
    }
  });
}
BENCHMARK(BM_CopyAHundredObjectsOfOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
