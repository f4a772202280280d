// The diagnostic wizard on a simulated phone behind a real pty, on virtual
// time: the search, the choice, the mobile detection with its SIM codes and
// the test page, checked against what gammu (a phone tool written by
// others) reads from the same phone and against Python's view of the free
// disk space; the wireless LAN rows on a simulated adapter record; the
// details dialog; screenshots of the pages and dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "connect/device/tests/DeviceFixture.h"
#include "connect/network/wifi/NDISGeneric.h"
#include "connect/network/wifi/NDISInfos.h"
#include "diagnostic/DiagDialogs.h"
#include "diagnostic/DiagLayerServices.h"
#include "diagnostic/PSheetWiz.h"
#include "diagnostic/Session.h"
#include "platform/clock/Clock.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ReportList.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/phonesim/CommandFamily.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/tests/ChildProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvdiag {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;
using Rows = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kGammu = "/usr/bin/gammu";
constexpr int kGammuTimeoutMs = 60'000;
constexpr int kSerialBox = 1006;
constexpr int kTapiBox = 1026;
constexpr int kDeviceList = 1014;
constexpr int kDiagnosisButton = 1513;

// "Key    : value" lines of gammu's output.
std::map<std::string, std::string> GammuFields(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 3);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    fields[line.substr(0, line.find_last_not_of(' ', colon) + 1)] = value;
  }
  return fields;
}

// Answers the first `unreadable` "+CPIN?" as a phone without a readable
// SIM, then lets the phone answer; counts the reads.
class PinReads : public nuvtest::CommandFamily {
 public:
  explicit PinReads(int unreadable) : unreadable_(unreadable) {}
  bool Execute(const nuvtest::AtCommand& c, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (c.name != "+CPIN" || c.form != nuvtest::AtForm::Read) return false;
    if (reads_++ >= unreadable_) return false;
    reply.Cme(10);
    return true;
  }

 private:
  int unreadable_;
  int reads_ = 0;
};

// Ready at once, then the SIM gives no answer to "+CPIN?" (a model still
// starting up asks until it does).
class PinReadyOnce : public nuvtest::CommandFamily {
 public:
  bool Execute(const nuvtest::AtCommand& c, nuvtest::CommandContext& ctx, nuvtest::Reply& reply) override {
    if (c.name != "+CPIN" || c.form != nuvtest::AtForm::Read || ctx.state.sim.state != nuvtest::SimState::Ready) return false;
    if (readyReads_++ == 0) return false;
    reply.Cme(14);
    return true;
  }

 private:
  int readyReads_ = 0;
};

// The wireless layer's board object, as the program's detector gives it.
class BoardHost : public IDiagWlanHost {
 public:
  bool EnsureWlanDetector() override { return board != nullptr; }
  nuvgprs::CNDIS_Generic* wlanBoard() const override { return board.get(); }
  std::unique_ptr<nuvgprs::CNDIS_Generic> board;
};

class DiagDeviceTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    plat::ResetLocations();
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    services_.emplace();
    ui_.emplace();
    ui_->PassOver(CInitPhoneDlg::kTemplateId);
  }
  void TearDown() override {
    ui_.reset();
    pty_.reset();
    phone_.reset();
    services_.reset();
    nuvgprs::ReplaceWiFiDeviceList({});
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    plat::ResetLocations();
    DeviceFixture::TearDown();
  }

  // The phone behind a pty, mapped as a COM port; its number.
  std::uint16_t PhoneOnPty(const nuvtest::PhoneState& state, const nuvtest::PhoneSettings& settings = {}) {
    phone_ = std::make_unique<nuvtest::PhoneSim>(state, settings);
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    EXPECT_EQ(map.AddDevice(pty_->slavePath(), &com), plat::err::Success);
    return com;
  }
  static nuvtest::PhoneState Velmoran() {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "Velmoran";
    state.identity.model = "VX-9";
    state.identity.revision = "4.20";
    state.identity.serialNumber = "353456789012342";
    state.identity.imsi = "262019876543210";
    state.network.charge = 63;
    state.network.signal = 20;
    return state;
  }
  // The connection manager's last line: the phone on that COM port.
  static void LastLineOn(std::uint16_t com) {
    nuvgprs::CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeCom, "Velmoran VX-9");
    line.SetComDevice(com, 115200);
    auto key = plat::RegKey::Create(plat::HKeyCurrentUser, "SOFTWARE\\NUV\\NUVGPRS\\Line");
    ASSERT_EQ(line >> key.handle(), plat::err::Success);
  }

  [[nodiscard]] std::uint32_t Page() const { return ui_->Active().templateId(); }
  int Run(CPSheetWiz& sheet, const std::function<void()>& script) {
    return ui_->RunModal([&] { return sheet.DoModal(); }, [&] {
      ui_->Pump();
      script();
    });
  }
  bool PumpUntil(const std::function<bool()>& done, std::uint32_t boundMs = 600000) {
    const std::uint64_t end = plat::TickCount64() + boundMs;
    while (!done()) {
      ui_->Pump();
      if (plat::TickCount64() >= end) return false;
      (void)plat::MsgWaitForMultipleObjects({}, 20);
    }
    return true;
  }
  // Page 3 once its tests have run (Next comes back on).
  Rows TestRows() {
    EXPECT_EQ(Page(), kPage3);
    EXPECT_TRUE(PumpUntil([&] { return ui_->IsEnabled(ID_WIZNEXT); }));
    auto& list = ui_->Active().Item<plat::ui::ReportList>(CPPageWiz3::kResults);
    Rows rows;
    for (int i = 0; i < list.GetItemCount(); ++i) rows.emplace_back(list.GetItemText(i, 0), list.GetItemText(i, 1));
    return rows;
  }
  std::vector<int> TestImages() {
    auto& list = ui_->Active().Item<plat::ui::ReportList>(CPPageWiz3::kResults);
    std::vector<int> images;
    for (int i = 0; i < list.GetItemCount(); ++i) images.push_back(list.GetItemImage(i));
    return images;
  }
  // From the welcome page through the search (serial ports only) to the list.
  void SearchSerialPorts() {
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage21);
    ui_->SetCheck(kTapiBox, false);
    ui_->SetCheck(kSerialBox, true);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage22);
  }
  // A click that opens the program's dialogs one after the other, each
  // handled by its script in turn.
  void ClickThrough(int id, const std::vector<std::function<void()>>& scripts) {
    std::function<int()> open = [this, id] {
      ui_->Click(id);
      return 0;
    };
    for (const auto& script : scripts) {
      open = [this, inner = open, script] { return ui_->RunModal(inner, script); };
    }
    (void)open();
  }
  void Shot(const std::string& name, QWidget* window = nullptr) {
    fs::create_directories(NUV_SCREENSHOT_DIR);
    QWidget* target = window != nullptr ? window : ui_->Active().GetParent()->widget();
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*target, fs::path(NUV_SCREENSHOT_DIR) / ("diag_" + name + ".png")));
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  static std::string FreeSpaceByPython() {
    nuvtest::TempDir scratch("diag-free");
    const std::string temp = plat::LocationPath(plat::Location::Temp).string();
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c", "import shutil, sys; print(shutil.disk_usage(sys.argv[1]).free)", temp}, scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }

  std::optional<CDiagLayerServices> services_;
  std::optional<nuvtest::UiDriver> ui_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
};

