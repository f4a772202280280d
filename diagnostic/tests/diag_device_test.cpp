// The diagnostic wizard on a simulated phone behind a real pty, on virtual
// time: the search, the choice, the mobile detection with its SIM codes and
// the test page, checked against what gammu (a phone tool written by
// others) reads from the same phone and against Python's view of the free
// disk space; the wireless LAN rows on a simulated adapter record; the
// details dialog; screenshots of the pages and dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/device/tests/DeviceFixture.h"
#include "connect/network/WirelessAdapterAccess.h"
#include "connect/network/wifi/NDISGeneric.h"
#include "connect/network/wifi/NDISInfos.h"
#include "diagnostic/DiagDialogs.h"
#include "diagnostic/DiagLayerServices.h"
#include "diagnostic/PSheetWiz.h"
#include "diagnostic/Session.h"
#include "diagnostic/TrackingFiles.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TapiTestLines.h"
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
#include "testing/tests/GammuOutput.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvdiag {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;
using Rows = std::vector<std::pair<std::string, std::string>>;

// These tests name controls by their numeric ids. The two boxes belong to the search page, the
// list to the page after it, and the button there opens dialog 142, so a changed resource id has
// to be changed here too.
constexpr const char* kGammu = "/usr/bin/gammu";
constexpr int kGammuTimeoutMs = 60'000;
constexpr int kSerialBox = 1006;
constexpr int kTapiBox = 1026;
constexpr int kDeviceList = 1014;
constexpr int kDiagnosisButton = 1513;

