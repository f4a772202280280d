// The add-device wizard driven headless through its real pages on virtual
// time, against the phone simulator behind fake COM ports (in process), a
// pty and TAPI modem lines: automatic and manual detection, the device
// written into a new profile, the serial port a TAPI modem also uses, a
// Cancel during the detection, no device found with the diagnosis dialog,
// and a Cancel that leaves the registry untouched. Screenshots of each page
// and of dialog 142 with and without its infrared row are kept.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QTest>
#include <QWidget>

#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/wizards/AddWizard.h"
#include "phonemanager/shell/wizards/DetectDiagDlg.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/irda/SimulatedIrda.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ReportList.h"
#include "testing/uidriver/OneShotTimer.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;

constexpr int kAutoRadio = 3015;
constexpr int kManualRadio = 3016;
constexpr int kStatusLine = 1007;
constexpr int kTapiBox = 1001;
constexpr int kSerialBox = 1004;
constexpr int kInfraredBox = 1003;
constexpr int kRangeFrom = 1011;
constexpr int kRangeTo = 1012;
// The same id as kRangeTo: one is on page 140, the other on page 141, and lookups go through the
// active page.
constexpr int kDevices = 1012;
constexpr int kDiagnosis = 1013;

using WizardTimerWindow = nuvtest::OneShotTimerWindow;

// A shell whose add-device wizard is the real one.
class AddWizardShell : public ISyncShell {
 public:
  explicit AddWizardShell(nuvgprs::CLogClient* log) : log_(log) {}
  // The tests set the profile texts themselves and call CreateProfile directly, so an empty choice
  // is enough here.
  ProfileWizardChoice RunProfileWizard(CSyncManager&, bool) override { return {}; }
  bool RunAddDeviceWizard(CNUVLine& line) override {
    CAddWizard wizard(169, nullptr, 0, log_);
    // The caller's line is written only after Finish; after any other end it keeps its value and
    // false is returned.
    if (wizard.DoModal() != ID_WIZFINISH) return false;
    line = wizard.m_device;
    return true;
  }

 private:
  nuvgprs::CLogClient* log_;
};

class AddWizardTest : public transporttest::TransportFixture {
 protected:
  // Takes the helpers down in the order of their dependence: the COM lines and the pty refer to
  // the phones, so they go first, and the base fixture comes last.
  void TearDown() override {
    lines_.clear();
    pty_.reset();
    phones_.clear();
    TransportFixture::TearDown();
  }
  // Puts a simulated phone behind the given COM port. The phones are held by pointer, so the
  // returned reference stays valid when the vector grows.
  nuvtest::PhoneSim& PhoneOn(std::uint32_t com) {
    phones_.push_back(std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, attest::QuietLine()));
    lines_.push_back(std::make_unique<attest::PhoneOnCom>(com));
    lines_.back()->Attach(*phones_.back());
    return *phones_.back();
  }
  // A port that exists but has no phone attached, so nothing answers on it.
  void SilentPort(std::uint32_t com) { lines_.push_back(std::make_unique<attest::PhoneOnCom>(com)); }
  // The template id tells the pages apart: 139 is the start page, 140 the parameters and 141 the
  // devices found.
  [[nodiscard]] std::uint32_t Page() const { return ui.Active().templateId(); }
  plat::ui::ReportList& Devices() { return ui.Active().Item<plat::ui::ReportList>(kDevices); }
  std::vector<std::string> DeviceRow(int row) {
    return {Devices().GetItemText(row, 0), Devices().GetItemText(row, 1), Devices().GetItemText(row, 2)};
  }
  void Shot(const std::string& name) {
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().GetParent()->widget(), nuvtest::ScreenshotPath(name)));
  }
  // Reads a stored wizard value; -1 stands for a value that was never written.
  static int Stored(const char* name) { return CAppProfile().GetProfileInt("AddWizard", name, -1); }
  // Runs the wizard's modal loop and plays the script inside it. Pending events are handled first,
  // so the script finds the first page ready.
  int Run(CAddWizard& wizard, const std::function<void()>& script) {
    return ui.RunModal([&] { return wizard.DoModal(); }, [&] {
      ui.Pump();
      script();
    });
  }

  nuvtest::UiDriver ui;
  tapitest::ScopedTapiLines tapi_;
  std::vector<std::unique_ptr<nuvtest::PhoneSim>> phones_;
  std::vector<std::unique_ptr<attest::PhoneOnCom>> lines_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
};