TEST_F(DiagDeviceTest, ThePhoneFoundOnAPtyIsDetectedAndItsTenRowsAgreeWithGammu) {
  ASSERT_EQ(::access(kGammu, X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  const std::uint16_t com = PhoneOnPty(Velmoran());
  CPSheetWiz sheet(1, nullptr, 0, false);
  Rows rows;
  std::string freeBefore;
  std::string freeAfter;
  const int result = Run(sheet, [&] {
    SearchSerialPorts();
    Shot("page22");
    auto& list = ui_->Active().Item<plat::ui::ReportList>(kDeviceList);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 1), "Serial COM" + std::to_string(com));
    // The search's reports in dialog 142.
    (void)ui_->RunModal([&] {
      ui_->Click(kDiagnosisButton);
      return 0;
    }, [&] {
      EXPECT_EQ(ui_->Active().templateId(), 142u);
      EXPECT_FALSE(ui_->IsVisible(CDetectDiagDlg::kIrdaReport));
      EXPECT_FALSE(ui_->IsVisible(CDetectDiagDlg::kWiFiReport));
      EXPECT_NE(ui_->Text(CDetectDiagDlg::kComReport), "");
      Shot("dialog142", ui_->Active().widget());
      ui_->Click(CDetectDiagDlg::kClose);
    });
    freeBefore = FreeSpaceByPython();
    ui_->Click(ID_WIZNEXT);
    rows = TestRows();
    Shot("page3");
    freeAfter = FreeSpaceByPython();
    // What the detection found, in the report.
    EXPECT_TRUE(PumpUntil([&] {
      return nuvtest::ReadWholeFile(sheet.reportPath()).find("Mobile : GSM DTE Speed  = 19200 bps") != std::string::npos;
    })) << nuvtest::ReadWholeFile(sheet.reportPath());
    EXPECT_EQ(TestImages(), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, 3, 1, 1}));
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_TRUE(sheet.detectOk);
  EXPECT_EQ(sheet.device.manufacturer, "Velmoran");
  EXPECT_EQ(sheet.device.model, "VX-9");
  EXPECT_EQ(sheet.device.gprs, 1u);
  EXPECT_EQ(sheet.device.gsmDteSpeed, 19200u) << "the generic model's default speed";
  ASSERT_EQ(rows.size(), 15u);
  std::map<std::string, std::string> shown(rows.begin(), rows.end());
  EXPECT_EQ(rows[0].first, "Peripheral");
  EXPECT_EQ(shown.at("GPRS capabilities"), "Yes");
  EXPECT_EQ(shown.at("Operator"), "Velnet Mobile");
  EXPECT_EQ(shown.at("Operating system"), "Windows XP");
  EXPECT_NE(shown.at("Clock "), "Unavailable");
  EXPECT_EQ(rows[11].first, " ");
  EXPECT_EQ(rows[12].first, "Other");
  // Megabytes rounded at half a megabyte, on a path without a drive; the
  // disk is shared, so Python's readings before and after bound ours.
  const std::string space = shown.at("Free disk space");
  ASSERT_TRUE(space.starts_with(": ") && space.ends_with(" MB")) << space;
  const std::uint64_t ours = std::stoull(space.substr(2));
  const std::uint64_t before = (std::stoull(freeBefore) + 512) >> 20;
  const std::uint64_t after = (std::stoull(freeAfter) + 512) >> 20;
  EXPECT_GE(ours + 8, std::min(before, after)) << space;
  EXPECT_LE(ours, std::max(before, after) + 8) << space;

  // gammu on the same phone, after the wizard closed its port.
  nuvtest::TempDir dir("diag-gammu");
  std::ofstream(dir / "gammurc") << "[gammu]\ndevice = " << pty_->slavePath() << "\nconnection = at\n";
  const auto gammu = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {kGammu, "-c", (dir / "gammurc").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    phonesimtest::ChildProcess child(argv, {"LC_ALL=C.UTF-8", "HOME=" + dir.path().string()});
    child.CloseInput();
    std::string output = child.ReadAll(kGammuTimeoutMs);
    EXPECT_EQ(child.Wait(5000), 0) << output;
    return output;
  };
  const std::string identify = gammu({"--identify"});
  const std::map<std::string, std::string> id = GammuFields(identify);
  EXPECT_EQ(id.at("Manufacturer"), shown.at("Manufacturer")) << identify;
  EXPECT_EQ(id.at("Model"), "unknown (" + shown.at("Model") + ")") << identify;
  EXPECT_EQ(id.at("Firmware"), shown.at("Version no."));
  EXPECT_EQ(id.at("IMEI"), shown.at("Cell phone serial no."));
  EXPECT_EQ(id.at("SIM IMSI"), shown.at("SIM serial no."));
  const std::string monitor = gammu({"--monitor", "1"});
  const std::map<std::string, std::string> mon = GammuFields(monitor);
  EXPECT_EQ(mon.at("Battery level"), "63 percent") << monitor;
  EXPECT_EQ(shown.at("Battery level"), "63 %");
  // gammu gives the level in dBm (-113 + 2 rssi); 16 to 30 are four bars.
  const int rssi = (std::stoi(mon.at("Signal strength")) + 113) / 2;
  EXPECT_EQ(rssi, 20) << monitor;
  EXPECT_EQ(shown.at("Signal level"), "4/5");
}


