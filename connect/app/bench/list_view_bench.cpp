// How long the connections list takes to refill (CChildView::RefreshList)
// with 500 connection profiles and 500 application shortcuts: every item
// made again with its picture (the fourteen fixed ones loaded, each
// shortcut's target looked up on PATH and among the desktop entries) and
// the list sorted. Headless (Qt's offscreen platform).
//
// Argument: the shortcuts' targets (0: programs that are nowhere, the
// quickest lookup; 1: "sh", found on PATH, whose desktop entry is looked for).
#include <benchmark/benchmark.h>

#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/views/ChildView.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"

namespace {

void BM_RefillThousandItems(benchmark::State& state) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)plat::ui::EnsureQtApplication();
  nuvgprs::CNUVGPRSApp app;
  for (int i = 0; i < 500; ++i) {
    nuvgprs::CONNPROFILE profile{};
    nuvgprs::InitProfile(profile);
    profile.dwType = static_cast<std::uint32_t>(i % 4);
    nuvgprs::SetProfileText(profile.szName, "Profile " + std::to_string(i));
    app.AddProfile(profile);
    nuvgprs::SHORTCUTINFO shortcut{};
    nuvgprs::SetProfileText(shortcut.szName, "Shortcut " + std::to_string(i));
    nuvgprs::SetProfileText(shortcut.szTarget, state.range(0) == 0 ? "/nowhere/program" : "sh -c true");
    shortcut.nSortKey = 1000;
    app.AddShortCut(shortcut);
  }
  app.Settings().defaultConn = 7;
  QWidget parent;
  nuvgprs::CChildView view(app, nullptr);
  if (!view.Create(&parent, 1)) {
    state.SkipWithError("the list could not be made");
    return;
  }
  for (auto _ : state) {
    view.RefreshList();
    benchmark::DoNotOptimize(view.GetItemCount());
  }
  if (view.GetItemCount() != 1002) state.SkipWithError("the list does not hold every item");
  state.counters["items"] = view.GetItemCount();
}
BENCHMARK(BM_RefillThousandItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