// Follows the automatic path from the start page to the registry: a phone on COM3 and a silent
// COM4 give one device, which CreateProfile then writes into the new profile's section.
TEST_F(AddWizardTest, AutomaticDetectionFindsThePhoneAndANewProfileTakesItsDevice) {
  PhoneOn(3);
  SilentPort(4);
  AddWizardShell shell(log());
  CSyncManager manager(nullptr, &shell);
  (void)manager.LoadProfileList();
  manager.SetProfileTexts({"Road", "", "", ""});
  bool created = false;
  (void)ui.RunModal(
      [&] {
        created = manager.CreateProfile();
        return 0;
      },
      [&] {
        ui.Pump();
        EXPECT_EQ(Page(), 139u);
        EXPECT_TRUE(ui.IsChecked(kAutoRadio));
        EXPECT_FALSE(ui.IsVisible(kStatusLine));
        Shot("add_wizard_139_start");
        // The detection runs inside this click, so the device page can be checked on the next
        // line.
        ui.Click(ID_WIZNEXT);
        EXPECT_EQ(Page(), 141u);
        ASSERT_EQ(Devices().GetItemCount(), 1);
        const std::vector<std::string> row = DeviceRow(0);
        EXPECT_EQ(row[0], "Velmoran VX-1 GPRS");  // the simulator's identity, a packet-data phone
        EXPECT_EQ(row[1], "Serial COM3");
        EXPECT_EQ(row[2], "Modem on serial port");
        EXPECT_EQ(Devices().GetSelectedCount(), 1);
        EXPECT_TRUE(ui.IsEnabled(ID_WIZFINISH));
        Shot("add_wizard_141_devices");
        ui.Click(ID_WIZFINISH);
      });
  ASSERT_TRUE(created);
  const plat::RegKey section = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0");
  EXPECT_EQ(section.GetDword("DevType", 0), 4u);
  EXPECT_EQ(section.GetDword("DevPort", 0), 3u);
  EXPECT_GT(section.GetDword("DevDTESpeed", 0), 0u);
  EXPECT_EQ(section.GetString("DevName"), "Velmoran VX-1 GPRS");
  // Finish also stores the wizard's own values, here the automatic mode and the kinds of device
  // that were looked for.
  EXPECT_EQ(Stored("AutoDetect"), 1);
  EXPECT_EQ(Stored("Item1"), 1);
  EXPECT_EQ(Stored("Item3"), 1);
}