// Answers the first `unreadable` "+CPIN?" as a phone without a readable
// SIM, then lets the phone answer; counts the reads.
class PinReads : public nuvtest::CommandFamily {
 public:
  // The family outlives a single command, so the count runs over the whole wizard run and also
  // takes in reads that it passes on to the phone.
  explicit PinReads(int unreadable) : unreadable_(unreadable) {}
  bool Execute(const nuvtest::AtCommand& c, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (c.name != "+CPIN" || c.form != nuvtest::AtForm::Read) return false;
    // Returning false hands the command to the simulated phone's own answer. With `unreadable` 1
    // the first read compares 0 with 1 and fails with the error below; the second compares 1 with
    // 1 and gets the real SIM state.
    if (reads_++ >= unreadable_) return false;
    // In the GSM command set, error 10 means that no SIM is inserted.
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
    // Reads made while the SIM still wants its code are neither answered nor counted here. The
    // count therefore starts with the first read after the code was accepted, or with the first
    // read of all when the SIM needs no code.
    if (c.name != "+CPIN" || c.form != nuvtest::AtForm::Read || ctx.state.sim.state != nuvtest::SimState::Ready) return false;
    // The first ready answer goes through, which lets the program see the code accepted; from the
    // second read on the SIM reports error 14, busy.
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
  // Success depends on `board` alone, so a test turns the wireless layer on or off by filling or
  // resetting that pointer, even between two runs with the same host.
  bool EnsureWlanDetector() override { return board != nullptr; }
  nuvgprs::CNDIS_Generic* wlanBoard() const override { return board.get(); }
  std::unique_ptr<nuvgprs::CNDIS_Generic> board;
};

// Holds the surroundings of one wizard run: the device layer's services, the driver that plays the
// user, and at most one simulated phone with its pty. A test normally stores a phone or a line
// first, then builds a CPSheetWiz and passes it to Run with a script that clicks through the pages
// and ends by closing the sheet.
class DiagDeviceTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    // The locations are reset after the base fixture's set-up and again before its tear-down, so
    // that paths worked out under one test's surroundings do not carry over into the next.
    plat::ResetLocations();
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    services_.emplace();
    ui_.emplace();
    // ClickThrough counts on one script for each dialog it is given. The phone initialisation
    // dialog is passed over here, so the scripts of the tests deal with the PIN dialogs alone.
    ui_->PassOver(CInitPhoneDlg::kTemplateId);
  }
  void TearDown() override {
    // The order matters: the driver goes before the phone, and the pty before the PhoneSim it was
    // built on. The services go last of the four, after the driver that was created on top of
    // them.
    ui_.reset();
    pty_.reset();
    phone_.reset();
    services_.reset();
    // The adapter list and the system version are shared by the whole process, and some tests here
    // replace them. Both are put back even for tests that left them alone.
    nuvgprs::ReplaceWiFiDeviceList({});
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    plat::ResetLocations();
    DeviceFixture::TearDown();
  }

  // The phone behind a pty, mapped as a COM port; its number.
  std::uint16_t PhoneOnPty(const nuvtest::PhoneState& state, const nuvtest::PhoneSettings& settings = {}) {
    // Call this with `phone_` and `pty_` empty. The assignment destroys an earlier phone while an
    // earlier pty still refers to it, which is why the loops over cases reset the pty and then the
    // phone at the end of each round.
    phone_ = std::make_unique<nuvtest::PhoneSim>(state, settings);
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    // The map object ends with this method, but the port number it gave stays in use by the
    // wizard; the mapping does not live in this local object.
    plat::ComPortMap map;
    std::uint16_t com = 0;
    EXPECT_EQ(map.AddDevice(pty_->slavePath(), &com), plat::err::Success);
    return com;
  }
  // The common starting phone; tests copy it and change single fields. Its figures come back in
  // the expected rows: charge 63 as "63 %", signal 20 as "4/5", and the IMSI as the SIM serial
  // number.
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
    // The `>>` operator writes the line into the registry key. A failing ASSERT leaves this helper
    // but not the test that called it, so the test would go on without a last line.
    ASSERT_EQ(line >> key.handle(), plat::err::Success);
  }

  [[nodiscard]] std::uint32_t Page() const { return ui_->Active().templateId(); }
  // The sheet's modal loop runs as the first callable and the script plays the user inside it. The
  // pump before the script lets pending messages settle so that the first page is up. The result
  // is the id that closed the sheet, such as IDCANCEL or ID_WIZFINISH.
  int Run(CPSheetWiz& sheet, const std::function<void()>& script) {
    return ui_->RunModal([&] { return sheet.DoModal(); }, [&] {
      ui_->Pump();
      script();
    });
  }
  // Waits on the platform's tick count, in steps of up to 20 ms, so the default bound is ten
  // minutes of that clock and not of the test's real running time. The condition is checked before
  // the first wait, and a false result means that the bound passed first.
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
    // Next is off while the tests run, so its coming back marks the end of them. Reading the list
    // earlier would give a partial set of rows. Column 0 is the label, column 1 the value.
    EXPECT_EQ(Page(), kPage3);
    EXPECT_TRUE(PumpUntil([&] { return ui_->IsEnabled(ID_WIZNEXT); }));
    auto& list = ui_->Active().Item<plat::ui::ReportList>(CPPageWiz3::kResults);
    Rows rows;
    for (int i = 0; i < list.GetItemCount(); ++i) rows.emplace_back(list.GetItemText(i, 0), list.GetItemText(i, 1));
    return rows;
  }
  // Gives the images in row order, so index i belongs to entry i of TestRows. It does not wait
  // itself: call it after TestRows and while page 3 is still showing.
  std::vector<int> TestImages() {
    auto& list = ui_->Active().Item<plat::ui::ReportList>(CPPageWiz3::kResults);
    std::vector<int> images;
    for (int i = 0; i < list.GetItemCount(); ++i) images.push_back(list.GetItemImage(i));
    return images;
  }
  // From the welcome page through the search (serial ports only) to the list.
  void SearchSerialPorts() {
    // Needs the sheet on its welcome page and no last line that answers, since such a line would
    // lead straight to the tests. Both boxes are set explicitly, so the result does not hang on
    // their defaults. The search is over when the second click returns, as the page check right
    // after it relies on.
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
    // Starts with the bare click and wraps it once per script. For two scripts the result is
    // RunModal(RunModal(click, first), second), with the first script nearest to the click. An
    // empty list leaves a plain click.
    std::function<int()> open = [this, id] {
      ui_->Click(id);
      return 0;
    };
    for (const auto& script : scripts) {
      // `inner` takes a copy of the callable built so far. Capturing `open` by reference would
      // make the new callable call itself without end.
      open = [this, inner = open, script] { return ui_->RunModal(inner, script); };
    }
    (void)open();
  }
  void Shot(const std::string& name, QWidget* window = nullptr) {
    fs::create_directories(NUV_SCREENSHOT_DIR);
    // Without a window the picture shows the whole sheet, which is the parent of the active page.
    // Dialogs have to be passed in by the caller.
    QWidget* target = window != nullptr ? window : ui_->Active().GetParent()->widget();
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*target, fs::path(NUV_SCREENSHOT_DIR) / ("diag_" + name + ".png")));
  }
  // Holds the texts since the last ClearRecords, in the order shown; a loop over cases must clear
  // them or the earlier boxes are counted again.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // What the system says it is ("Linux 6.1.0-18-amd64"), and the mount
  // point of the temporary folder, from coreutils.
  static std::string Oracle(std::vector<std::string> argv) {
    // Gives the first output line without its line end. If there is no line end, `find` returns
    // npos and the whole output is kept. A failing command is reported, but the caller still gets
    // whatever was printed.
    nuvtest::TempDir scratch("diag-oracle");
    const nuvtest::OracleRun run = nuvtest::RunOracle(argv, scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }
  static std::string KernelByUname() { return Oracle({"/usr/bin/uname", "-sr"}); }
  static std::string TempVolumeByStat() {
    return Oracle({"/usr/bin/stat", "-c", "%m", plat::LocationPath(plat::Location::Temp).string()});
  }
  // The result is a byte count as decimal text. Python measures it separately from the wizard's
  // own code, so an error in that code cannot hide in the expected value.
  static std::string FreeSpaceByPython() {
    nuvtest::TempDir scratch("diag-free");
    const std::string temp = plat::LocationPath(plat::Location::Temp).string();
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c", "import shutil, sys; print(shutil.disk_usage(sys.argv[1]).free)", temp}, scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }

  // These are optional so that SetUp can create them after the locations and the system version
  // are in place, and TearDown can end them in its own order.
  std::optional<CDiagLayerServices> services_;
  std::optional<nuvtest::UiDriver> ui_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
};

// Follows one phone through the whole wizard: search, list, tests, details, tracking files and
// back. After the sheet has closed, gammu opens the same pty and its fields are compared with the
// rows that were kept.
TEST_F(DiagDeviceTest, ThePhoneFoundOnAPtyIsDetectedAndItsTenRowsAgreeWithGammu) {
  // A missing gammu fails the test instead of skipping it, so the comparison cannot drop out
  // unnoticed.
  ASSERT_EQ(::access(kGammu, X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  const std::uint16_t com = PhoneOnPty(Velmoran());
  // The last argument says whether the wireless tests are offered. With false, a last line to a
  // phone that answers may skip the search; with true, the search page comes up in any case.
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
    // Read before the click that starts the tests, and read again after they finish. The wizard's
    // own reading falls between the two, which gives a lower and an upper bound on a disk that
    // others are using.
    freeBefore = FreeSpaceByPython();
    ui_->Click(ID_WIZNEXT);
    rows = TestRows();
    Shot("page3");
    freeAfter = FreeSpaceByPython();
    // "Show details": the report handed to the desktop's opener as one
    // argument, no shell in between.
    nuvtest::TempDir bin("diag-opener");
    const fs::path seen = bin / "argv";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << seen.string() << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + savedPath).c_str(), 1);
    ui_->Click(CPPageWiz3::kDetails);
    // A process outside virtual time: waited for in real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The file's existence is not enough: the shell creates it empty before printf fills it, so
    // the loop also waits for the closing bar. The pump keeps the wizard's messages moving
    // meanwhile.
    while (!(fs::exists(seen) && nuvtest::ReadWholeFile(seen).ends_with("|")) && std::chrono::steady_clock::now() < end) {
      ui_->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(nuvtest::ReadWholeFile(seen), "1|" + sheet.reportPath().string() + "|");
    // What the detection found, in the report.
    EXPECT_TRUE(PumpUntil([&] {
      return nuvtest::ReadWholeFile(sheet.reportPath()).find("Mobile : GSM DTE Speed  = 19200 bps") != std::string::npos;
    })) << nuvtest::ReadWholeFile(sheet.reportPath());
    // One image per row, fifteen in all: 0 for the "Peripheral" heading, 1 for the ten phone rows,
    // -1 for the blank row, 3 for the "Other" heading and 1 for the two system rows.
    EXPECT_EQ(TestImages(), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, 3, 1, 1}));
    // On to the tracking files, where the report is one, and back: the
    // tests run again on a fresh connection.
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage41);
    auto& files = ui_->Active().Item<plat::ui::ReportList>(CPPageWiz41::kFileList);
    ASSERT_GE(files.GetItemCount(), 1);
    EXPECT_EQ(files.GetItemText(0, 0), "nuvwdiag.rlg");
    ui_->Click(ID_WIZBACK);
    const Rows again = TestRows();
    ASSERT_EQ(again.size(), rows.size());
    // The same but for the clock and the free space, which move on.
    EXPECT_EQ(Rows(again.begin(), again.begin() + 10), Rows(rows.begin(), rows.begin() + 10));
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_TRUE(sheet.detectOk);
  EXPECT_EQ(sheet.device.manufacturer, "Velmoran");
  EXPECT_EQ(sheet.device.model, "VX-9");
  EXPECT_EQ(sheet.device.gprs, 1u);
  EXPECT_EQ(sheet.device.gsmDteSpeed, 19200u) << "the generic model's default speed";
  ASSERT_EQ(rows.size(), 15u);
  // Lookup by label loses the order of the rows, so positions are checked on `rows` itself. Some
  // labels end in a space, such as "Clock ", and must be written that way; `at` throws on a label
  // that is absent.
  std::map<std::string, std::string> shown(rows.begin(), rows.end());
  EXPECT_EQ(rows[0].first, "Peripheral");
  EXPECT_EQ(shown.at("GPRS capabilities"), "Yes");
  EXPECT_EQ(shown.at("Operator"), "Velnet Mobile");
  EXPECT_NE(shown.at("Operating system").find(KernelByUname()), std::string::npos) << shown.at("Operating system");
  EXPECT_NE(shown.at("Clock "), "Unavailable");
  EXPECT_EQ(rows[11].first, " ");
  EXPECT_EQ(rows[12].first, "Other");
  // Megabytes rounded at half a megabyte, on the temporary folder's volume;
  // the disk is shared with other tests that write, so Python's readings
  // before and after bound ours, give or take what those may write meanwhile.
  const std::string space = shown.at("Free disk space");
  const std::string volume = TempVolumeByStat() + ": ";
  ASSERT_TRUE(space.starts_with(volume) && space.ends_with(" MB")) << space;
  // stoull stops at the first character that is no digit, so the unit after the number need not be
  // cut off.
  const std::uint64_t ours = std::stoull(space.substr(volume.size()));
  // The shift drops the part below a whole megabyte, and the 512 bytes added first lift only a
  // count that lies within 512 bytes of the next one: 1,572,864 bytes give 1, and 2,097,000 bytes
  // give 2.
  const std::uint64_t before = (std::stoull(freeBefore) + 512) >> 20;
  const std::uint64_t after = (std::stoull(freeAfter) + 512) >> 20;
  // The allowance of 64 MB is added to our value and not taken from the bound, because an unsigned
  // subtraction would wrap round on a nearly full disk.
  EXPECT_GE(ours + 64, std::min(before, after)) << space;
  EXPECT_LE(ours, std::max(before, after) + 64) << space;

  // gammu on the same phone, after the wizard closed its port.
  nuvtest::TempDir dir("diag-gammu");
  std::ofstream(dir / "gammurc") << "[gammu]\ndevice = " << pty_->slavePath() << "\nconnection = at\n";
  // Runs gammu once with the private configuration and returns its output. The fixed locale keeps
  // the field names in the form that the lookups below expect, and closing the input keeps gammu
  // from waiting for an answer.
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
  const std::map<std::string, std::string> id = gammuout::Fields(identify);
  EXPECT_EQ(id.at("Manufacturer"), shown.at("Manufacturer")) << identify;
  // gammu does not know this invented model, so it prints "unknown" with the phone's own text in
  // brackets.
  EXPECT_EQ(id.at("Model"), "unknown (" + shown.at("Model") + ")") << identify;
  EXPECT_EQ(id.at("Firmware"), shown.at("Version no."));
  EXPECT_EQ(id.at("IMEI"), shown.at("Cell phone serial no."));
  EXPECT_EQ(id.at("SIM IMSI"), shown.at("SIM serial no."));
  const std::string monitor = gammu({"--monitor", "1"});
  const std::map<std::string, std::string> mon = gammuout::Fields(monitor);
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

