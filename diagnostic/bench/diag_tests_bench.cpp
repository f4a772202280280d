// The test page filled, in real time, for a phone on the simulator behind a
// pty at 115200 bit/s that answers each command 20 ms late: from Back on
// page 41 (page 3 shown again, its tests run on a fresh connection) until
// its buttons come back. The aim is 2 s; the counter "of_aim" below 1 meets
// it. The detection and the way to page 41 lie outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>

#include "diagnostic/DiagDialogs.h"
#include "diagnostic/DiagLayerServices.h"
#include "diagnostic/PSheetWiz.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ReportList.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace {

// Divides the mean time per iteration to give the "of_aim" counter.
constexpr double kAimMs = 2000;

void BM_TestPageFilled(benchmark::State& state) {
  nuvtest::TempDir root("nuvbench-diag");
  setenv("NUV_ROOT", root.path().c_str(), 1);
  setenv("NUV_SYSFS_ROOT", (root.path() / "no-sysfs").c_str(), 1);
  std::filesystem::create_directories(root.path() / "no-sysfs");
  plat::ResetLocations();
  // Saved so that the end of the function can put it back; in between, registry writes go to the
  // memory backend.
  const plat::RegistryBackend savedBackend = plat::SelectedRegistryBackend();
  plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
  {
    (void)plat::ui::EnsureQtApplication();
    // The objects of this block are destroyed before the registry backend is switched back. The
    // pty is declared after the phone it refers to, so it goes first.
    nuvdiag::CDiagLayerServices services;
    nuvtest::UiDriver ui;
    ui.PassOver(nuvdiag::CInitPhoneDlg::kTemplateId);
    nuvtest::PhoneSettings settings;
    settings.timing.latencyMs = 20;
    // A byte takes ten bits on a serial line with a start and a stop bit, which makes 11520 bytes
    // per second.
    settings.timing.bytesPerSecond = 115200 / 10;
    nuvtest::PhoneSim phone(nuvtest::PhoneState{}, settings);
    nuvtest::PhonePty pty(phone);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    if (map.AddDevice(pty.slavePath(), &com) != plat::err::Success) {
      state.SkipWithError("the pty could not be mapped as a COM port");
      return;
    }
    // The line settings are stored in the registry before the sheet is created and its detection
    // starts.
    nuvgprs::CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeCom, "Velmoran VX-1");
    line.SetComDevice(com, 115200);
    (void)(line >> plat::RegKey::Create(plat::HKeyCurrentUser, "SOFTWARE\\NUV\\NUVGPRS\\Line").handle());

    // Keeps the interface's events moving until the condition holds, and gives up with false after
    // 60 seconds so that a stuck test can't hang the benchmark.
    const auto pumpUntil = [&](const std::function<bool()>& done) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done()) {
        ui.Pump();
        if (std::chrono::steady_clock::now() > end) return false;
        (void)plat::MsgWaitForMultipleObjects({}, 1);
      }
      return true;
    };
    // An enabled Next button is taken as the sign that the page has finished its tests.
    const auto filled = [&] { return ui.IsEnabled(plat::ui::ID_WIZNEXT); };
    nuvdiag::CPSheetWiz sheet(1, nullptr, 0, false);
    std::size_t rows = 0;
    double totalMs = 0;
    (void)ui.RunModal([&] { return sheet.DoModal(); }, [&] {
      ui.Pump();
      ui.Click(plat::ui::ID_WIZNEXT);
      if (ui.Active().templateId() != nuvdiag::kPage3 || !pumpUntil(filled)) {
        state.SkipWithError("the phone was not detected");
        // Closes the sheet so that the modal loop ends; the iterations are never entered in this
        // case.
        ui.Click(plat::ui::IDCANCEL);
        return;
      }
      for (auto _ : state) {
        // The step forward to page 41 is left out of the benchmark's own timing; only the way back
        // and the refill are measured.
        state.PauseTiming();
        ui.Click(plat::ui::ID_WIZNEXT);  // page 41
        state.ResumeTiming();
        // A second clock next to the benchmark's own, because the "of_aim" counter needs the
        // total. It starts before the click so that work done inside the click is counted too.
        const auto start = std::chrono::steady_clock::now();
        ui.Click(plat::ui::ID_WIZBACK);
        if (!pumpUntil(filled)) state.SkipWithError("the tests did not end");
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      }
      // Read while the page is still open, before Cancel closes the sheet.
      rows = static_cast<std::size_t>(
          ui.Active().Item<plat::ui::ReportList>(nuvdiag::CPPageWiz3::kResults).GetItemCount());
      ui.Click(plat::ui::IDCANCEL);
    });
    state.counters["rows"] = static_cast<double>(rows);
    // 7500 ms over 5 iterations is a mean of 1500 ms, giving 0.75. The test avoids dividing by
    // zero when no iteration ran.
    if (state.iterations() > 0) state.counters["of_aim"] = totalMs / static_cast<double>(state.iterations()) / kAimMs;
  }
  plat::SelectRegistryBackend(savedBackend);
  plat::ResetLocations();
}
// Real time is reported because much of the run is spent waiting for the simulated phone, which
// CPU time would miss.
BENCHMARK(BM_TestPageFilled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