TEST_F(AddWizardTest, APhoneBehindAPtyIsFoundThroughTheManualParametersAndABackwardRange) {
  phones_.push_back(std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, attest::QuietLine()));
  pty_ = std::make_unique<nuvtest::PhonePty>(*phones_.back());
  plat::ComPortMap map;
  std::uint16_t com = 0;
  ASSERT_EQ(map.AddDevice(pty_->slavePath(), &com), plat::err::Success);
  // Gives the range lists a second port, at index 1 after the pty's port at index 0. A phone
  // answers there too, so the device counts below show which range was searched.
  PhoneOn(com + 3u);  // outside the range chosen below
  CAddWizard wizard(169, nullptr, 0, log());
  const int result = Run(wizard, [&] {
    ui.ChooseRadio(kManualRadio);
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 140u);
    EXPECT_TRUE(ui.IsVisible(kInfraredBox));
    Shot("add_wizard_140_parameters");
    auto& from = ui.Active().Item<plat::ui::ComboBox>(kRangeFrom);
    ASSERT_EQ(from.GetCount(), 2);
    // The range's group keeps its access key.
    const auto* group = ui.Active().widget()->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title().toStdString(), "Searc&h range");
    QWidget* sheet = ui.Active().widget()->window();
    sheet->activateWindow();
    // Qt delivers shortcuts only to the active window, so the key press must wait until the sheet
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // The focus starts on another control, so finding it on the range list afterwards proves that
    // Alt+H moved it.
    ui.Active().GetDlgItem(kTapiBox)->SetFocus();
    ASSERT_TRUE(ui.HasFocus(kTapiBox));
    QTest::keyClick(sheet, Qt::Key_H, Qt::AltModifier);
    ui.Pump();
    EXPECT_TRUE(ui.HasFocus(kRangeFrom));
    // A range chosen, then Back and Next again without a detection: the
    // page comes back with that range.
    ui.SelectRow(kRangeFrom, 1);
    ui.SelectRow(kRangeTo, 0);
    ui.Click(ID_WIZBACK);
    EXPECT_EQ(Page(), 139u);
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 140u);
    EXPECT_EQ(ui.Active().Item<plat::ui::ComboBox>(kRangeFrom).GetCurSel(), 1);
    EXPECT_EQ(ui.Active().Item<plat::ui::ComboBox>(kRangeTo).GetCurSel(), 0);
    // Backwards: the last port first, the pty's port last.
    ui.SelectRow(kRangeFrom, 1);
    ui.SelectRow(kRangeTo, 0);
    ui.SetCheck(kTapiBox, false);
    ui.SetCheck(kInfraredBox, false);
    EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT));
    // With the other two kinds already off, clearing the last box leaves nothing to look for and
    // disables Next.
    ui.SetCheck(kSerialBox, false);
    EXPECT_FALSE(ui.IsEnabled(ID_WIZNEXT));  // nothing to detect
    // A range choice ticks the serial box again.
    ui.SelectRow(kRangeFrom, 0);
    EXPECT_TRUE(ui.IsChecked(kSerialBox));
    // Both ends are now the first port, so the second phone is not searched and exactly one device
    // is expected.
    ui.SelectRow(kRangeTo, 0);
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 141u);
    ASSERT_EQ(Devices().GetItemCount(), 1);
    EXPECT_EQ(DeviceRow(0)[1], "Serial COM" + std::to_string(com));
    // Back goes to the parameters after a manual run, with the template's labels.
    ui.Click(ID_WIZBACK);
    EXPECT_EQ(Page(), 140u);
    EXPECT_EQ(ui.Text(kSerialBox), "Serial p&orts (COM1, ...)");
    EXPECT_EQ(ui.Text(kStatusLine), "Select the type of equipment to be detected:");
    // A click on the serial box gives the whole range back.
    ui.Click(kSerialBox);
    ui.Click(kSerialBox);
    EXPECT_EQ(ui.Active().Item<plat::ui::ComboBox>(kRangeTo).GetCurSel(), 1);
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Devices().GetItemCount(), 2);
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(wizard.m_device.devType(), nuvline::kTypeCom);
  EXPECT_EQ(Stored("AutoDetect"), 0);
  // Only the serial box was ticked in the last run, and of the three items only Item2 is stored as
  // 1.
  EXPECT_EQ(Stored("Item1"), 0);
  EXPECT_EQ(Stored("Item2"), 1);
  EXPECT_EQ(Stored("Item3"), 0);
}