// One run of the SIM check. `entries` lists the PIN dialogs and `boxes` the message boxes, both in
// the order they must appear, so an extra or a missing one fails the case. `after` is the state
// that the simulated SIM must be left in.
struct PinCase {
  const char* name;
  nuvtest::SimState sim;
  std::vector<PinEntry> entries;
  std::vector<std::string> boxes;
  nuvtest::SimState after;
  bool imsiShown;
  std::function<void(nuvtest::PhoneState&, nuvtest::PhoneSettings&)> setUp = {};
  // A maker and not a family, because the phone takes ownership of what it is given and the cases
  // are constant.
  std::function<std::unique_ptr<nuvtest::CommandFamily>()> family = {};
};

// Each case starts from a stored last line, so the first Next goes through the SIM check straight
// to the tests. Even a cancelled or failed check ends on the test page with the detection good;
// what changes is whether the IMSI can be read.
TEST_F(DiagDeviceTest, TheSimCheckAsksForEachCodeThePhoneWantsAndCancelEndsIt) {
  using nuvtest::SimState;
  const std::string blocked = "Warning:\nYour SIM card is blocked. Please unblock it to use Dravinsel.";
  const std::string unreadable =
      "Dravinsel could not read the status of the SIM card.\nCheck that the card is correctly inserted in the phone.";
  const std::string startUp =
      "The application cannot communicate with the mobile if it is in start-up mode. Please click OK when the cell "
      "phone is fully operational.";
  const std::string pinCaption = "Enter the PIN code for SIM card";
  // The simulated SIM opens with PIN 0000, so 1111 brings the dialog up a second time. With one
  // unreadable answer the box is followed by a second read that succeeds. With two, the second
  // failure ends the check with no further box, and the SIM keeps its state although it wants a
  // PIN. A +CPIN command left without its final OK ends the check with neither dialog nor box.
  const PinCase cases[] = {
      {"ready at once", SimState::Ready, {}, {}, SimState::Ready, true},
      {"a wrong then the right PIN", SimState::PinNeeded, {{pinCaption, "1111", ""}, {pinCaption, "0000", ""}}, {},
       SimState::Ready, true},
      {"Cancel ends the check", SimState::PinNeeded, {{pinCaption, "", ""}}, {}, SimState::PinNeeded, false},
      {"the PUK with a new PIN", SimState::PukNeeded, {{"Enter the PUK code for SIM card", "12345678", "5858"}}, {},
       SimState::Ready, true},
      {"blocked", SimState::Blocked, {}, {blocked}, SimState::Blocked, false},
      {"unreadable, then ready", SimState::Ready, {}, {unreadable}, SimState::Ready, true, {},
       [] { return std::make_unique<PinReads>(1); }},
      {"unreadable twice", SimState::PinNeeded, {}, {unreadable}, SimState::PinNeeded, false, {},
       [] { return std::make_unique<PinReads>(2); }},
      {"a model still starting up after the code", SimState::PinNeeded, {{pinCaption, "0000", ""}}, {startUp},
       SimState::Ready, true,
       [](nuvtest::PhoneState& state, nuvtest::PhoneSettings&) {
         // This case needs a different phone from the others: with this make and model, the busy
         // answer that follows the first ready one brings up the start-up box.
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
    // The answers are queued before the wizard runs, since the boxes open inside the click on Next
    // and hold it up until they are answered.
    for (std::size_t i = 0; i < c.boxes.size(); ++i) ui_->AnswerNextMessageBox(plat::ui::IDOK);
    std::vector<std::string> captions;
    std::vector<std::function<void()>> scripts;
    for (const PinEntry& entry : c.entries) {
      // The scripts are stored here and run later, inside ClickThrough. They note the caption of
      // each dialog as it comes, which is compared with the expected list after the run.
      scripts.push_back([&, entry] {
        captions.push_back(ui_->Active().GetWindowText());
        const bool puk = entry.newPin.empty() == false;
        // PIN and PUK share one dialog; the fields for a new PIN show only when a PUK is asked
        // for.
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
      // The codes sent stay out of the report, which support receives.
      if (!c.entries.empty() && !c.entries.front().code.empty()) {
        EXPECT_TRUE(PumpUntil([&] {
          return nuvtest::ReadWholeFile(sheet.reportPath()).find("+CPIN=***") != std::string::npos;
        })) << "the code's command is traced, masked";
      }
      const std::string report = nuvtest::ReadWholeFile(sheet.reportPath());
      for (const PinEntry& entry : c.entries) {
        // The code is looked for with its quotation marks, as it would stand in the command,
        // because bare digits such as 0000 may well turn up elsewhere in the report. The new PIN
        // is looked for without them.
        if (!entry.code.empty()) EXPECT_EQ(report.find("\"" + entry.code + "\""), std::string::npos) << entry.code;
        if (!entry.newPin.empty()) EXPECT_EQ(report.find(entry.newPin), std::string::npos) << entry.newPin;
      }
      // The search was skipped on the way here, so Back leads from the tests to the welcome page
      // and not to the device list.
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
    if (c.sim == SimState::PukNeeded) EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pin; }), "5858");
    // The index operator gives an empty text for an absent label, so a missing row fails the
    // comparison below instead of throwing.
    std::map<std::string, std::string> shown(rows.begin(), rows.end());
    EXPECT_EQ(shown["SIM serial no."], c.imsiShown ? "262019876543210" : "Error");
    // Clears the boxes noted in this round, then ends the pty before its phone, as PhoneOnPty
    // needs for the next case.
    ui_->ClearRecords();
    pty_.reset();
    phone_.reset();
  }
}

// The first dialog tries the field and sends ten digits; the second shows that the check came
// round again, and is cancelled. The phone's attempt counter must still stand at 3 afterwards.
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
                                // Counted straight after the letter and before the ten digits. The
                                // same figure serves twice: it must be 1 in the end, and the
                                // digits must not raise it.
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

// `setUp` changes one thing on the common phone, and `row` names the label to look at. `failed`
// tells whether the row must carry the error image, which does not follow from its text alone.
struct RowCase {
  const char* name;
  std::function<void(nuvtest::PhoneState&)> setUp;
  std::string row;
  std::string shown;
  bool failed;
};

TEST_F(DiagDeviceTest, SignalBatteryAndClockRowsReadWhatThePhoneReports) {
  // A signal of 99 is the GSM value for "not known" and shows no bar, while a measured 0 still
  // shows one and 31 shows all five. On external power the charge level is not shown although the
  // phone has one. A refused clock is "Unavailable" with the ordinary image, whereas a missing
  // operator is an error.
  const RowCase cases[] = {
      {"no signal measured", [](nuvtest::PhoneState& s) { s.network.signal = 99; }, "Signal level", "0/5", false},
      {"the weakest signal", [](nuvtest::PhoneState& s) { s.network.signal = 0; }, "Signal level", "1/5", false},
      {"the strongest signal", [](nuvtest::PhoneState& s) { s.network.signal = 31; }, "Signal level", "5/5", false},
      {"on external power", [](nuvtest::PhoneState& s) { s.network.powerSource = 1; }, "Battery level", "Error", true},
      {"no clock", [](nuvtest::PhoneState& s) { s.refusedCommands["+CCLK"] = 4; }, "Clock ", "Unavailable", false},
      {"no operator", [](nuvtest::PhoneState& s) { s.network.registration = 0; s.network.operators.clear(); },
       "Operator", "Error", true},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = Velmoran();
    c.setUp(state);
    LastLineOn(PhoneOnPty(state));
    CPSheetWiz sheet(1, nullptr, 0, false);
    Rows rows;
    std::vector<int> images;
    (void)Run(sheet, [&] {
      ui_->Click(ID_WIZNEXT);
      rows = TestRows();
      // Both lists are read while page 3 is up, and the images after the rows, because TestRows is
      // what waits for the tests to end.
      images = TestImages();
      ui_->Click(plat::ui::IDCANCEL);
    });
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == c.row; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->second, c.shown);
    // The distance from the start of the list is the row number, which is also the index into the
    // images.
    EXPECT_EQ(images.at(static_cast<std::size_t>(row - rows.begin())), c.failed ? CTestRun::kErrorImage : CTestRun::kTestImage);
    pty_.reset();
    phone_.reset();
  }
}

// The detection still gets its answers, since the commands it needs for make and model are left at
// normal speed. The rows that need a slowed command must then fail one by one while the rest of
// the page is still filled.
TEST_F(DiagDeviceTest, APhoneThatFallsSilentAfterTheDetectionGivesErrorRowsWithinThePortsTimeOuts) {
  nuvtest::PhoneSettings settings;
  // Answers that come only after the test page is long done.
  for (const char* command : {"+CGSN", "+CIMI", "+CGMR", "+CBC", "+COPS", "+CSQ", "+CCLK"})
    settings.commandTiming[command].latencyMs = 3'600'000;
  // On a fake COM port, so that the waits run on virtual time alone.
  nuvtest::PhoneSim phone(Velmoran(), settings);
  // The port is declared after the phone it is attached to, so it is destroyed first. `phone_` and
  // `pty_` stay empty in this test.
  attest::PhoneOnCom port(9);
  port.Attach(phone);
  LastLineOn(9);
  CPSheetWiz sheet(1, nullptr, 0, false);
  Rows rows;
  std::uint64_t testsMs = 0;
  (void)Run(sheet, [&] {
    ui_->Click(ID_WIZNEXT);
    // The clock starts when Next has returned, with the detection already done, so the measured
    // time is that of the test page.
    const std::uint64_t start = plat::TickCount64();
    rows = TestRows();
    testsMs = plat::TickCount64() - start;
    ui_->Click(plat::ui::IDCANCEL);
  });
  std::map<std::string, std::string> shown(rows.begin(), rows.end());
  ASSERT_EQ(rows.size(), 15u) << (rows.size() > 1 ? rows[1].first : "");
  EXPECT_EQ(shown.at("Model"), "VX-9") << "known from the detection";
  EXPECT_EQ(shown.at("Manufacturer"), "Velmoran");
  for (const char* row : {"Cell phone serial no.", "SIM serial no.", "Version no.", "Battery level", "Operator",
                          "Signal level"})
    EXPECT_EQ(shown.at(row), "Error") << row;
  EXPECT_EQ(shown.at("GPRS capabilities"), "No");
  EXPECT_EQ(shown.at("Clock "), "Unavailable");
  EXPECT_NE(shown.at("Operating system").find(KernelByUname()), std::string::npos) << "the system rows still run";
  // Each silent command waits out its read time-out, the operator's the
  // longest (60 s), and nothing waits longer.
  EXPECT_GT(testsMs, 60'000u) << testsMs;
  // Eight minutes is 480,000 ms, below the 600,000 ms that TestRows waits at most. A page that is
  // too slow but still finishes is thus caught here, and one that hangs is caught there. The
  // delayed answers would need 3,600,000 ms.
  EXPECT_LT(testsMs, 8 * 60'000u) << testsMs;
}

// The first run has the same phone twice in the list, as a TAPI modem and as a serial port, and
// tries both answers to the question. The second run searches serial ports alone, so the phone is
// on row 0, and ends the wizard from the list.
TEST_F(DiagDeviceTest, ASerialPortATapiModemUsesIsListedAndAsksFirstAndADoubleClickEndsTheWizard) {
  dravinsel::tapitest::ScopedTapiLines tapi;
  const std::uint16_t com = PhoneOnPty(Velmoran());
  plat::tapi::TapiLineConfig line;
  line.name = "Phone modem";
  tapi.AddModem(0x77, com, line);
  {
    CPSheetWiz sheet(1, nullptr, 0, false);
    (void)Run(sheet, [&] {
      ui_->Click(ID_WIZNEXT);
      ui_->SetCheck(kTapiBox, true);
      ui_->SetCheck(kSerialBox, true);
      ui_->Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), kPage22);
      auto& list = ui_->Active().Item<plat::ui::ReportList>(kDeviceList);
      ASSERT_EQ(list.GetItemCount(), 2) << "on XP too, the serial port stays listed";
      ui_->SelectRow(kDeviceList, 1);
      // Queued before the click, because the question opens inside it. No must leave the page and
      // the selection as they are, so that the next click can ask again and get Yes.
      ui_->AnswerNextMessageBox(plat::ui::IDNO);
      ui_->Click(ID_WIZNEXT);
      ASSERT_EQ(ui_->MessageBoxes().size(), 1u);
      // A result of 0 from `rfind` with start 0 means that the text begins with this part; what
      // follows it is left open.
      EXPECT_EQ(ui_->MessageBoxes()[0].text.rfind("Serial port COM" + std::to_string(com) +
                                                      " is also used by the TAPI device \"Phone modem\"", 0),
                0u)
          << ui_->MessageBoxes()[0].text;
      EXPECT_EQ(ui_->MessageBoxes()[0].caption, "Diagnostic Wizard");
      EXPECT_EQ(Page(), kPage22) << "No keeps the page";
      ui_->AnswerNextMessageBox(plat::ui::IDYES);
      ui_->Click(ID_WIZNEXT);
      EXPECT_EQ(TestRows().at(1).second, "VX-9") << "Yes takes the serial port";
      ui_->Click(plat::ui::IDCANCEL);
    });
  }
  ui_->ClearRecords();
  CPSheetWiz sheet(1, nullptr, 0, false);
  fs::path report;
  const int result = Run(sheet, [&] {
    SearchSerialPorts();
    // The path is kept while the wizard is still running, for the check after its end that the
    // file has gone.
    report = sheet.reportPath();
    ui_->SelectRow(kDeviceList, 0);
    auto* view = qobject_cast<QTreeView*>(&ui_->Control(kDeviceList));
    ASSERT_NE(view, nullptr);
    // The view's signal is sent directly instead of two mouse clicks. No click follows it, so the
    // double click alone has to close the sheet, with ID_WIZFINISH as the result.
    emit view->doubleClicked(view->model()->index(0, 0));
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(sheet.m_line.parameter1(), com);
  EXPECT_FALSE(sheet.detectOk) << "no test ran";
  EXPECT_FALSE(fs::exists(report)) << "the report goes with the wizard";
}

// The phone of the stored line would answer, so with the wireless tests off the search would be
// skipped. Choosing one phone after the other, with Back in between, then shows that the rows
// belong to the current choice and are not kept from the first.
TEST_F(DiagDeviceTest, WithWirelessTestsTheLastPhoneStillGoesThroughTheSearchAndAnotherChoiceRerunsTheTests) {
  nuvtest::PhoneState first = Velmoran();
  first.identity.model = "VX-3";
  const std::uint16_t firstCom = PhoneOnPty(first);
  nuvtest::PhoneState second = Velmoran();
  second.identity.model = "VX-7";
  nuvtest::PhoneSim secondPhone(second);
  // The fixture has room for one phone, so the second lives in the test itself, with the pty
  // declared after its phone so that it ends first.
  nuvtest::PhonePty secondPty(secondPhone);
  plat::ComPortMap map;
  std::uint16_t secondCom = 0;
  ASSERT_EQ(map.AddDevice(secondPty.slavePath(), &secondCom), plat::err::Success);
  LastLineOn(firstCom);
  CPSheetWiz sheet(1, nullptr, 0, true);
  std::vector<std::string> models;
  (void)Run(sheet, [&] {
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage21) << "the wireless tests are offered: the user chooses";
    ui_->SetCheck(kTapiBox, false);
    ui_->SetCheck(kSerialBox, true);
    ui_->SetCheck(1005, false);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage22);
    // Finds a port's row by its shown name, since nothing here fixes the order in which the two
    // ports are listed; -1 means that it is absent.
    auto rowOf = [&](std::uint16_t com) {
      auto& list = ui_->Active().Item<plat::ui::ReportList>(kDeviceList);
      for (int row = 0; row < list.GetItemCount(); ++row) {
        if (list.GetItemText(row, 1) == "Serial COM" + std::to_string(com)) return row;
      }
      return -1;
    };
    for (const std::uint16_t com : {firstCom, secondCom}) {
      ui_->SelectRow(kDeviceList, rowOf(com));
      ui_->Click(ID_WIZNEXT);
      models.push_back(TestRows().at(1).second);
      ui_->Click(ID_WIZBACK);
      ASSERT_EQ(Page(), kPage22);
    }
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(models, (std::vector<std::string>{"VX-3", "VX-7"}));
}

// The adapter the search found, as the wireless layer's list holds it.
nuvgprs::CNDISInfos Adapter(std::uint32_t driverVersion, const std::string& network) {
  // Carries the same friendly name as the record from OneAdapterKit, which lets the wizard go from
  // the adapter found to this entry and its description. The driver version holds two numbers, one
  // in each half: 0x00050002 is 5 and 2. An empty `network` stands for an adapter with no
  // association.
  nuvgprs::CNDISInfos adapter;
  adapter.m_szFriendlyName = "Velmoran WLAN 11b";
  adapter.m_szNdisName = "{5A1B}";
  adapter.m_szDescription = "Velmoran Wireless";
  adapter.m_ulDriverVersion = driverVersion;
  adapter.m_Ssid = nuvgprs::MakeSsid(network);
  return adapter;
}

// Found by the search under its friendly name.
class OneAdapterKit : public nuvgprs::IWirelessAdapterAccess {
 public:
  // Reports the detection as done on the first call, so the search has nothing to wait for and
  // goes on to the single adapter below.
  int DetectMedium() override { return kDone; }
  int GetMediumDetectionState() override { return 2; }
  std::vector<nuvgprs::WirelessAdapterRecord> CopyAdapters() override {
    nuvgprs::WirelessAdapterRecord a;
    a.name = "Velmoran WLAN 11b";
    // The field has eight bytes, but a hardware address fills six; the last two stay zero.
    a.address = {0x00, 0x0B, 0x6B, 0x01, 0x02, 0xA3, 0, 0};
    a.deviceText.fill(0);
    return {a};
  }
};

// Runs the same wizard twice on one adapter, first with a board object and then without. The
// maker, the adapter list and the system version are set for the whole process and hold for both
// runs.
TEST_F(DiagDeviceTest, AWirelessAdapterShowsItsFiveRowsAndWithoutABoardOnlyTheSystemRows) {
  nuvgprs::SetWirelessAdapterAccessMaker([] { return std::make_unique<OneAdapterKit>(); });
  nuvgprs::ReplaceWiFiDeviceList({Adapter(0x00050002, "")});
  plat::SystemVersion::SetCurrent(plat::SystemVersion{true, 5, 2});
  BoardHost host;
  host.board = std::make_unique<nuvgprs::CNDIS_Generic>("no-such-kit.so");
  // Runs the wizard with the wireless box alone ticked and hands back the rows and the sheet's
  // adapter texts. The host is declared outside and outlives each sheet that points to it.
  const auto runWizard = [&](Rows& rows, std::string& text) {
    CPSheetWiz sheet(1, nullptr, 0, true);
    sheet.SetWlanHost(&host);
    (void)Run(sheet, [&] {
      ui_->Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), kPage21);
      EXPECT_TRUE(ui_->IsVisible(1005)) << "the wireless row is offered";
      EXPECT_FALSE(ui_->IsVisible(1003)) << "infrared never is";
      for (const int box : {kTapiBox, kSerialBox}) ui_->SetCheck(box, false);
      ui_->SetCheck(1005, true);
      Shot("page21_wireless");
      ui_->Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), kPage22);
      ui_->Click(ID_WIZNEXT);
      rows = TestRows();
      ui_->Click(plat::ui::IDCANCEL);
    });
    // One buffer holds two texts, the description at the start and the friendly name from position
    // 128; each is read up to its zero. When neither was filled, the result is just the bar.
    text = std::string(sheet.wlanText.data()) + "|" + std::string(sheet.wlanText.data() + 128);
    EXPECT_FALSE(sheet.detectOk);
    EXPECT_EQ(sheet.m_line.devType(), nuvgprs::CNUVLine::kTypeWirelessLan);
  };
  Rows rows;
  std::string text;
  runWizard(rows, text);
  EXPECT_EQ(text, "Velmoran Wireless|Velmoran WLAN 11b");
  // The two system rows depend on the machine, so their values are copied from the result and this
  // comparison checks their labels and places. The kernel name is checked separately below.
  EXPECT_EQ(rows, (Rows{{"Peripheral", ""},
                        {"Manufacturer", "Velmoran Wireless"},
                        {"Adapter name", "{5A1B}"},
                        {"Friendly adapter name", "Velmoran WLAN 11b"},
                        {"Version no.", "5.2"},
                        {"Current association", "No network was associated."},
                        {" ", ""},
                        {"Other", ""},
                        {"Operating system", rows[rows.size() - 2].second},
                        {"Free disk space", rows.back().second}}));
  EXPECT_NE(rows[rows.size() - 2].second.find(KernelByUname()), std::string::npos) << rows[rows.size() - 2].second;
  // Without a board object the line takes the phone branch, which cannot
  // open a wireless adapter.
  host.board.reset();
  runWizard(rows, text);
  EXPECT_EQ(text, "|");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Peripheral not detected or not selected", ""}));
  EXPECT_EQ(rows[4].first, "Operating system");
  EXPECT_NE(rows[4].second.find(KernelByUname()), std::string::npos) << "the system's own name, whatever the suite behaves as";
  // An empty maker takes the test's adapter away again; the fixture's TearDown does not do this.
  nuvgprs::SetWirelessAdapterAccessMaker({});
}

