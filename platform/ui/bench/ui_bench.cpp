// Speed of the UI layer: opening and closing a dialog of 20-odd controls
// from its template, and filling a report list with the ten thousand rows a
// message or contact list can hold.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ReportList.h"
#include "ui_SampleDlg.h"

namespace {

using namespace plat::ui;

DialogTemplate Sample() { return UiTemplate<Ui::SampleDlg>(100); }

void OpenAndCloseDialog(benchmark::State& state) {
  EnsureQtApplication();
  for (auto _ : state) {
    Dialog dialog(Sample());
    if (!dialog.Create()) state.SkipWithError("no dialog");
    dialog.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    dialog.DestroyWindow();
  }
}
BENCHMARK(OpenAndCloseDialog)->Unit(benchmark::kMillisecond);

void FillReportList(benchmark::State& state) {
  EnsureQtApplication();
  Dialog dialog(Sample());
  dialog.Create();
  dialog.ShowWindow(SW_SHOW);
  auto& list = dialog.Item<ReportList>(1011);
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
  list.InsertColumn(1, "Number", LVCFMT_LEFT, 100);
  list.InsertColumn(2, "Date", LVCFMT_RIGHT, 80);
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    list.SetRedraw(false);
    for (int i = 0; i < rows; ++i) {
      const int row = list.InsertItem(i, "Contact " + std::to_string(i));
      list.SetItemText(row, 1, "+3361234" + std::to_string(i));
      list.SetItemText(row, 2, "2024-03-01");
      list.SetItemData(row, static_cast<std::uint64_t>(i));
    }
    list.SetRedraw(true);
    PumpWaitingMessages();  // the view lays itself out and paints
    state.PauseTiming();
    list.DeleteAllItems();
    PumpWaitingMessages();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(FillReportList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