TEST_F(AddWizardTest, ASerialPortThatATapiModemAlsoUsesAsksFirstAndNoStays) {
  PhoneOn(5);
  plat::tapi::TapiLineConfig line;
  line.name = "Phone modem";
  // The modem has line id 0x77 and uses COM5, where the simulated phone also answers. The same
  // phone is therefore listed twice, once for each way to reach it.
  tapi_.AddModem(0x77, 5, line);
  CAddWizard wizard(169, nullptr, 0, log());
  const int result = Run(wizard, [&] {
    ui.Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), 141u);
    ASSERT_EQ(Devices().GetItemCount(), 2);
    EXPECT_EQ(DeviceRow(0), (std::vector<std::string>{"Phone modem", "Serial COM5", "Windows - TAPI"}));
    EXPECT_EQ(DeviceRow(1)[2], "Modem on serial port");
    ui.SelectRow(kDevices, 1);
    // The answer is queued before the click because the message box opens and closes inside it.
    ui.AnswerNextMessageBox(plat::ui::IDNO);
    ui.Click(ID_WIZFINISH);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    // Searching backwards from position 0 finds the text only at the very start, so this tests the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(ui.MessageBoxes()[0].text.rfind("Serial port COM5 is also used by the TAPI device \"Phone modem\"", 0), 0u);
    // The second button is the default, so a plain Enter answers No.
    EXPECT_TRUE(ui.MessageBoxes()[0].style & plat::ui::MB_DEFBUTTON2);
    EXPECT_EQ(Page(), 141u);
    // The TAPI line is taken without a question.
    ui.SelectRow(kDevices, 0);
    ui.Click(ID_WIZFINISH);
    // The count is still 1, so this Finish opened no further box.
    EXPECT_EQ(ui.MessageBoxes().size(), 1u);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(wizard.m_device.devType(), nuvline::kTypeTapi);
  // For a TAPI device the first parameter is the line id and the second the COM port.
  EXPECT_EQ(wizard.m_device.parameter1(), 0x77u);
  EXPECT_EQ(wizard.m_device.parameter2(), 5u);
  EXPECT_EQ(wizard.m_device.devName(), "Phone modem");
}

// Presses Cancel in the middle of a detection. The first Cancel ends only the search and returns
// to the start page; a second one closes the wizard.
TEST_F(AddWizardTest, CancelDuringTheDetectionStopsItAndThePageStays) {
  SilentPort(3);
  PhoneOn(4);
  CAddWizard wizard(169, nullptr, 0, log());
  WizardTimerWindow timer;
  std::string statusSeen;
  bool cancelOffSeen = false;
  const int result = Run(wizard, [&] {
    // The timer fires while the click on Next below is still running the detection. What it sees
    // is kept in variables, because the page is restored before that click returns.
    timer.After(1500, [&] {
      ui.Click(plat::ui::IDCANCEL);
      statusSeen = ui.Text(kStatusLine);
      cancelOffSeen = !ui.IsEnabled(plat::ui::IDCANCEL);
    });
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(statusSeen, "Stop search for peripherals. Please wait...");
    EXPECT_TRUE(cancelOffSeen);
    // The detection ended; the start page is as before the run.
    EXPECT_EQ(Page(), 139u);
    EXPECT_TRUE(ui.IsEnabled(plat::ui::IDCANCEL));
    EXPECT_TRUE(ui.IsEnabled(kAutoRadio));
    EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT));
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  // The detector can still be asked after the wizard has closed and remembers that it was
  // cancelled.
  ASSERT_NE(wizard.Detector(), nullptr);
  EXPECT_TRUE(wizard.Detector()->cancelled());
}

