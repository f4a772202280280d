// The connection manager's add-device wizard driven headless through its
// real pages, on virtual time, over the device search of simulated phones
// behind fake COM ports, a pty and TAPI modem lines: the automatic and the
// manual path, a Cancel during a search, no device at all, a serial port a
// TAPI modem also uses, a double click, what the registry keeps, the line
// record of each kind, and entries that do not match the search.
#include <gtest/gtest.h>

#include <QTreeView>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/tests/LayerServices.h"
#include "connect/device/wizard/AddWizard.h"
#include "connect/network/WirelessAdapterAccess.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/core/SystemVersion.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ReportList.h"
#include "testing/uidriver/OneShotTimer.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"
#include "ui_DiagDevicePage.h"
#include "ui_DiagSearchPage.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;

constexpr int kWizAutoRadio = 3015;
constexpr int kWizManualRadio = 3016;
constexpr int kWizStatus = 1007;
constexpr int kWizNotice = 1085;
constexpr int kWizTapiBox = 1026;
constexpr int kWizSerialBox = 1004;
constexpr int kWizIrdaBox = 1003;
constexpr int kWizWiFiBox = 1005;
constexpr int kWizRangeFrom = 1011;
constexpr int kWizRangeTo = 1012;
// This is the same number as kWizRangeTo. The two controls sit on different pages, and a lookup
// goes to the active page, so check Page() before using either: 152 has the range box, 153 the
// device list.
constexpr int kWizDevices = 1012;
constexpr int kWizDiagnosis = 1013;
// Stored() reads this key. The cancel test expects it to be absent, so nothing in the fixture may
// create it beforehand.
constexpr const char* kWizSection = "Software\\NUV\\NUVGPRS\\AddWizard";

using WizardTimer = nuvtest::OneShotTimerWindow;

// Two wireless LAN adapters, found at once.
class WizardAdapterKit : public IWirelessAdapterAccess {
 public:
  int DetectMedium() override { return kDone; }
  int GetMediumDetectionState() override { return 2; }
  std::vector<WirelessAdapterRecord> CopyAdapters() override {
    WirelessAdapterRecord a;
    a.name = "Velmoran WLAN 11b";
    // The record holds eight bytes, of which the list shows the first six, so this one appears as
    // 00.0B.6B.01.02.A3.
    a.address = {0x00, 0x0B, 0x6B, 0x01, 0x02, 0xA3, 0, 0};
    // The copy below brings no terminator, so the zero fill is what ends the text. The selection
    // test reads it back from the line record as a C string.
    a.deviceText.fill(0);
    const std::string device = "\\DEVICE\\{5A1B}";
    std::copy(device.begin(), device.end(), a.deviceText.begin());
    return {a};
  }
};

// The connection manager's texts, with the services the application gives
// the wizard (its trace channel, WiFi_Detect).
class WizardServices : public devicetest::TestLayerServices {
 public:
  CLogClient* ApplicationLog() override { return log; }
  std::uint32_t WiFiDetectSetting() override { return wifiDetect; }
  CLogClient* log = nullptr;
  // At 0 the device-type page hides its wireless LAN box. A test that wants the box sets 1 before
  // it builds the wizard.
  std::uint32_t wifiDetect = 0;
};

class AddWizardRunTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    services_.log = log();
    // The version is static state shared by the whole process, so it is fixed here instead of
    // relying on what an earlier test left.
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
  }
  void TearDown() override {
    // The order matters: the COM lines and the pty refer to phones owned by phones_, so both go
    // before the phones they talk to.
    lines_.clear();
    pty_.reset();
    phones_.clear();
    // An empty maker takes out the one a test installed. Otherwise the simulated adapter would
    // turn up in the searches of later tests.
    SetWirelessAdapterAccessMaker({});
    // The test of the Windows versions ends on Windows 98, so XP is put back for whatever runs
    // next.
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    tapi_.Reset();
    DeviceFixture::TearDown();
  }
  // Puts a simulated phone behind a fake COM port. Phone and line are held by pointer, so an
  // attached phone keeps its address when the vectors grow, and the returned reference holds until
  // TearDown.
  nuvtest::PhoneSim& PhoneOn(std::uint32_t com, const std::string& model = "VX-1") {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "Velmoran";
    state.identity.model = model;
    phones_.push_back(std::make_unique<nuvtest::PhoneSim>(state, attest::QuietLine()));
    lines_.push_back(std::make_unique<attest::PhoneOnCom>(com));
    lines_.back()->Attach(*phones_.back());
    return *phones_.back();
  }
  // The port exists for the search, but no phone is attached, so nothing answers on it.
  void SilentPort(std::uint32_t com) { lines_.push_back(std::make_unique<attest::PhoneOnCom>(com)); }
  // Tells the pages apart by template: 151 is the first page, 152 the device types and 153 the
  // devices found. The diagnostic pages use 133 and 136.
  [[nodiscard]] std::uint32_t Page() const { return ui.Active().templateId(); }
  plat::ui::ReportList& Devices() { return ui.Active().Item<plat::ui::ReportList>(kWizDevices); }
  // The columns are the device's name, its connection (such as "Serial COM3") and its kind (such
  // as "Modem on serial port").
  std::vector<std::string> DeviceRow(int row) {
    return {Devices().GetItemText(row, 0), Devices().GetItemText(row, 1), Devices().GetItemText(row, 2)};
  }
  std::vector<std::string> ConnectionColumn() {
    std::vector<std::string> column;
    for (int row = 0; row < Devices().GetItemCount(); ++row) column.push_back(Devices().GetItemText(row, 1));
    return column;
  }
  // Takes the picture of the page's parent, the sheet, so that the wizard's own buttons are in it
  // too.
  void Shot(const std::string& name) {
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().GetParent()->widget(), nuvtest::ScreenshotPath(name)));
  }
  // Gives -1 when the key or the value is missing, which a stored 0 must not be confused with. The
  // 64-bit result leaves room for that beside the full DWORD range.
  static std::int64_t Stored(const char* name) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kWizSection);
    std::uint32_t value = 0;
    if (!key.valid() || key.QueryDword(name, &value) != plat::err::Success) return -1;
    return value;
  }
  // DoModal blocks, so the script runs inside its modal loop, after one pump that lets the first
  // page settle. The script has to end the dialog itself with Finish or Cancel, and DoModal's
  // result then comes back. An ASSERT that fails in a script leaves just the script, so the checks
  // after Run still execute.
  int Run(CAddWizard& wizard, const std::function<void()>& script) {
    return ui.RunModal([&] { return wizard.DoModal(); }, [&] {
      ui.Pump();
      script();
    });
  }

  WizardServices services_;
  nuvtest::UiDriver ui;
  dravinsel::tapitest::ScopedTapiLines tapi_;
  dravinsel::irdatest::ScopedIrdaDevices irda_;
  // Declared before lines_ and pty_, so that plain member destruction also releases the phones
  // after their users.
  std::vector<std::unique_ptr<nuvtest::PhoneSim>> phones_;
  std::vector<std::unique_ptr<attest::PhoneOnCom>> lines_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
};

TEST_F(AddWizardRunTest, TheAutomaticPathListsWhatItFoundAndBackReturnsToTheFirstPage) {
  PhoneOn(3);
  // A port without an answer must be probed, which the trace shows at the end, and yet give no row
  // in the list.
  SilentPort(4);
  CAddWizard wizard(169);
  const int result = Run(wizard, [&] {
    EXPECT_EQ(Page(), 151u);
    EXPECT_TRUE(ui.IsChecked(kWizAutoRadio));
    EXPECT_FALSE(ui.IsVisible(kWizStatus));
    EXPECT_FALSE(ui.IsVisible(kWizNotice));
    EXPECT_FALSE(ui.IsEnabled(ID_WIZBACK));
    Shot("cm_add_wizard_151");
    // The whole search runs inside this click. When it returns the device page is already active,
    // so the script needs no wait.
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 153u);
    ASSERT_EQ(Devices().GetItemCount(), 1);
    const std::vector<std::string> row = DeviceRow(0);
    // rfind with position 0 is a prefix test: the search may add more to the description after
    // maker and model.
    EXPECT_EQ(row[0].rfind("Velmoran VX-1", 0), 0u) << row[0];
    EXPECT_EQ(row[1], "Serial COM3");
    EXPECT_EQ(row[2], "Modem on serial port");
    // The single row comes up selected, which is why Finish is enabled without a choice by the
    // user.
    EXPECT_EQ(Devices().GetSelectedCount(), 1);
    EXPECT_TRUE(ui.IsEnabled(ID_WIZFINISH));
    Shot("cm_add_wizard_153");
    // Back skips the device-type page after an automatic search.
    ui.Click(ID_WIZBACK);
    EXPECT_EQ(Page(), 151u);
    EXPECT_TRUE(ui.IsEnabled(kWizAutoRadio));
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 153u);
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(wizard.m_line.devType(), nuvline::kTypeCom);
  EXPECT_EQ(wizard.m_line.parameter1(), 3u);
  EXPECT_GT(wizard.m_line.parameter2(), 0u) << "the port's speed once the phone answered";
  EXPECT_EQ(wizard.m_line.devName().rfind("Velmoran VX-1", 0), 0u);
  // Every COM port was probed, no range was asked for.
  EXPECT_GE(TraceCount("Serial(COM 4) Thread"), 1u);
  // The automatic path stores 1 for the four kinds, including wireless LAN, although WiFi_Detect
  // is 0 here and no box was shown.
  for (const char* name : {"AutoDetect", "Item1", "Item2", "Item3", "Item4"}) EXPECT_EQ(Stored(name), 1) << name;
}

