/*
 * Runs the controller's connect flow end to end in one process, down to a line answered by a
 * simulated phone. SetUp changes process-wide state (registry back end, dial timings, virtual
 * time) and then builds the application, its services and the controller on it. A test calls
 * StartPhone, enters through ConnectWithDialogs, and reads the recorders, the message boxes and
 * the bytes the host sent. TearDown hangs up what is left, then takes the objects down from the
 * controller to the root folder and restores the back end.
 */
#pragma once
// What the connection flow's tests share: the phone simulator behind a pty
// as a COM port, the suite's modem declared on it with its own init string,
// a packet-data profile with its phone-book entry, the platform's dial-up
// provider bound by name from a trusted folder, the memory registry, the UI
// driver for the boxes and dialogs, and recording stand-ins for the
// statistics window, the connections list and the profile wizard. On
// virtual time.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/controller/ConnectionManagerServices.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/tests/SimulatedMobile.h"
#include "connect/network/dialstatus/DialStatusDlg.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/clock/Clock.h"
#include "platform/ras/RasConnections.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/TrayIcon.h"
#include "testing/SuiteModem.h"
#include "testing/TraceCapture.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs::connecttest {

inline constexpr const char* kFlowProfile = "Simulated GPRS";
// ExpectPutBack compares the registry with this value, so a flow that changes the modem's init
// string must restore exactly this text.
inline constexpr const char* kFlowModemInit = "&C1&D2";
inline const std::string kFlowModemKey = std::string(plat::tapi::TapiProvider::kModemClassKey) + "\\0000";

// Its answers follow from the calls it has received: it exists after the first Recreate, has a
// connection to show once Start got a non-null handle, and is visible after ShowOnTop.
class RecordingStatsWindow : public IConnectionStatsWindow {
 public:
  void Recreate(bool, std::string_view portText) override { ports.emplace_back(portText); }
  void MarkConnected(std::uint64_t) override {
    // Counted before the hook runs, so onDial already sees the current dial in the number; the
    // hook runs inside the caller's MarkConnected.
    ++dials;
    if (onDial) onDial();
  }
  bool Start(plat::ras::HRASCONN connection, std::uint32_t) override {
    started = connection;
    return true;
  }
  void ShowOnTop() override { ++shown; }
  bool Exists() override { return !ports.empty(); }
  bool HasConnectionToShow() override { return started != nullptr; }
  bool IsVisible() override { return shown != 0; }
  // Leaves `shown` alone, so IsVisible stays true after a Hide.
  void Hide() override {}
  void SetTopMost(bool) override {}
  std::vector<std::string> ports;
  int dials = 0;
  int shown = 0;
  plat::ras::HRASCONN started = nullptr;
  std::function<void()> onDial;
};

class RecordingConnectionsWindow : public IConnectionsWindow {
 public:
  // One list keeps the order of both kinds of change: "Simulated GPRS+" for connected, "Simulated
  // GPRS-" for cleared.
  void SetConnected(std::string_view name, bool on) override { marks.push_back(std::string(name) + (on ? "+" : "-")); }
  void DetectDevices() override { ++detections; }
  std::vector<std::string> marks;
  int detections = 0;
};

class RecordingWizard : public IProfileWizardRuns {
 public:
  void NewProfile() override { runs.emplace_back("new"); }
  void ModifyProfile(int index) override { runs.push_back("modify " + std::to_string(index)); }
  void RepairRun() override { runs.emplace_back("repair"); }
  std::vector<std::string> runs;
};

// Notes what failed and returns the preset answer; the second string is left as the caller passed
// it.
class FallbackHost : public IAppHost {
 public:
  int RunFallbackDialog(const std::string& failed, std::string&, bool) override {
    asked.push_back(failed);
    return answer;
  }
  int answer = 0;
  std::vector<std::string> asked;
};

class ConnectFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked here and not in the constructor, where a derived fixture's override would not be
    // reached yet. AddProfile relies on the stored answer too.
    provideDialUp_ = ProvidesDialUp();
    root_.emplace(std::filesystem::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-connect");
    // GTEST_FAIL returns from SetUp, so everything built below stays empty; TearDown repeats this
    // test before it touches any of it.
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
    if (provideDialUp_) root_->Provide(RASAPI32_PROVIDER, "Rasapi32.so");
    trace_.emplace(root_->root());
    time_.emplace();
    (void)plat::ui::EnsureQtApplication();
    ui_.emplace();
    ui_->PassOver(CDialStatusDlg::kTemplateId);
    app_.emplace(trace_->client(), &host_);
    app_->SetProgramPath(root_->root() / "program" / "NUVGPRS");
    services_.emplace(*app_);
    controller_.emplace(*app_, std::unique_ptr<plat::ui::TrayIcon>(), nullptr, "NUV");
    // The services are built before the controller exists, so the link back to it is set
    // afterwards.
    services_->SetController(&*controller_);
    controller_->SetStatsWindow(&stats_);
    controller_->SetConnectionsWindow(&list_);
    controller_->SetProfileWizard(&wizard_);
    // The dial's answers come at once; the line goes at once after a hang-up.
    plat::ras::SetDialTimings(plat::ras::DialTimings{.answerMs = 60000, .connectMs = 60000, .hangUpLingerMs = 0});
  }
  void TearDown() override {
    // After a refused root the back end was never saved, and restoring it would select a mere
    // default value.
    if (!root_ || !root_->trusted()) return;
    // Every line a scenario left (a failed dial's too) goes before the next.
    for (int round = 0; round < 200; ++round) {
      std::vector<plat::ras::RASCONNA> lines(8);
      // As in the Windows call, the size in the first record tells the callee which layout the
      // caller uses.
      lines[0].dwSize = sizeof(plat::ras::RASCONNA);
      auto bytes = static_cast<std::uint32_t>(lines.size() * sizeof(plat::ras::RASCONNA));
      std::uint32_t count = 0;
      if (plat::ras::EnumConnections(lines.data(), &bytes, &count) != 0 || count == 0) break;
      for (std::uint32_t i = 0; i < count && i < lines.size(); ++i) (void)plat::ras::HangUp(lines[i].hrasconn);
      plat::Sleep(50);
    }
    plat::ras::SetDialTimings(plat::ras::DialTimings{});
    // Controller and services were both built on *app_, so they must go before it.
    controller_.reset();
    services_.reset();
    app_.reset();
    ui_.reset();
    // The pty was built on the phone and must be gone before it.
    pty_.reset();
    phone_.reset();
    time_.reset();
    trace_.reset();
    plat::SelectRegistryBackend(savedBackend_);
    root_.reset();
  }

  // The phone behind a pty, the suite's modem on its port, the recorded
  // mobile and a packet-data profile with its entry.
  void StartPhone(nuvtest::PhoneState state = {}, nuvtest::PhoneSettings settings = attest::QuietLine()) {
    phone_.emplace(std::move(state), std::move(settings));
    // Set before the pty opens the phone to the host, so the record starts with the first byte.
    phone_->SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard guard(sentLock_);
      sent_ += bytes;
    });
    pty_.emplace(*phone_);
    const std::uint16_t com = nuvtest::DeclareSuiteModem(pty_->slavePath(), kFlowModemKey, kFlowModemInit);
    ASSERT_NE(com, 0u);
    app_->GetLine().SetTypeAndName(4, "Phone");
    // The same speed as the recorded mobile's gprsSpeed, by which the dial finds its modem.
    app_->GetLine().SetComDevice(com, 57600);
    RecordSimulatedMobile(app_->Settings());
    AddProfile(kFlowProfile, 0, "internet");
  }
  void AddProfile(const char* name, std::uint32_t kind, const char* apn) {
    app_->AddProfile(SimulatedProfile(name, kind, apn));
    // The profile is added either way; the dial-up entry is left out for kind 3 and on a system
    // without dial-up networking.
    if (kind != 3 && provideDialUp_) {
      ASSERT_TRUE(app_->CreateRASConnection(kind, name));
    }
  }
  std::string ModemInit() {
    // The fallback text tells a missing value from an empty one.
    return plat::RegKey::Open(plat::HKeyLocalMachine, kFlowModemKey).GetString("UserInit", "<none>");
  }
  std::string HostBytes() {
    std::lock_guard guard(sentLock_);
    return sent_;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const nuvtest::MessageBoxRecord& box : ui_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // What every way through the dial-up attempts leaves behind.
  void ExpectPutBack() {
    EXPECT_EQ(ModemInit(), kFlowModemInit) << "the modem's own init string is back";
    EXPECT_TRUE(controller_->DialogStack().empty()) << "the status window is gone";
    EXPECT_EQ(controller_->GetState(), CGPRSUI::kStateIdle);
  }
  // Plays the scripts in the order the dialogs appear, and returns Connect's result.
  int ConnectWithDialogs(const std::vector<std::function<void()>>& scripts) {
    std::function<int(std::size_t)> run = [&](std::size_t next) -> int {
      if (next == scripts.size()) return controller_->Connect(0);
      // The nesting runs backwards: with scripts {a, b}, the outer RunModal gets b and the inner
      // one a, and Connect runs inside both. The innermost script thus serves the first dialog.
      return ui_->RunModal([&] { return run(next + 1); }, scripts[scripts.size() - 1 - next]);
    };
    return run(0);
  }

  // Whether the system has dial-up networking (its provider in the install).
  virtual bool ProvidesDialUp() const { return true; }
  // The exclamation beeps beyond those of the message boxes' icons.
  [[nodiscard]] std::size_t FlowBeeps() const {
    std::size_t beeps = 0;
    for (const unsigned beep : ui_->Beeps()) beeps += beep == plat::ui::MB_ICONEXCLAMATION ? 1 : 0;
    for (const nuvtest::MessageBoxRecord& box : ui_->MessageBoxes()) {
      // Each exclamation box accounts for one beep: three exclamation beeps and one such box leave
      // 2.
      beeps -= (box.style & plat::ui::MB_ICONMASK) == plat::ui::MB_ICONEXCLAMATION ? 1 : 0;
    }
    return beeps;
  }

  bool provideDialUp_ = true;
  std::optional<nuvtest::TrustedDataRoot> root_;
  plat::RegistryBackend savedBackend_{};
  std::optional<nuvtest::TraceCapture> trace_;
  std::optional<nuvtest::VirtualTimeScope> time_;
  std::optional<nuvtest::UiDriver> ui_;
  // The application holds this object's address, as the controller does those of the three
  // recorders; TearDown resets both while these members still live.
  FallbackHost host_;
  std::optional<CNUVGPRSApp> app_;
  std::optional<CConnectionManagerServices> services_;
  std::optional<CGPRSUI> controller_;
  RecordingStatsWindow stats_;
  RecordingConnectionsWindow list_;
  RecordingWizard wizard_;
  std::optional<nuvtest::PhoneSim> phone_;
  std::optional<nuvtest::PhonePty> pty_;
  // Guards sent_, which the phone's trace callback appends to and HostBytes copies.
  std::mutex sentLock_;
  std::string sent_;
};

}  // namespace nuvgprs::connecttest