// What the user does in one PIN dialog.
struct PinEntry {
  std::string caption;  // the dialog's, as shown
  std::string code;     // typed into the code field ("" : Cancel)
  std::string newPin;   // typed twice for a PUK
};

struct PinCase {
  const char* name;
  nuvtest::SimState sim;
  std::vector<PinEntry> entries;
  std::vector<std::string> boxes;
  nuvtest::SimState after;
  bool imsiShown;
  std::function<void(nuvtest::PhoneState&, nuvtest::PhoneSettings&)> setUp = {};
  std::function<std::unique_ptr<nuvtest::CommandFamily>()> family = {};
};

TEST_F(DiagDeviceTest, TheSimCheckAsksForEachCodeThePhoneWantsAndCancelEndsIt) {
  using nuvtest::SimState;
  const std::string blocked = "Warning:\nYour SIM card is blocked. Please unblock it to use Dravinsel.";
  const std::string unreadable =
      "Dravinsel could not read the status of the SIM card.\nCheck that the card is correctly inserted in the phone.";
  const std::string startUp =
      "The application cannot communicate with the mobile if it is in start-up mode. Please click OK when the cell "
      "phone is fully operational.";
  const std::string pinCaption = "Enter the PIN code for SIM card";
  const PinCase cases[] = {
      {"ready at once", SimState::Ready, {}, {}, SimState::Ready, true},
      {"a wrong then the right PIN", SimState::PinNeeded, {{pinCaption, "1111", ""}, {pinCaption, "0000", ""}}, {},
       SimState::Ready, true},
      {"Cancel ends the check", SimState::PinNeeded, {{pinCaption, "", ""}}, {}, SimState::PinNeeded, false},
      {"the PUK with a new PIN", SimState::PukNeeded, {{"Enter the PUK code for SIM card", "12345678", "4321"}}, {},
       SimState::Ready, true},
      {"blocked", SimState::Blocked, {}, {blocked}, SimState::Blocked, false},
      {"unreadable, then ready", SimState::Ready, {}, {unreadable}, SimState::Ready, true, {},
       [] { return std::make_unique<PinReads>(1); }},
      {"unreadable twice", SimState::PinNeeded, {}, {unreadable}, SimState::PinNeeded, false, {},
       [] { return std::make_unique<PinReads>(2); }},
      {"a model still starting up after the code", SimState::PinNeeded, {{pinCaption, "0000", ""}}, {startUp},
       SimState::Ready, true,
       [](nuvtest::PhoneState& state, nuvtest::PhoneSettings&) {
         state.identity.manufacturer = "MARVO";
         state.identity.model = "MPH-950";
       },
       [] { return std::make_unique<PinReadyOnce>(); }},
      {"no answer to +CPIN=?", SimState::PinNeeded, {}, {}, SimState::PinNeeded, false,
       [](nuvtest::PhoneState&, nuvtest::PhoneSettings& settings) { settings.quirks.missingFinalOk = {"+CPIN"}; }},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = Velmoran();
    state.sim.state = c.sim;
    nuvtest::PhoneSettings settings;
    if (c.setUp) c.setUp(state, settings);
    const std::uint16_t com = PhoneOnPty(state, settings);
    if (c.family) phone_->AddFamily(c.family());
    LastLineOn(com);
    for (std::size_t i = 0; i < c.boxes.size(); ++i) ui_->AnswerNextMessageBox(plat::ui::IDOK);
    std::vector<std::string> captions;
    std::vector<std::function<void()>> scripts;
    for (const PinEntry& entry : c.entries) {
      scripts.push_back([&, entry] {
        captions.push_back(ui_->Active().GetWindowText());
        const bool puk = entry.newPin.empty() == false;
        EXPECT_EQ(ui_->IsVisible(CPinCodeDlg::kNewPin), puk);
        EXPECT_EQ(ui_->Text(CPinCodeDlg::kWarning),
                  "Warning, if you enter an incorrect code, you may block the phone or the SIM card.");
        if (entry.code.empty()) return ui_->Click(plat::ui::IDCANCEL);
        ui_->Type(CPinCodeDlg::kCode, entry.code);
        if (puk) {
          ui_->Type(CPinCodeDlg::kNewPin, entry.newPin);
          ui_->Type(CPinCodeDlg::kNewPinAgain, entry.newPin);
        }
        ui_->Click(plat::ui::IDOK);
      });
    }
    CPSheetWiz sheet(1, nullptr, 0, false);
    Rows rows;
    (void)Run(sheet, [&] {
      ClickThrough(ID_WIZNEXT, scripts);
      ASSERT_EQ(Page(), kPage3) << "the last line answered: no search";
      rows = TestRows();
      ui_->Click(ID_WIZBACK);
      EXPECT_EQ(Page(), kPage1);
      EXPECT_FALSE(sheet.reportOpen()) << "back to the welcome from the tests: the report goes";
      ui_->Click(plat::ui::IDCANCEL);
    });
    std::vector<std::string> expected;
    for (const PinEntry& entry : c.entries) expected.push_back(entry.caption);
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_TRUE(sheet.detectOk);
    EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.state; }), c.after);
    if (c.sim == SimState::PukNeeded) EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pin; }), "4321");
    std::map<std::string, std::string> shown(rows.begin(), rows.end());
    EXPECT_EQ(shown["SIM serial no."], c.imsiShown ? "262019876543210" : "Error");
    ui_->ClearRecords();
    pty_.reset();
    phone_.reset();
  }
}