// The dialog is opened with all rows, without infrared, and with neither infrared nor wireless,
// and the positions are compared with each other. No pixel value is fixed, so a changed font or
// layout does not break the test.
TEST_F(DiagDeviceTest, TheDetailsDialogClosesTheInfraredGapAndTheLayerReadsTheWizardsOwnSearchTexts) {
  nuvgprs::DetectDiagnosisRequest request;
  request.tapi = "TAPI report";
  request.com = "COM report";
  request.wifi = "WiFi report";
  request.wifiShown = true;
  struct Geometry {
    int irdaY = 0, wifiY = 0, closeY = 0, height = 0;
  };
  // Positions are taken while the dialog is open and returned by value, since the dialog ends with
  // this call. The wireless text is there even when its row is hidden; only its visibility
  // changes.
  const auto shown = [&](const nuvgprs::DetectDiagnosisRequest& r) {
    CDetectDiagDlg dialog(r);
    Geometry g;
    (void)ui_->RunModal([&] { return dialog.DoModal(); }, [&] {
      g.irdaY = dialog.FindControl(CDetectDiagDlg::kIrdaReport)->y();
      g.wifiY = dialog.FindControl(CDetectDiagDlg::kWiFiReport)->y();
      g.closeY = dialog.FindControl(CDetectDiagDlg::kClose)->y();
      g.height = dialog.widget()->height();
      EXPECT_EQ(ui_->Text(CDetectDiagDlg::kWiFiReport), "WiFi report");
      EXPECT_EQ(ui_->IsVisible(CDetectDiagDlg::kWiFiReport), r.wifiShown);
      ui_->Click(CDetectDiagDlg::kClose);
    });
    return g;
  };
  nuvgprs::DetectDiagnosisRequest all = request;
  all.irdaShown = true;
  const Geometry full = shown(all);
  const Geometry noIrda = shown(request);
  EXPECT_EQ(noIrda.wifiY, full.irdaY) << "the wireless row takes the infrared row's place";
  EXPECT_EQ(full.height - noIrda.height, full.wifiY - full.irdaY);
  nuvgprs::DetectDiagnosisRequest neither = request;
  neither.wifiShown = false;
  const Geometry none = shown(neither);
  EXPECT_EQ(none.closeY, full.irdaY) << "Close where the first hidden field began";
  // The distance between the two rows is what one hidden row saves. With infrared at 100 and
  // wireless at 160, hiding one makes the dialog 60 shorter and hiding both 120.
  EXPECT_EQ(full.height - none.height, 2 * (full.wifiY - full.irdaY));

  struct TextCase {
    std::uint32_t layerId;
    std::string start;
  };
  const TextCase texts[] = {
      {1519, "No peripheral has been detected but there are %d port(s) currently in use"},
      {20019, "The infrared drivers are not installed"},
      {20020, "No device has been detected on the infrared port"},
      {169, "Searching for devices"},
      {57344, "Diagnostic Wizard"},
  };
  // Only the beginnings are compared, as the texts may go on after them. The layer asks by its own
  // numbers and must get the wizard's wording.
  for (const TextCase& t : texts) {
    EXPECT_TRUE(nuvgprs::DeviceLayerServices().LoadString(t.layerId).starts_with(t.start)) << t.layerId;
  }
}

