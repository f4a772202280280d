// From Connect to the phone's CONNECT, in real time, on the phone simulator
// behind a pty at 115200 bit/s answering each command 20 ms late: the
// controller's checks, the mobile's set-up and the platform's dial through
// the suite's modem, then a hang-up outside the timing. Set against the
// phone's own answer time (20 ms and the wire time of every answer, from the
// bytes the phone sent) plus the fixed waits of the flow (the dial status
// window stays five seconds after the connection is up; the generic model
// has no port release delay): the aim is within 1.5 times that, the counter
// "of_aim" (below 1 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "connect/network/controller/tests/ConnectFlowFixture.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace nuvgprs;
using namespace nuvgprs::connecttest;

constexpr std::uint32_t kLineSpeed = 115200;
constexpr std::uint32_t kLatencyMs = 20;
constexpr double kBytesPerSecond = kLineSpeed / 10.0;
// The dial status window closes itself five seconds after the connection.
constexpr double kFixedWaitMs = 5000;

void BM_ConnectToDial(benchmark::State& state) {
  nuvtest::TrustedDataRoot root(std::filesystem::path(RASAPI32_PROVIDER).parent_path(), "nuvbench-connect");
  if (!root.trusted()) {
    state.SkipWithError("the build folder is not a trusted place for code");
    return;
  }
  const plat::RegistryBackend savedBackend = plat::SelectedRegistryBackend();
  plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
  root.Provide(RASAPI32_PROVIDER, "Rasapi32.so");
  {
    nuvtest::TraceCapture trace(root.root());
    (void)plat::ui::EnsureQtApplication();
    nuvtest::UiDriver ui;
    ui.PassOver(CDialStatusDlg::kTemplateId);
    FallbackHost host;
    CNUVGPRSApp app(trace.client(), &host);
    app.SetProgramPath(root.root() / "program" / "NUVGPRS");
    CConnectionManagerServices services(app);
    CGPRSUI controller(app, std::unique_ptr<plat::ui::TrayIcon>(), nullptr, "NUV");
    services.SetController(&controller);
    RecordingStatsWindow stats;
    RecordingConnectionsWindow list;
    RecordingWizard wizard;
    controller.SetStatsWindow(&stats);
    controller.SetConnectionsWindow(&list);
    controller.SetProfileWizard(&wizard);
    plat::ras::SetDialTimings(plat::ras::DialTimings{.answerMs = 60000, .connectMs = 60000, .hangUpLingerMs = 0});

    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.timing.latencyMs = kLatencyMs;
    settings.timing.bytesPerSecond = static_cast<std::uint32_t>(kBytesPerSecond);
    std::mutex bytesLock;
    std::size_t phoneBytes = 0;
    std::size_t hostCommands = 0;
    bool counting = false;
    // A fresh phone for every run: a pty has no modem control lines, so the
    // hang-up's DTR drop never reaches the simulator, which would stay in its
    // data call and make the next run escape from it first.
    std::optional<nuvtest::PhoneSim> phone;
    std::optional<nuvtest::PhonePty> pty;
    const auto freshPhone = [&]() -> bool {
      pty.reset();
      phone.emplace(nuvtest::PhoneState{}, settings);
      phone->SetTrace([&](char direction, std::string_view bytes) {
        std::lock_guard guard(bytesLock);
        if (!counting) return;
        if (direction == 'H') {
          for (const char c : bytes) hostCommands += c == '\r' ? 1 : 0;
        } else {
          phoneBytes += bytes.size();
        }
      });
      pty.emplace(*phone);
      const std::uint16_t com = nuvtest::DeclareSuiteModem(pty->slavePath(), kFlowModemKey, kFlowModemInit);
      if (com == 0) return false;
      app.GetLine().SetComDevice(com, 57600);
      return true;
    };
    app.GetLine().SetTypeAndName(4, "Phone");
    if (!freshPhone()) {
      state.SkipWithError("the suite's modem could not be declared");
    } else {
      RecordSimulatedMobile(app.Settings());
      app.AddProfile(SimulatedProfile(kFlowProfile));
      (void)app.CreateRASConnection(0, kFlowProfile);

      double answerMs = 0;
      double connectMs = 0;
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
          std::lock_guard guard(bytesLock);
          phoneBytes = 0;
          hostCommands = 0;
          counting = true;
        }
        const int result = controller.Connect(0);
        connectMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        {
          std::lock_guard guard(bytesLock);
          counting = false;
          answerMs += static_cast<double>(hostCommands) * kLatencyMs + 1000.0 * static_cast<double>(phoneBytes) / kBytesPerSecond;
        }
        app.HangUpAndWait(nullptr);
        const bool ready = freshPhone();
        state.ResumeTiming();
        if (result != 1 || !ready) {
          state.SkipWithError("the profile did not connect");
          break;
        }
      }
      const double n = state.iterations() != 0 ? static_cast<double>(state.iterations()) : 1.0;
      state.counters["phone_answer_ms"] = answerMs / n;
      state.counters["fixed_wait_ms"] = kFixedWaitMs;
      state.counters["of_aim"] = (connectMs / n) / (1.5 * (answerMs / n + kFixedWaitMs));
    }
    if (phone) phone->SetTrace({});
    pty.reset();
    plat::ras::SetDialTimings(plat::ras::DialTimings{});
  }
  plat::SelectRegistryBackend(savedBackend);
}

BENCHMARK(BM_ConnectToDial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

NUV_BENCHMARK_MAIN();
