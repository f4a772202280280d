// Speed of the connections log window: opening it on a log of a hundred
// thousand records (about 10 MB) - reading the file, filling the list and
// the summary, and the first paint - and sorting that list by name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "connect/network/stats/LogDlg.h"
#include "connect/network/stats/tests/ScriptedStatsHost.h"
#include "platform/clock/SystemTime.h"
#include "platform/files/Locations.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"

namespace {

constexpr std::uint32_t kBenchRecords = 100000;

// Opens, paints once and closes.
class OpenOnceLogDlg : public nuvgprs::CLogDlg {
 public:
  using CLogDlg::CLogDlg;
  // Set it before DoModal, since OnInitDialog reads it; -1 skips the column click.
  int sortColumn = -1;

 protected:
  // The whole measured run happens inside DoModal: the base class sets up the window, a click
  // sorts if asked, then the window is shown, painted and ended without any user input.
  bool OnInitDialog() override {
    CLogDlg::OnInitDialog();
    if (sortColumn >= 0) OnColumnClick(sortColumn);
    widget()->show();
    // show() only queues the paint, so the pump has to run before EndDialog for painting to be
    // part of the time.
    plat::ui::PumpWaitingMessages();
    EndDialog(plat::ui::IDOK);
    return true;
  }
};

void WriteBenchLog(nuvtest::ScriptedStatsHost& host) {
  std::vector<nuvgprs::CONNLOGRECORD> records(kBenchRecords);
  for (std::uint32_t i = 0; i < kBenchRecords; ++i) {
    records[i].type = static_cast<std::int16_t>(i % 4);
    records[i].time = *plat::FileTimeFromUnix(1709294400 + static_cast<std::int64_t>(i) * 600);
    // 7919 and 5000 share no factor, so the names come out of order (0, 2919, 838) and each of the
    // 5000 occurs 20 times, which gives the sort many equal names to settle by time.
    records[i].SetName("Connection " + std::to_string((i * 7919) % 5000));
    records[i].duration = i * 13;
    records[i].sent = i * 101;
    records[i].received = i * 977;
  }
  nuvgprs::CConnLogFile file;
  file.Open(nuvgprs::CLogDlg::GetLogFileName(host), nuvgprs::CConnLogFile::Mode::kCreate);
  file.WriteHeader();
  file.AppendRecords(records);
}

void OpenLog(benchmark::State& state, int sortColumn) {
  std::string root = (std::filesystem::temp_directory_path() / "log_dlg_bench_XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) return state.SkipWithError("no temporary folder");
  setenv("NUV_ROOT", root.c_str(), 1);
  plat::ResetLocations();
  plat::ui::EnsureQtApplication();
  nuvtest::ScriptedStatsHost host;
  WriteBenchLog(host);
  // The log is written once before the loop, so writing it is not timed.
  for (auto _ : state) {
    OpenOnceLogDlg dlg(host);
    dlg.sortColumn = sortColumn;
    // DoModal gives -1 when the log cannot be read; unchecked, a failed open would count as a very
    // fast one.
    if (dlg.DoModal() != plat::ui::IDOK) state.SkipWithError("the window did not open");
    if (dlg.Records().size() != kBenchRecords) state.SkipWithError("records missing");
  }
  unsetenv("NUV_ROOT");
  plat::ResetLocations();
  std::error_code error;
  // The error_code form does not throw when the folder cannot be removed.
  std::filesystem::remove_all(root, error);
}

void OpenLogWindowOn100000Records(benchmark::State& state) { OpenLog(state, -1); }
BENCHMARK(OpenLogWindowOn100000Records)->Unit(benchmark::kMillisecond);

void OpenLogWindowSortedByName(benchmark::State& state) { OpenLog(state, nuvgprs::CLogDlg::kName); }
BENCHMARK(OpenLogWindowSortedByName)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