TEST_F(AddWizardTest, NoDeviceGivesTheMessageAndTheDiagnosisAndKeepsTheStartPage) {
  SilentPort(3);
  plat::irda::SimulatedIrda::Instance().Clear();  // an infrared stack, nothing in range
  CAddWizard wizard(169, nullptr, 0, log());
  std::vector<std::string> diagnosis;
  const int result = Run(wizard, [&] {
    // Clicking Next leads to a message box and then to the diagnosis dialog. The box gets its
    // queued answer; the dialog has a modal loop of its own, so the click runs inside a nested
    // RunModal whose script handles that dialog.
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    (void)ui.RunModal(
        [&] {
          ui.Click(ID_WIZNEXT);
          return 0;
        },
        [&] {
          EXPECT_EQ(ui.Active().templateId(), 142u);
          // The texts are copied while the dialog is open and compared after the wizard has ended.
          // The ids are those of dialog 142, although page 140 uses the same numbers.
          diagnosis = {ui.Text(1001), ui.Text(1004), ui.Text(1003)};
          EXPECT_TRUE(ui.IsVisible(1003));
          EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), nuvtest::ScreenshotPath("detect_diag_142")));
          ui.Click(plat::ui::IDCANCEL);
        });
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text.rfind("No device detected.", 0), 0u);
    EXPECT_EQ(Page(), 139u);
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  // What the detection said of each kind: no TAPI driver here, no answer
  // on the serial port, no infrared device in range.
  ASSERT_EQ(diagnosis.size(), 3u);
  EXPECT_EQ(diagnosis[0].rfind("No TAPI device detected", 0), 0u) << diagnosis[0];
  EXPECT_EQ(diagnosis[1], "0 GSM devices.");
  EXPECT_EQ(diagnosis[2].rfind("No device has been detected on the infrared port", 0), 0u) << diagnosis[2];
}

TEST_F(AddWizardTest, CancelLeavesTheWizardsValuesAndEveryProfileUntouched) {
  PhoneOn(3);
  {
    CAppProfile profile;
    // Stores manual mode first and then selects automatic in the wizard. A Cancel that saved
    // anything would turn AutoDetect into 1, so the final 0 proves that nothing was written.
    ASSERT_EQ(profile.WriteProfileInt("AddWizard", "AutoDetect", 0), plat::err::Success);
    ASSERT_EQ(profile.WriteProfileInt("AddWizard", "Item2", 0), plat::err::Success);
  }
  AddWizardShell shell(log());
  CSyncManager manager(nullptr, &shell);
  (void)manager.LoadProfileList();
  manager.SetProfileTexts({"Kept", "", "", ""});
  // Starts as true, so the false expected below can only come from CreateProfile.
  bool created = true;
  (void)ui.RunModal(
      [&] {
        created = manager.CreateProfile();
        return 0;
      },
      [&] {
        ui.Pump();
        EXPECT_TRUE(ui.IsChecked(kManualRadio));  // the stored choice
        ui.ChooseRadio(kAutoRadio);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 141u);
        ui.Click(plat::ui::IDCANCEL);
      });
  EXPECT_FALSE(created);
  EXPECT_EQ(Stored("AutoDetect"), 0);
  // This value was never stored before the run, so -1 shows that the wizard did not add it either.
  EXPECT_EQ(Stored("Item1"), -1);
  EXPECT_EQ(Stored("Item2"), 0);
  EXPECT_EQ(manager.GetNumberProfile(), 0);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0"));
}

TEST_F(AddWizardTest, TheDiagnosisWithoutInfraredHidesItsRowAndIsShorter) {
  int fullHeight = 0;
  // The full dialog must come first, because its height is what the shorter one is compared with.
  for (const bool infrared : {true, false}) {
    SCOPED_TRACE(infrared);
    CDetectDiagDlg dlg(infrared);
    dlg.m_tapi = "1 GSM TAPI devices detected.";
    dlg.m_serial = "2 GSM devices.";
    dlg.m_infrared = "Detection ignored.";
    (void)ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.Text(1004), "2 GSM devices.");
      EXPECT_EQ(ui.IsVisible(1003), infrared);
      EXPECT_EQ(ui.IsVisible(1311), infrared);
      QWidget& window = *ui.Active().widget();
      if (infrared) {
        fullHeight = window.height();
      } else {
        EXPECT_LT(window.height(), fullHeight);
        // Without the infrared row the Cancel button moves up to the height of the hidden text,
        // which still has its position and so serves as the measure.
        EXPECT_EQ(ui.Control(plat::ui::IDCANCEL).y(), ui.Control(1003).y());
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(window, nuvtest::ScreenshotPath("detect_diag_142_no_infrared")));
      }
      ui.Click(plat::ui::IDCANCEL);
    });
  }
}

}  // namespace
}  // namespace dravinsel