// Five phones answer, but the range covers three of them. Both cases must give the same rows in
// the same order, whichever end of the range is chosen first.
TEST_F(AddWizardRunTest, TheManualPathProbesOnlyTheChosenRangeInEitherOrder) {
  struct RangeCase {
    const char* name;
    int fromRow;  // rows of the range boxes: COM2 .. COM6
    int toRow;
  };
  // Row 0 is COM2, so a row is the port number less 2: rows 1 and 3 are COM3 and COM5.
  const RangeCase cases[] = {{"COM3 to COM5", 1, 3}, {"COM5 back to COM3", 3, 1}};
  // The phones on COM2 and COM6 lie just outside the range. They would answer if probed, so a
  // range one port too wide shows up as an extra row.
  for (const std::uint32_t com : {2u, 3u, 4u, 5u, 6u}) PhoneOn(com, "VX-" + std::to_string(com));
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAddWizard wizard(169);
    const int result = Run(wizard, [&] {
      ui.ChooseRadio(kWizManualRadio);
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 152u);
      EXPECT_FALSE(ui.IsVisible(kWizIrdaBox)) << "this wizard never offers infrared";
      EXPECT_FALSE(ui.IsVisible(kWizWiFiBox)) << "WiFi_Detect is 0";
      ASSERT_EQ(ui.Active().Item<plat::ui::ComboBox>(kWizRangeFrom).GetCount(), 5);
      EXPECT_EQ(ui.Active().Item<plat::ui::ComboBox>(kWizRangeFrom).GetLBText(0), "COM2");
      EXPECT_EQ(ui.Active().Item<plat::ui::ComboBox>(kWizRangeTo).GetCurSel(), 4) << "the last port";
      // With TAPI cleared, the serial box is the last kind left. Clearing it as well leaves
      // nothing to search, and Next goes off until a range choice brings the serial box back.
      ui.SetCheck(kWizTapiBox, false);
      EXPECT_TRUE(ui.IsVisible(kWizNotice)) << "the TAPI warning while its box is clear";
      ui.SetCheck(kWizSerialBox, false);
      EXPECT_FALSE(ui.IsEnabled(ID_WIZNEXT)) << "nothing to search";
      ui.SelectRow(kWizRangeFrom, c.fromRow);
      EXPECT_TRUE(ui.IsChecked(kWizSerialBox)) << "a range choice checks the serial ports";
      ui.SelectRow(kWizRangeTo, c.toRow);
      EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT));
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 153u);
      // The rows come in ascending port order even for the case that chose COM5 first.
      EXPECT_EQ(ConnectionColumn(), (std::vector<std::string>{"Serial COM3", "Serial COM4", "Serial COM5"}));
      // Back after a manual search: the device-type page with its own texts.
      ui.Click(ID_WIZBACK);
      ASSERT_EQ(Page(), 152u);
      // A search can write its count on the serial box, as the diagnostic test shows with "1 GSM
      // devices.", so coming back must show the label again.
      EXPECT_EQ(ui.Text(kWizSerialBox), "Serial p&orts (COM1, ...)");
      EXPECT_EQ(ui.Text(kWizStatus), "Select the type of device to be detected:");
      EXPECT_TRUE(ui.IsEnabled(kWizTapiBox));
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 153u);
      // Row 2 is COM5, the third of the listed ports, which is the 5 expected in parameter1 below.
      ui.SelectRow(kWizDevices, 2);
      ui.Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(wizard.m_line.parameter1(), 5u);
    // The trace is not cleared between the cases, so in the second round these zeros speak for
    // both: no thread was started for either outside port.
    EXPECT_EQ(TraceCount("Serial(COM 2) Thread"), 0u);
    EXPECT_EQ(TraceCount("Serial(COM 6) Thread"), 0u);
    EXPECT_EQ(Stored("AutoDetect"), 0);
    // Item1 belongs to the TAPI box cleared above and Item2 to the serial box that the range
    // choice checked.
    EXPECT_EQ(Stored("Item1"), 0);
    EXPECT_EQ(Stored("Item2"), 1);
  }
}