// The wireless tests are switched off here, and the stored line still leads to the search page.
// The adapter is looked up all the same, so its texts are filled although no test has run.
TEST_F(DiagDeviceTest, AWirelessLastLineNeverSkipsTheSearch) {
  nuvgprs::CNUVLine line;
  line.SetTypeAndName(nuvgprs::CNUVLine::kTypeWirelessLan, "Velmoran WLAN 11b");
  auto key = plat::RegKey::Create(plat::HKeyCurrentUser, "SOFTWARE\\NUV\\NUVGPRS\\Line");
  ASSERT_EQ(line >> key.handle(), plat::err::Success);
  nuvgprs::ReplaceWiFiDeviceList({Adapter(0x00050002, "Home")});
  BoardHost host;
  host.board = std::make_unique<nuvgprs::CNDIS_Generic>("no-such-kit.so");
  CPSheetWiz sheet(1, nullptr, 0, false);
  sheet.SetWlanHost(&host);
  (void)Run(sheet, [&] {
    ui_->Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), kPage21);
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(std::string(sheet.wlanText.data()), "Velmoran Wireless") << "looked up by the line's name";
  EXPECT_FALSE(sheet.detectOk);
}

// Below 1,048,576 bytes the text is in kilobytes, rounded to the nearest: 511 + 512 = 1023 gives
// 0, 512 + 512 = 1024 gives 1, and 1,048,575 gives 1024 KB and not 1 MB. A path without a drive
// letter leaves nothing before the colon. The largest case needs more than 32 bits for its byte
// count.
TEST(DiagSystemRowsTest, FreeSpaceIsKilobytesBelowAMegabyteAndTheDriveComesFromThePath) {
  struct SpaceCase {
    std::string path;
    std::uint64_t bytes;
    std::string shown;
  };
  const SpaceCase cases[] = {
      {"/tmp/nuv", 1048575, ": 1024 KB"},
      {"/tmp/nuv", 1048576, ": 1 MB"},
      {"/tmp/nuv", 511, ": 0 KB"},
      {"/tmp/nuv", 512, ": 1 KB"},
      {"D:\\Temp\\", 1534ull << 20, "D: 1534 MB"},
      {"\\\\server\\share\\temp", 5ull << 30, ": 5120 MB"},
      {"/tmp/nuv", 1ull << 42, ": 4194304 MB"},
  };
  for (const SpaceCase& c : cases) EXPECT_EQ(FreeSpaceText(c.path, c.bytes), c.shown) << c.path << " " << c.bytes;
}

