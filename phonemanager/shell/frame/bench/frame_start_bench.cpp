// From the program's start to its shown main window: the application object
// made and started (data folders, settings, frame, tab view, the profile
// opened on the demonstration phone and its file loaded, the address book
// list filled and shown), with 1 000, 10 000 and 100 000 contacts in the
// profile and, side by side, with an empty one. The demonstration phone's pauses run on virtual
// time, so only our own work is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/DataFolders.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/ForkedSetup.h"
#include "testing/VirtualTime.h"

namespace {

using namespace dravinsel;

// A data root with the demonstration profile, selected automatically, whose
// profile file holds `contacts` contacts of two numbers each.
struct Profile {
  explicit Profile(int contacts) {
    // The data folders the program works out at its first start, so that the
    // profile file is written where the program will look for it.
    CAppProfile app;
    (void)InitDataFolders(app, SystemDataFolderSources(CGSMSync::GetProgramFolder(), "NUV"));
    (void)manager.CreateVirtualProfile();
    plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    (void)settings.SetDword("ManualSelectProfile", 0);
    // The document is made and saved in a child process: freed here, it
    // would leave this process's heap in pieces no program start has.
    ok = nuvtest::RunInChildProcess([&] {
      CGSMSyncDoc doc(&manager);
      manager.SetDocument(&doc);
      for (int i = 0; i < contacts; ++i) {
        auto c = std::make_unique<CContact>("Name" + std::to_string(i), "First", "Company " + std::to_string(i % 50));
        c->AddNumber("", "06" + std::to_string(10000000 + i), storage::kComputer, -1, numtype::kMobile);
        c->AddNumber("", "01" + std::to_string(40000000 + i), storage::kComputer, -1, numtype::kMain);
        doc.AddUser(std::move(c));
      }
      const bool saved = manager.SaveProfileFile();
      manager.SetDocument(nullptr);
      return saved;
    });
  }
  nuvtest::ScopedDataRoot root;
  CSyncManager manager{nullptr, nullptr};
  bool ok = false;
};

void BM_StartToShownWindow(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  Profile profile(contacts);
  if (!profile.ok) state.SkipWithError("the profile file was not saved");
  (void)plat::ui::EnsureQtApplication();
  nuvtest::VirtualTimeScope clock;
  for (auto _ : state) {
    auto app = std::make_unique<CGSMSync>();
    if (!app->InitInstance()) {
      state.SkipWithError("the start failed");
      break;
    }
    plat::ui::PumpWaitingMessages();
    const plat::ui::ReportList* list = app->GetMainFrame()->GetTabView()->GetCurrentList();
    const int rows = list != nullptr ? list->GetItemCount() : -1;
    if (!app->GetMainFrame()->IsFrameVisible() || rows != 2 * contacts) {
      state.SkipWithError(("the window does not show the contacts: " + std::to_string(rows) + " rows").c_str());
      app->ExitInstance();
      break;
    }
    state.PauseTiming();
    app->ExitInstance();
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToShownWindow)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