TEST_F(DiagDeviceTest, ThePinFieldKeepsDigitsOnlyBeepsAtALetterAndTakesTenDigits) {
  nuvtest::PhoneState state = Velmoran();
  state.sim.state = nuvtest::SimState::PinNeeded;
  const std::uint16_t com = PhoneOnPty(state);
  LastLineOn(com);
  CPSheetWiz sheet(1, nullptr, 0, false);
  std::string typed;
  std::size_t beeps = 0;
  (void)Run(sheet, [&] {
    ClickThrough(ID_WIZNEXT, {[&] {
                                ui_->Type(CPinCodeDlg::kCode, "12a");
                                typed = ui_->Text(CPinCodeDlg::kCode);
                                beeps = ui_->Beeps().size();
                                Shot("pin", ui_->Active().widget());
                                ui_->Retype(CPinCodeDlg::kCode, "1234567890");
                                EXPECT_EQ(ui_->Text(CPinCodeDlg::kCode), "1234567890");
                                EXPECT_EQ(ui_->Beeps().size(), beeps) << "digits never beep";
                                ui_->Click(plat::ui::IDOK);
                              },
                              // Ten digits are no PIN the phone could take: it asks again.
                              [&] { ui_->Click(plat::ui::IDCANCEL); }});
    ASSERT_EQ(Page(), kPage3);
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(typed, "12");
  EXPECT_EQ(beeps, 1u);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pinAttempts; }), 3)
      << "no code the phone could count was sent";
}

}  // namespace
}  // namespace nuvdiag