// Here the mount point stands where the drive letter would be. The root is its own mount point,
// which is the end of the way up from any folder.
TEST(DiagSystemRowsTest, FreeSpaceIsTheTemporaryFoldersVolumeAsTheSystemNamesIt) {
  EXPECT_EQ(VolumeFreeSpaceText("/", 75562ull << 20), "/: 75562 MB");
  nuvtest::TempDir dir("diag-volume");
  const nuvtest::OracleRun mount = nuvtest::RunOracle({"/usr/bin/stat", "-c", "%m", dir.path().string()}, dir.path());
  ASSERT_EQ(mount.exitCode, 0) << mount.err;
  // stat closes its line with a line end, so one is added to our side before the two are compared.
  EXPECT_EQ(MountPointOf(dir.path()).string() + "\n", mount.out);
  EXPECT_EQ(MountPointOf("/").string(), "/");
}

// PRETTY_NAME comes first, then NAME with VERSION_ID, then NAME alone; a text with neither name
// gives nothing. Single quotes, double quotes, escaped quotes and a carriage return at the line's
// end must not reach the result. Without a name, the kernel text stands alone with no comma before
// it.
TEST(DiagSystemRowsTest, TheOperatingSystemIsTheSystemsOwnNameAndVersion) {
  struct ReleaseCase {
    std::string text;
    std::string name;
  };
  const ReleaseCase cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION_ID=39\n", "Fedora 39"},
      {"NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=\"Quote \\\"here\\\"\"\r\n", "Quote \"here\""},
      {"# a comment\nID=alpine\n", ""},
      {"", ""},
  };
  for (const ReleaseCase& c : cases) EXPECT_EQ(OsReleaseName(c.text), c.name) << c.text;
  EXPECT_EQ(SystemNameText("NAME=Fedora\nVERSION_ID=39\n", "Linux 6.5.6"), "Fedora 39, Linux 6.5.6");
  EXPECT_EQ(SystemNameText("", "Linux 6.5.6"), "Linux 6.5.6");
  // On this machine: the kernel as uname reports it, never a Windows name.
  nuvtest::TempDir dir("diag-uname");
  const nuvtest::OracleRun uname = nuvtest::RunOracle({"/usr/bin/uname", "-sr"}, dir.path());
  ASSERT_EQ(uname.exitCode, 0) << uname.err;
  const std::string running = RunningSystemName();
  EXPECT_NE(running.find(uname.out.substr(0, uname.out.find('\n'))), std::string::npos) << running;
  EXPECT_EQ(running.find("Windows"), std::string::npos) << running;
}