TEST_F(AddWizardRunTest, CancelDuringASearchStopsItAndTheWizardStays) {
  SilentPort(3);
  PhoneOn(4);
  CAddWizard wizard(169);
  WizardTimer timer;
  std::string statusSeen;
  // The three variables start with the opposite of what is expected. If the timer never fires
  // during the search, the checks fail instead of passing on untouched values.
  bool noticeSeen = true;
  bool cancelOffSeen = false;
  const int result = Run(wizard, [&] {
    // The timer has to be armed before Next is clicked, because that click does not return until
    // the search is over. The callback runs inside it, at 1500 ms of virtual time.
    timer.After(1500, [&] {
      ui.Click(plat::ui::IDCANCEL);
      // The state is recorded at once, since this is a passing phase: after the search has
      // stopped, Cancel is enabled again.
      statusSeen = ui.Text(kWizStatus);
      noticeSeen = ui.IsVisible(kWizNotice);
      cancelOffSeen = !ui.IsEnabled(plat::ui::IDCANCEL);
    });
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(statusSeen, "Stop search for peripherals. Please wait...");
    EXPECT_FALSE(noticeSeen);
    EXPECT_TRUE(cancelOffSeen);
    // The search ended; the first page is ready for another attempt.
    EXPECT_EQ(Page(), 151u);
    EXPECT_TRUE(ui.IsEnabled(plat::ui::IDCANCEL));
    EXPECT_TRUE(ui.IsEnabled(kWizAutoRadio));
    EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT));
    // The same button now has another effect: with no search running, it closes the wizard.
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  // The detector belongs to the wizard object and not to the open dialog, so it can still be asked
  // after DoModal has returned.
  ASSERT_NE(wizard.Detector(), nullptr);
  EXPECT_TRUE(wizard.Detector()->stopped());
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, kWizSection).valid()) << "a cancelled wizard writes nothing";
}