// The version is read from the kernel release: "6.5.6-300.fc39.x86_64" gives 6.5 build 6, with the
// rest ignored. "5.15" has no third number, so the build is 0. The type falls back from the
// distribution's name to the kernel's, and to "?" when both are empty.
TEST(DiagSystemRowsTest, TheReportNamesTheSystemAndItsKernelNotTheVersionTheSuiteBehavesAs) {
  struct ReportCase {
    std::string osRelease, sysname, release, type, version;
  };
  const ReportCase cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)",
       "6.1 build 0 (Linux 6.1.0-18-amd64)"},
      {"NAME=Fedora\nVERSION_ID=39\n", "Linux", "6.5.6-300.fc39.x86_64", "Fedora 39", "6.5 build 6 (Linux 6.5.6-300.fc39.x86_64)"},
      {"", "Linux", "5.15", "Linux", "5.15 build 0 (Linux 5.15)"},
      {"", "", "", "?", "0.0 build 0 ()"},
  };
  for (const ReportCase& c : cases) {
    const ReportSystemLines lines = ReportSystemText(c.osRelease, c.sysname, c.release);
    EXPECT_EQ(lines.type, c.type) << c.release;
    EXPECT_EQ(lines.version, c.version) << c.release;
  }
}

// Seven files give five rows and six paths. Both spellings of the start-up file fall into one row,
// and one of them is sent. NUVGPRS_.rlg has no row of its own but goes along with NUVGPRS.rlg. The
// rows show names in lower case, while the paths keep the spelling on disk.
TEST(DiagTrackingFilesTest, TheNamesTheProgramsWriteAreFoundWhateverTheirCase) {
  nuvtest::TempDir temp("diag-tracking");
  const auto write = [&](const std::string& name) {
    // One of the names lies two folders deep, and opening a stream does not create folders.
    std::filesystem::create_directories((temp.path() / name).parent_path());
    std::ofstream(temp.path() / name) << name;
  };
  // As the phone manager, the connection manager and the shell host name them.
  for (const char* name : {"Dravinsel.rlg", "NUVGPRS.rlg", "NUVGPRS_.rlg", "Pelxan.rlg", "Velmoran/Log/kv_dvm.rlg",
                           "WiFiStartup.rlg", "wifistartup.rlg"})
    write(name);
  const std::vector<TrackingListing> rows = ListTrackingFiles(temp.path());
  std::vector<std::string> shown;
  for (const TrackingListing& row : rows) shown.push_back(row.fileText);
  EXPECT_EQ(shown, (std::vector<std::string>{"dravinsel.rlg", "nuvgprs.rlg", "wifistartup.rlg",
                                             "velmoran/log/kv_dvm.rlg", "pelxan.rlg"}));
  std::vector<std::string> sent;
  for (const std::filesystem::path& file : FilesToSend(temp.path(), rows))
    sent.push_back(file.lexically_relative(temp.path()).string());
  EXPECT_EQ(sent, (std::vector<std::string>{"Dravinsel.rlg", "NUVGPRS.rlg", "NUVGPRS_.rlg", "WiFiStartup.rlg",
                                            "Velmoran/Log/kv_dvm.rlg", "Pelxan.rlg"}));
}

// The two kinds of run name the same system differently for some versions: 5.2 is "Windows XP" for
// the wireless run but "?" for the phone run, which also gives "?" for 6.0 and 7.0.
TEST(DiagSystemRowsTest, TheWirelessRunNamesTheSystemByTheWirelessLayersClassification) {
  struct SystemCase {
    plat::SystemVersion version;
    std::string wifi;
    std::string phone;
  };
  const SystemCase cases[] = {
      {{true, 5, 1}, "Windows XP", "Windows XP"},      {{true, 5, 2}, "Windows XP", "?"},
      {{true, 5, 0}, "Windows 2000", "Windows 2000"},  {{true, 4, 0}, "Windows NT 4", "Windows NT 4"},
      {{true, 3, 51}, "Windows NT 3.51", "Windows NT 3.51"},
      {{true, 6, 0}, "Unknown Windows version", "?"},  {{true, 7, 0}, "Windows NT 32 bits", "?"},
      {{false, 4, 10}, "Windows 98", "Windows 98"},    {{false, 4, 90}, "Windows ME", "Windows ME"},
      {{false, 4, 3}, "Windows 32 bits", "?"},         {{false, 5, 0}, "Unknown Windows version", "?"},
  };
  for (const SystemCase& c : cases) {
    // The wireless code is worked out from the current version, so that has to be set for each
    // case; the phone's name gets the version as an argument.
    plat::SystemVersion::SetCurrent(c.version);
    EXPECT_EQ(WiFiSessionSystemName(nuvgprs::GetWindowsVersionCode()), c.wifi) << c.version.major << "." << c.version.minor;
    EXPECT_EQ(PhoneSessionSystemName(c.version), c.phone) << c.version.major << "." << c.version.minor;
  }
  // These plain tests have no fixture to restore the version, so it is put back here for whatever
  // runs next in the same process.
  plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
}

}  // namespace
}  // namespace nuvdiag