TEST_F(AddWizardRunTest, NoDeviceSaysSoOpensTheDiagnosisAndRefusesTheDevicePage) {
  SilentPort(3);
  CAddWizard wizard(169);
  const int result = Run(wizard, [&] {
    // Both answers are queued before the click, because the boxes open while Next is still being
    // handled. They are used in order: the notice first, then the diagnosis.
    ui.AnswerNextMessageBox(plat::ui::IDOK);  // 187
    ui.AnswerNextMessageBox(plat::ui::IDOK);  // the diagnosis
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(ui.MessageBoxes()[0].text.rfind("No device detected. Check that the devices are powered up", 0), 0u);
    EXPECT_EQ(ui.MessageBoxes()[0].caption, "NUV Mobile Suite");
    EXPECT_TRUE(ui.MessageBoxes()[0].style & plat::ui::MB_ICONINFORMATION);
    // The diagnosis: what the search said of each kind it was asked for.
    const std::string& diagnosis = ui.MessageBoxes()[1].text;
    EXPECT_NE(diagnosis.find("No TAPI device detected on the machine"), std::string::npos) << diagnosis;
    EXPECT_NE(diagnosis.find("0 GSM devices."), std::string::npos) << diagnosis;
    EXPECT_EQ(Page(), 151u);
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_EQ(wizard.m_line.devType(), nuvline::kTypeNone);
}

// The rule is checked first by itself for four Windows versions, then through the wizard on XP,
// with one row, and on Windows 98, with two rows and the questions.
TEST_F(AddWizardRunTest, ASerialPortOfATapiModemIsListedOnceOnXpAndAsksFirstElsewhere) {
  struct VersionCase {
    const char* name;
    plat::SystemVersion version;
    // What HideComPortsOfTapiLines() must return: true leaves the COM row of a port out when a
    // TAPI modem uses that port.
    bool hidden;
  };
  const VersionCase cases[] = {
      {"Windows XP", plat::SystemVersion::WindowsXp(), true},
      {"Windows 2000", plat::SystemVersion{true, 5, 0}, true},
      {"Windows NT 4", plat::SystemVersion::WindowsNt4(), false},
      {"Windows 98", plat::SystemVersion::Windows98(), false},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SystemVersion::SetCurrent(c.version);
    EXPECT_EQ(HideComPortsOfTapiLines(), c.hidden);
  }
  PhoneOn(5);
  plat::tapi::TapiLineConfig line;
  line.name = "Phone modem";
  tapi_.AddModem(0x77, 5, line);
  {
    SCOPED_TRACE("XP");
    // The loop above ended on Windows 98, so XP has to be set again.
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    CAddWizard wizard(169);
    (void)Run(wizard, [&] {
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 153u);
      ASSERT_EQ(Devices().GetItemCount(), 1);
      EXPECT_EQ(DeviceRow(0), (std::vector<std::string>{"Phone modem", "Serial COM5", "Windows - TAPI"}));
      ui.Click(plat::ui::IDCANCEL);
    });
  }
  plat::SystemVersion::SetCurrent(plat::SystemVersion::Windows98());
  CAddWizard wizard(169);
  const int result = Run(wizard, [&] {
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 153u);
    ASSERT_EQ(Devices().GetItemCount(), 2);
    // The TAPI row comes first and the COM row second. The row numbers used below depend on this
    // order.
    EXPECT_EQ(DeviceRow(1)[1], "Serial COM5");
    // The COM row alone: question 190, No by default, and No stays.
    ui.SelectRow(kWizDevices, 1);
    ui.AnswerNextMessageBox(plat::ui::IDNO);
    ui.Click(ID_WIZFINISH);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text.rfind("Serial port COM5 is also used by the TAPI device \"Phone modem\"", 0), 0u)
        << ui.MessageBoxes()[0].text;
    EXPECT_EQ(ui.MessageBoxes()[0].caption, "NUV Mobile Suite");
    // This flag makes the second button, No, the default, so that pressing Enter does not accept a
    // port shared with the TAPI device.
    EXPECT_TRUE(ui.MessageBoxes()[0].style & plat::ui::MB_DEFBUTTON2);
    EXPECT_TRUE(ui.MessageBoxes()[0].style & plat::ui::MB_YESNO);
    EXPECT_EQ(Page(), 153u);
    // Both rows: question 191; Yes takes the first selected row.
    ASSERT_TRUE(Devices().SetItemState(0, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED));
    ASSERT_TRUE(Devices().SetItemState(1, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED));
    ASSERT_EQ(Devices().GetSelectedCount(), 2);
    ui.AnswerNextMessageBox(plat::ui::IDNO);
    ASSERT_TRUE(wizard.m_page3 != nullptr);
    // The page is asked directly, without a click on Finish, so the answer can be checked as a
    // plain result and the wizard stays open for the next one.
    EXPECT_FALSE(wizard.m_page3->ValidateSelection());
    ASSERT_EQ(ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(ui.MessageBoxes()[1].text.rfind("You have selected the serial port COM5 and the TAPI device \"Phone modem\"", 0), 0u)
        << ui.MessageBoxes()[1].text;
    EXPECT_TRUE(ui.MessageBoxes()[1].style & plat::ui::MB_DEFBUTTON2);
    ui.AnswerNextMessageBox(plat::ui::IDYES);
    EXPECT_TRUE(wizard.m_page3->ValidateSelection());
    // An entry holds the kind in its low word and the index in its high word. TAPI is kind 1, so
    // index 0 gives (0 << 16) | 1 = 1.
    EXPECT_EQ(wizard.m_selectedItem, 1u) << "the TAPI row, index 0";
    // The TAPI row alone asks nothing.
    ASSERT_TRUE(Devices().SetItemState(1, 0, plat::ui::LVIS_SELECTED));
    ui.Pump();  // the page sets its buttons by a posted message
    ui.Click(ID_WIZFINISH);
    // The three boxes are the two answered No and the one answered Yes. Finish on the TAPI row
    // added none.
    EXPECT_EQ(ui.MessageBoxes().size(), 3u);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(wizard.m_line.devType(), nuvline::kTypeTapi);
  // For a TAPI line the first parameter is the line's id and the second its COM port.
  EXPECT_EQ(wizard.m_line.parameter1(), 0x77u);
  EXPECT_EQ(wizard.m_line.parameter2(), 5u);
  EXPECT_EQ(wizard.m_line.devName(), "Phone modem");
}

TEST_F(AddWizardRunTest, ADoubleClickOnADeviceFinishesTheWizardWithIt) {
  PhoneOn(3, "VX-3");
  PhoneOn(7, "VX-7");
  CAddWizard wizard(169);
  const int result = Run(wizard, [&] {
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 153u);
    ASSERT_EQ(Devices().GetItemCount(), 2);
    // The row is selected first, because emitting the signal by hand does not select anything as a
    // real mouse click would.
    ui.SelectRow(kWizDevices, 1);
    // The list view's own double-click signal, as a double click on the row gives it.
    auto* view = qobject_cast<QTreeView*>(&ui.Control(kWizDevices));
    ASSERT_NE(view, nullptr);
    // No button is clicked after this: the signal alone has to end DoModal with the Finish result.
    emit view->doubleClicked(view->model()->index(1, 0));
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(wizard.m_line.parameter1(), 7u);
  EXPECT_EQ(wizard.m_line.devName().rfind("Velmoran VX-7", 0), 0u);
  EXPECT_EQ(Stored("AutoDetect"), 1) << "a double click finishes as Finish does";
}

TEST_F(AddWizardRunTest, APhoneBehindAPtyIsListedWithTheDescriptionOfTheSearch) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  phones_.push_back(std::make_unique<nuvtest::PhoneSim>(state, attest::QuietLine()));
  pty_ = std::make_unique<nuvtest::PhonePty>(*phones_.back());
  plat::ComPortMap map;
  std::uint16_t com = 0;
  // The map picks the COM number itself and returns it in com, so the checks compare with that
  // value and not with a fixed port.
  ASSERT_EQ(map.AddDevice(pty_->slavePath(), &com), plat::err::Success);
  CAddWizard wizard(169);
  std::string description;
  const int result = Run(wizard, [&] {
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 153u);
    ASSERT_EQ(Devices().GetItemCount(), 1);
    ASSERT_NE(wizard.Detector(), nullptr);
    ASSERT_EQ(wizard.Detector()->comResults().size(), 1u);
    // Copied out because it is compared again after the dialog: list row and line record must both
    // carry the text of the search unchanged.
    description = wizard.Detector()->comResults()[0].description;
    EXPECT_EQ(DeviceRow(0), (std::vector<std::string>{description, "Serial COM" + std::to_string(com),
                                                      "Modem on serial port"}));
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(description.rfind("Velmoran VX-9", 0), 0u) << description;
  EXPECT_EQ(wizard.m_line.devName(), description);
  EXPECT_EQ(wizard.m_line.parameter1(), com);
}

TEST_F(AddWizardRunTest, TheDeviceTypePageMovesTheWirelessRowIntoTheInfraredPlace) {
  // This has to be set before the wizard runs, since the device-type page decides by it whether to
  // show the wireless row.
  services_.wifiDetect = 1;
  PhoneOn(3);
  SetWirelessAdapterAccessMaker([] { return std::make_unique<WizardAdapterKit>(); });
  CAddWizard wizard(169);
  const int result = Run(wizard, [&] {
    ui.ChooseRadio(kWizManualRadio);
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 152u);
    EXPECT_FALSE(ui.IsVisible(kWizIrdaBox));
    EXPECT_FALSE(ui.IsVisible(1096));
    EXPECT_TRUE(ui.IsVisible(kWizWiFiBox));
    // The template has infrared at 148 and wireless LAN at 188.
    EXPECT_EQ(ui.Control(kWizWiFiBox).y(), ui.Control(kWizIrdaBox).y());
    // The infrared controls are hidden but keep their position, so they serve as the measure of
    // where the wireless row must have moved.
    EXPECT_EQ(ui.Control(1110).y(), ui.Control(1096).y());
    EXPECT_EQ(ui.Control(kWizNotice).y(), 180);
    Shot("cm_add_wizard_152");
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 153u);
    ASSERT_EQ(Devices().GetItemCount(), 2);
    EXPECT_EQ(DeviceRow(1), (std::vector<std::string>{"Velmoran WLAN 11b", "00.0B.6B.01.02.A3", "WiFi"}));
    Shot("cm_add_wizard_153_wifi");
    ui.SelectRow(kWizDevices, 1);
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(wizard.m_line.devType(), 7);
  EXPECT_EQ(wizard.m_line.devName(), "Velmoran WLAN 11b");
  // For an adapter the parameter block starts with its device text, here "\DEVICE\{5A1B}", hence
  // the backslash.
  EXPECT_EQ(wizard.m_line.paramBlock()[0], '\\');
  EXPECT_EQ(Stored("Item4"), 1);
}

// The diagnostic wizard builds the same pages on its own templates and ids
// (search page 133, device list 136 with button 1513) and lists a serial
// port that a TAPI modem of the search also uses.
TEST_F(AddWizardRunTest, TheDiagnosticWizardsPagesRunWithItsOwnIdsAndListEveryPort) {
  PhoneOn(5);
  plat::tapi::TapiLineConfig modem;
  modem.name = "Phone modem";
  tapi_.AddModem(0x77, 5, modem);
  AddWizardIds ids;
  ids.typePage = 133;
  // The order is fixed: TAPI, serial, infrared, wireless LAN. The serial box is 1006 here instead
  // of 1004.
  ids.typeBoxes = {1026, 1006, 1003, 1005};
  ids.irdaIcon = 1512;
  // Here 1012 is the start of the range, while in the other wizard it is the end. A page that used
  // a fixed number would fill the wrong box.
  ids.rangeStart = 1012;
  ids.rangeEnd = 1013;
  ids.typeStatus = 1009;
  ids.devicePage = 136;
  ids.deviceList = 1014;
  ids.diagnosisButton = 1513;
  CAddWizardBase sheet(log(), false, "Diagnosis", false, false, nullptr, 0, false, "Software\\NUV\\NUVDiag", ids);
  CAddWizTypePage search(plat::ui::UiTemplate<Ui::DiagSearchPage>(133), ids);
  CAddWizDevicePage devices(plat::ui::UiTemplate<Ui::DiagDevicePage>(136), 0, ids);
  sheet.AddPage(&search);
  sheet.AddPage(&devices);
  // The test links sheet and pages by hand in both directions before DoModal. The pages are
  // locals, handed over by address, so they must live until the dialog has ended.
  sheet.m_page2 = &search;
  sheet.m_page3 = &devices;
  search.SetSheet(&sheet);
  devices.SetSheet(&sheet);
  sheet.SetWizardMode();
  std::vector<DetectDiagnosisRequest> details;
  // Takes the place of the diagnosis display and keeps each request, so its texts can be compared
  // without a message box.
  sheet.m_runDiagnosis = [&details](const DetectDiagnosisRequest& r, plat::ui::Window*) { details.push_back(r); };
  const int result = ui.RunModal([&] { return sheet.DoModal(); }, [&] {
    ui.Pump();
    ASSERT_EQ(Page(), 133u);
    EXPECT_TRUE(ui.IsChecked(1006));
    EXPECT_FALSE(ui.IsVisible(1003));
    EXPECT_FALSE(ui.IsVisible(1512));
    ASSERT_EQ(ui.Active().Item<plat::ui::ComboBox>(1012).GetCount(), 1);
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(ui.Text(1006), "1 GSM devices.") << "the count on the serial box, by its own id";
    ASSERT_EQ(Page(), 136u);
    auto& list = ui.Active().Item<plat::ui::ReportList>(1014);
    ASSERT_EQ(list.GetItemCount(), 2) << "the COM row of the modem's port stays";
    EXPECT_EQ(list.GetItemText(0, 2), "Windows - TAPI");
    EXPECT_EQ(list.GetItemText(1, 1), "Serial COM5");
    ui.Click(1513);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].com, "1 GSM devices.");
    EXPECT_EQ(details[0].tapi, "1 GSM TAPI devices detected.");
    // No row was chosen by the script, so the record checked below shows that the TAPI row was the
    // one preselected.
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(sheet.m_line.devType(), nuvline::kTypeTapi);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag\\AddWizard").valid())
      << "without the persist flag nothing is kept";
}

// The sheet without its pages: a search over every kind, then entries of
// the device list turned into line records.
class AddWizardSelectionTest : public devicetest::DeviceFixture {
 protected:
  void TearDown() override {
    SetWirelessAdapterAccessMaker({});
    tapi_.Reset();
    DeviceFixture::TearDown();
  }
  // Starts a search without any page. The two arrays run in parallel, one switch for each kind,
  // and kAllPorts at both ends sets no limit on the range. The results can be read as soon as this
  // returns.
  void SearchEverything(CAddWizardBase& sheet) {
    const std::uint32_t enabled[4] = {1, 1, 1, 1};
    const std::uint8_t kinds[4] = {CDeviceDetector::kKindTapi, CDeviceDetector::kKindCom, CDeviceDetector::kKindIrda,
                                   CDeviceDetector::kKindWiFi};
    sheet.StartDetection(enabled, kinds, 4, nullptr, nullptr, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts);
  }

  devicetest::TestLayerServices services_;
  nuvtest::UiDriver ui;
  dravinsel::tapitest::ScopedTapiLines tapi_;
  dravinsel::irdatest::ScopedIrdaDevices irda_;
};

TEST_F(AddWizardSelectionTest, EachKindOfEntryFillsItsLineRecordAndBadEntriesChangeNothing) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-4";
  nuvtest::PhoneSim onCom(state, attest::QuietLine());
  nuvtest::PhoneSim onTapi(state, attest::QuietLine());
  nuvtest::PhoneSim onIrda(state, attest::QuietLine());
  attest::PhoneOnCom com4(4);
  com4.Attach(onCom);
  attest::PhoneOnCom com6(6);
  com6.Attach(onTapi);
  plat::tapi::TapiLineConfig modem;
  modem.name = "Velmoran modem";
  tapi_.AddModem(0x66, 6, modem);
  // The same make of phone is placed behind a COM port, a TAPI modem and infrared, so the entries
  // differ by the way they were found.
  irda_.AddPhone(0x21, "Phone of Ann", onIrda);
  SetWirelessAdapterAccessMaker([] { return std::make_unique<WizardAdapterKit>(); });
  CAddWizardBase sheet(log(), true, "Search", true, true, nullptr, 0, false);
  SearchEverything(sheet);
  const CDeviceDetector& found = *sheet.Detector();
  ASSERT_EQ(found.tapiResults().size(), 1u) << sheet.m_tapiReport;
  ASSERT_EQ(found.comResults().size(), 2u) << sheet.m_comReport;  // COM4, and COM6 behind the modem
  ASSERT_EQ(found.irdaResults().size(), 1u) << sheet.m_irdaReport;
  ASSERT_EQ(found.wifiResults().size(), 1u) << sheet.m_wifiReport;

  struct EntryCase {
    const char* name;
    std::uint32_t item;
    std::int32_t type;
    std::string devName;
    std::uint32_t parameter1;
    std::uint32_t parameter2;
  };
  // The test does not rely on the order of the two COM results. It looks for port 4 and keeps the
  // matching index, which goes into the high word of the entry: at index 1 the entry is 0x10004.
  const ComDetectResult& com = found.comResults()[0].port == 4 ? found.comResults()[0] : found.comResults()[1];
  const std::uint32_t comIndex = found.comResults()[0].port == 4 ? 0 : 1;
  const EntryCase good[] = {
      {"TAPI line", 1, 1, "Velmoran modem", 0x66, 6},
      {"infrared device", 3, 3, found.irdaResults()[0].description, 0, 0},
      {"COM port", (comIndex << 16) | 4, 4, com.description, 4, com.speed},
      {"wireless LAN adapter", 7, 7, "Velmoran WLAN 11b", 0, 0},
  };
  for (const EntryCase& c : good) {
    SCOPED_TRACE(c.name);
    CNUVLine line;
    line.Reset();
    (void)sheet.ApplySelection(c.item, line);
    EXPECT_EQ(line.devType(), c.type);
    EXPECT_EQ(line.devName(), c.devName);
    // The zeros given for infrared and wireless LAN in the table are fillers. Those kinds are
    // checked by device index and by device text below.
    if (c.type == 1 || c.type == 4) {
      EXPECT_EQ(line.parameter1(), c.parameter1);
      EXPECT_EQ(line.parameter2(), c.parameter2);
    }
    if (c.type == 3) {
      EXPECT_EQ(line.parameter1(), found.irdaResults()[0].deviceIndex);
    }
    if (c.type == 7) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.paramBlock().data())), "\\DEVICE\\{5A1B}");
    }
    // The record as the controller stores it for the current line.
    const std::string path = std::string("Software\\NUV\\NUVGPRS\\WizardLine") + std::to_string(c.type);
    // Each kind writes to a key of its own, so a value left by one record cannot pass for a value
    // of the next.
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, path);
    ASSERT_EQ(line >> key.handle(), plat::err::Success);
    EXPECT_EQ(key.GetDword("DevType", 0), static_cast<std::uint32_t>(c.type));
    EXPECT_EQ(key.GetString("DevName"), c.devName);
    if (c.type == 1) {
      EXPECT_EQ(key.GetDword("DevID", 0), 0x66u);
      EXPECT_EQ(key.GetDword("DevPort", 0), 6u);
    }
    if (c.type == 4) {
      EXPECT_EQ(key.GetDword("DevPort", 0), 4u);
      EXPECT_EQ(key.GetDword("DevDTESpeed", 0), com.speed);
    }
    if (c.type == 3) {
      // The default 99 tells a missing value from a stored index of 0.
      EXPECT_EQ(key.GetDword("DevPort", 99), found.irdaResults()[0].deviceIndex);
    }
  }

  // Every entry is index << 16 | kind. The first five have a listed kind with an index past its
  // results, the others a kind that has no entry at all.
  const std::uint32_t bad[] = {
      (1u << 16) | 1,   // a second TAPI line that the search did not find
      (2u << 16) | 4,   // past the two COM results
      (1u << 16) | 3,   // past the infrared device
      (9u << 16) | 7,   // past the adapter
      0xFFFF0004u,      // the last index there is
      8,                // a kind byte above 7
      0x84,             // kind byte 0x84
      0,                // no kind
      2, 5, 6,          // kinds the wizard never lists
  };
  for (const std::uint32_t item : bad) {
    SCOPED_TRACE(item);
    CNUVLine line;
    line.Reset();
    // The record is filled with recognisable values first, so that even a partial write by a
    // refused entry shows up against them.
    line.SetTypeAndName(nuvline::kTypeCom, "Kept");
    line.SetComDevice(9, 19200);
    const CNUVLine::ParamBlock before = line.paramBlock();
    (void)sheet.ApplySelection(item, line);
    EXPECT_EQ(line.devType(), nuvline::kTypeCom);
    EXPECT_EQ(line.devName(), "Kept");
    EXPECT_EQ(line.paramBlock(), before);
  }
  com4.Detach();
  com6.Detach();
}

// Entry 4 is well formed, the first COM result, but no detection was started on this sheet, so
// there are no results to take it from.
TEST_F(AddWizardSelectionTest, WithoutASearchAnEntryChangesNothing) {
  CAddWizardBase sheet(log(), true, "Search", false, false, nullptr, 0, false);
  CNUVLine line;
  line.Reset();
  (void)sheet.ApplySelection(4, line);
  EXPECT_EQ(line.devType(), nuvline::kTypeNone);
}

}  // namespace
}  // namespace nuvgprs
