// The deployer's wizard driven through the UI test driver over the
// simulated handheld: the file page's list (added through the dialog of
// several files and by a drop, through the add rules; deleted by
// selection), the targets offered only when they can be reached, a run to
// both targets with the copies compared by cmp and the PC line first, a
// failed connection's Retry/Cancel question, and a second start of the real
// program handing its file over (taken on the file page only).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QMimeData>
#include <QTest>
#include <QWindow>
#include <QUrl>

#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/rapi/SimulatedHandheld.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MultipleFileDialog.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiTypes.h"
#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"
#include "tools/deployer/DeployerApp.h"
#include "tools/deployer/tests/StandInPcConnectionManager.h"
#include "tools/deployer/wizard/DeployerSheet.h"

namespace deployer {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZNEXT;
using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

// gtest builds a new fixture for each test, so the data root, the folders in it and the driver are
// not shared between tests. The helpers use paths that SetUp fills in and the driver it makes, so
// they work only after it has run to its end.
class DeployerWizardTest : public ::testing::Test {
 protected:
  // Only the root is made here. Whether it can be used is asked in SetUp, where a failure can
  // still be reported as the test's own.
  DeployerWizardTest() : root_(fs::path(RAPI_PROVIDER).parent_path(), "nuvtest-deploywiz") {}
  void SetUp() override {
    (void)plat::ui::EnsureQtApplication();
    // GTEST_FAIL returns from SetUp at once, so ui_ stays empty. gtest then skips the test body
    // but still calls TearDown, where resetting an empty optional does nothing.
    if (!root_.trusted()) GTEST_FAIL() << root_.why();
    device_ = root_.root() / "device";
    // This makes device_ as well, as the parent. The modes are then set by chmod because those of
    // new folders depend on the umask of whoever runs the test.
    fs::create_directories(device_ / "windows");
    ::chmod(device_.c_str(), 0755);
    ::chmod((device_ / "windows").c_str(), 0755);
    exports_ = root_.root() / "exports";
    fs::create_directories(exports_);
    // The program's folder holds the device library builds, as installed.
    program_ = fs::path(NUVRAPI_BUILDS) / "ZORAREVUrirazuv";
    // The driver is held in an optional so that it is built here, after the Qt application exists,
    // and not together with the fixture's members.
    ui_.emplace();
  }
  void TearDown() override {
    // A hook set by a test captures that test's locals by reference. It has to go before the next
    // test, or a later dialog would call into variables that no longer exist.
    plat::ui::SetMultipleFileDialogHook({});
    ui_.reset();
  }
  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // file is complete when the path is returned. A second export under the same name replaces the
  // first.
  fs::path Export(const std::string& name, const std::string& bytes) {
    std::ofstream(exports_ / name, std::ios::binary) << bytes;
    return exports_ / name;
  }
  // The file lands in root_.providers(), from where the test of the targets takes it away again
  // between its rounds.
  void ProvideRapi() { root_.Provide(RAPI_PROVIDER, "rapi.so"); }
  // Only the existence of the key matters to these tests, so no value is written under it.
  static void InstallPcConnectionManager() {
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install");
  }
  // The content is a mere placeholder. What counts is the place: the copied profile is later
  // looked for in the folder of this file.
  void InstallDeviceNuvgprs() {
    fs::create_directories(device_ / "Program files" / "NUVGPRS");
    std::ofstream(device_ / "Program files" / "NUVGPRS" / "NUVGPRS.exe") << "ce";
  }
  // Runs the application's start with `arguments`, the wizard driven by
  // `script` (which ends it).
  void RunWizard(CDeployerApp& app, const std::vector<std::string>& arguments,
                 const std::function<void(CDeployerSheet&)>& script) {
    // Without this flag a start that never opened the wizard would skip the script with all its
    // checks, and the test would pass for nothing.
    bool ran = false;
    app.InitInstance(arguments, [&](CDeployerApp& running) {
      CDeployerSheet sheet(running);
      ran = true;
      (void)ui_->RunModal([&] { return sheet.DoModal(); }, [&] {
        // Events still waiting from the opening of the sheet are handled first, so that the script
        // meets a settled first page.
        ui_->Pump();
        script(sheet);
      });
    });
    EXPECT_TRUE(ran);
  }
  // The active window is the page inside the sheet, so its template number tells which step the
  // wizard is at.
  std::uint32_t Page() const { return ui_->Active().templateId(); }
  // The list is looked up on whatever page is active, so this and Column() are for the file page
  // only.
  plat::ui::ReportList& FileList() { return ui_->Active().Item<plat::ui::ReportList>(CChooseFilePage::kList); }
  // The texts come in row order, so comparing them with a vector checks the order of the files as
  // well as their names. An empty list gives an empty vector.
  std::vector<std::string> Column(int column) {
    auto& list = FileList();
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, column));
    return texts;
  }
  // The buttons are read after pending events have run, so a change still in the queue is counted.
  // The result is a mask of PSWIZB_ flags, 0 when none of them is on.
  unsigned Buttons(CDeployerSheet& sheet) {
    ui_->Pump();
    return sheet.GetWizardButtons();
  }
  void Shot(QWidget& window, const std::string& name) {
    fs::create_directories(NUV_SCREENSHOT_DIR);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(window, fs::path(NUV_SCREENSHOT_DIR) / ("deployer_" + name + ".png")));
  }
  // The parent of the active page is the sheet, so the picture shows the whole wizard with its
  // buttons.
  void Shot(const std::string& name) { Shot(*ui_->Active().GetParent()->widget(), name); }

  // Declared first and so destroyed last: the device and export folders lie below it.
  nuvtest::TrustedDataRoot root_;
  fs::path device_;
  fs::path exports_;
  // Unlike the two folders above, this one lies outside the test's root, among the builds.
  fs::path program_;
  std::optional<nuvtest::UiDriver> ui_;
};

// The list goes from one row to two by the dialog, to three by the drop, then to one and to none
// by deleting. The steps build on each other, so their order matters.
TEST_F(DeployerWizardTest, TheFilePageListsAddsDeletesAndTakesDrops) {
  const fs::path orange = Export("Orange.nuvgprs", "NUVG");
  const fs::path mail = Export("Mail.nuvlnk", "NUVL");
  const fs::path notes = Export("notes.txt", "x");
  const fs::path sfr = Export("SFR.NUVGPRS", "NUVG");
  std::vector<plat::ui::FileDialogRequest> asked;
  // The hook answers in place of the dialog and keeps the request, so that the filter the page
  // asked for can be checked afterwards.
  plat::ui::SetMultipleFileDialogHook([&](const plat::ui::FileDialogRequest& request) {
    asked.push_back(request);
    // A second type, a file of no known type, one already listed under
    // another spelling and one that is not there.
    return std::optional<std::vector<fs::path>>(std::vector<fs::path>{
        mail, notes, exports_ / "." / "Orange.nuvgprs", exports_ / "Missing.nuvgprs"});
  });
  CDeployerApp app(program_);
  RunWizard(app, {orange.string()}, [&](CDeployerSheet& sheet) {
    ASSERT_EQ(Page(), CDeployerSheet::kFilePage);
    EXPECT_EQ(ui_->Text(CChooseFilePage::kWelcome),
              "This tool will allow you to install shortcuts and GPRS and GSM connection profiles quickly and easily "
              "for NUV Mobile Suite on Pocket PC and PC");
    EXPECT_EQ(FileList().GetColumnText(0), "Name");
    EXPECT_EQ(FileList().GetColumnText(1), "Full path");
    EXPECT_EQ(Column(0), std::vector<std::string>{"Orange.nuvgprs"});
    EXPECT_EQ(Column(1), std::vector<std::string>{orange.string()});
    EXPECT_EQ(Buttons(sheet), PSWIZB_NEXT);
    // Delete is on as soon as there is a row, before the test has selected any. Further down it is
    // off again with the empty list.
    EXPECT_TRUE(ui_->IsEnabled(CChooseFilePage::kDelete));

    // The answer is queued before the click because the message box opens while the click is still
    // being handled.
    ui_->AnswerNextMessageBox(plat::ui::IDOK);
    ui_->Click(CChooseFilePage::kAdd);
    ASSERT_EQ(asked.size(), 1u);
    // What the list did not take is told, each file with why.
    ASSERT_EQ(ui_->MessageBoxes().size(), 1u);
    // Of the four paths only Mail.nuvlnk is taken. The other three share one box, in the order in
    // which the dialog gave them, and the duplicate is found although its path is spelled with an
    // extra dot folder.
    EXPECT_EQ(ui_->MessageBoxes()[0].text,
              "These files were not added to the list:\n\n"
              "notes.txt: not a connection profile (.nuvgprs) or a shortcut (.nuvlnk)\n"
              "Orange.nuvgprs: already in the list\n"
              "Missing.nuvgprs: not found");
    EXPECT_EQ(asked[0].filter,
              "All (*.nuvgprs;*.nuvlnk)|*.nuvgprs; *.nuvlnk|Connection profile (*.nuvgprs)|*.nuvgprs|Shortcut with "
              "connection (*.nuvlnk)|*.nuvlnk||");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Orange.nuvgprs", "Mail.nuvlnk"}));
    // The image follows the type of the file: 0 for the profile, 1 for the shortcut.
    EXPECT_EQ(FileList().GetItemImage(0), 0);
    EXPECT_EQ(FileList().GetItemImage(1), 1);

    // A drop of two files: the one of a known type (upper-case extension)
    // joins the list.
    QMimeData dropped;
    // The drop mixes a good file with a bad one, to show that a refused file does not hold back
    // the other.
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(sfr.string())),
                     QUrl::fromLocalFile(QString::fromStdString(notes.string()))});
    QWidget& list = ui_->Control(CChooseFilePage::kList);
    ui_->AnswerNextMessageBox(plat::ui::IDOK);
    // The position lies within the list itself, the control that has to accept the drop.
    const auto drag = ui_->Drag(list, dropped, {QPoint(40, 40)});
    EXPECT_TRUE(drag.dropAccepted);
    // A copy action leaves the source files to their owner; a move would let the program they were
    // dragged from delete them.
    EXPECT_EQ(drag.dropAction, Qt::CopyAction);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Orange.nuvgprs", "Mail.nuvlnk", "SFR.NUVGPRS"}));
    // The driver keeps all boxes since the start of the test: one from the dialog above and one
    // from this drop.
    ASSERT_EQ(ui_->MessageBoxes().size(), 2u);
    EXPECT_EQ(ui_->MessageBoxes()[1].text,
              "These files were not added to the list:\n\n"
              "notes.txt: not a connection profile (.nuvgprs) or a shortcut (.nuvlnk)");
    Shot("file_page");

    // Deleting the first and the last row leaves the middle one, in the
    // application's list too.
    FileList().SetItemState(0, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    // Rows 0 and 2 are selected together. Once row 0 is gone, the old row 2 has index 1, so a
    // deletion that ignored the shift would miss SFR.NUVGPRS.
    FileList().SetItemState(2, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    ui_->Click(CChooseFilePage::kDelete);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Mail.nuvlnk"});
    // The rows and the application's list are checked separately, since the deployment works on
    // files and not on rows.
    EXPECT_EQ(app.files().files(), std::vector<fs::path>{mail});
    FileList().SetItemState(0, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    ui_->Click(CChooseFilePage::kDelete);
    EXPECT_TRUE(Column(0).empty());
    // With no file left there is nothing to deploy, so Next goes off; Back was never on, this
    // being the first page.
    EXPECT_EQ(Buttons(sheet), 0u);
    EXPECT_FALSE(ui_->IsEnabled(CChooseFilePage::kDelete));
    ui_->Click(plat::ui::IDCANCEL);
  });
}

// The four cases are all combinations of the two conditions, so a target that wrongly depended on
// the other one's condition would show.
TEST_F(DeployerWizardTest, TargetsAreOfferedOnlyWhenTheyCanBeReached) {
  struct Case {
    bool rapi;
    bool pcInstalled;
  } const cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  const fs::path orange = Export("Orange.nuvgprs", "NUVG");
  for (const Case& c : cases) {
    // The trace adds the case to the message of a failed check, as the same lines run four times.
    SCOPED_TRACE(testing::Message() << "rapi " << c.rapi << ", PC " << c.pcInstalled);
    std::error_code ec;
    // The rounds share one data root, so both conditions are undone before they are set. Otherwise
    // the provider from the second case, rapi only, would still be there in the third, which must
    // run without it.
    fs::remove(root_.providers() / "rapi.so", ec);
    if (c.rapi) ProvideRapi();
    (void)plat::RegDeleteTree(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install");
    if (c.pcInstalled) InstallPcConnectionManager();
    // A new application in each round keeps the file list and the state of the last round out of
    // this one.
    CDeployerApp app(program_);
    RunWizard(app, {orange.string()}, [&](CDeployerSheet& sheet) {
      ui_->Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), CDeployerSheet::kTargetPage);
      EXPECT_EQ(ui_->Text(CChooseTargetPage::kPocketPc), "NUV Mobile Suite for Pocket PC");
      EXPECT_EQ(ui_->Text(CChooseTargetPage::kPc), "NUV Mobile Suite for PC");
      EXPECT_EQ(ui_->Text(CChooseTargetPage::kNoShortcuts),
                "Deployment of shortcuts is not recognised by NUV Mobile Suite for Pocket PC");
      EXPECT_EQ(ui_->IsEnabled(CChooseTargetPage::kPocketPc), c.rapi);
      // The two notices take turns: the one about ActiveSync shows just when the handheld cannot
      // be reached, the other one and the picture just when it can.
      EXPECT_EQ(ui_->IsVisible(CChooseTargetPage::kNoActiveSync), !c.rapi);
      EXPECT_EQ(ui_->IsVisible(CChooseTargetPage::kPocketNotice), c.rapi);
      EXPECT_EQ(ui_->IsVisible(CChooseTargetPage::kPicture), c.rapi);
      EXPECT_EQ(ui_->IsEnabled(CChooseTargetPage::kPc), c.pcInstalled);
      // A greyed PC target says why.
      EXPECT_EQ(ui_->IsVisible(CChooseTargetPage::kNoConnectionManager), !c.pcInstalled);
      EXPECT_EQ(ui_->Text(CChooseTargetPage::kNoConnectionManager),
                "The option \"NUV Mobile Suite for PC\" is only available when NUV Connection Manager is installed on "
                "this computer.");
      EXPECT_EQ(Buttons(sheet), PSWIZB_BACK);  // nothing chosen yet
      if (c.rapi) {
        ui_->SetCheck(CChooseTargetPage::kPocketPc, true);
        EXPECT_EQ(Buttons(sheet), PSWIZB_BACK | PSWIZB_NEXT);
        // Clearing the only choice must take Next away again, so the buttons follow the boxes in
        // both directions.
        ui_->SetCheck(CChooseTargetPage::kPocketPc, false);
        EXPECT_EQ(Buttons(sheet), PSWIZB_BACK);
      }
      // Only the first of the four cases gets here, so the picture is taken once, with both
      // targets greyed.
      if (!c.rapi && !c.pcInstalled) {
        EXPECT_EQ(ui_->Text(CChooseTargetPage::kNoActiveSync),
                  "The option \"NUV Mobile Suite for Pocket PC\" will only be available if Microsoft ActiveSync is "
                  "installed on your computer.");
        Shot("target_page_unreachable");
      }
      ui_->Click(plat::ui::IDCANCEL);
    });
  }
}

// One run sends a profile and a shortcut to both targets. The report is read inside the wizard;
// the copies and the counts are checked after it has closed.
TEST_F(DeployerWizardTest, BothTargetsAreDeployedAndTheReportPutsThePcFirst) {
  ProvideRapi();
  InstallPcConnectionManager();
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorMipsR4000);
  // The returned index names this window again at the end, when its messages are counted.
  const std::size_t ceWindow = handheld.AddWindow("WCE_NUVGPRS", "Dravinsel GPRS", 1);
  InstallDeviceNuvgprs();
  StandInPcConnectionManager pcManager(1);
  // The files are 4 + 4752 = 4756 and 4 + 604 = 608 bytes long, so the comparison at the end
  // covers more than the four leading letters.
  const fs::path orange = Export("Orange.nuvgprs", std::string("NUVG") + std::string(4752, 'o'));
  const fs::path mail = Export("Mail.nuvlnk", std::string("NUVL") + std::string(604, 'l'));
  CDeployerApp app(program_);
  (void)app.files().AddStartFile(mail);
  // The shortcut is already in the application's list and the profile comes as an argument, so
  // both ways in lead to the same run.
  RunWizard(app, {orange.string()}, [&](CDeployerSheet& sheet) {
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), CDeployerSheet::kTargetPage);
    ui_->SetCheck(CChooseTargetPage::kPocketPc, true);
    ui_->SetCheck(CChooseTargetPage::kPc, true);
    Shot("target_page");
    // The whole deployment runs inside this click, which returns with the report page already
    // shown.
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), CDeployerSheet::kReportPage);
    EXPECT_EQ(Buttons(sheet), PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_EQ(ui_->Text(CReportPage::kFirstLine),
              "The deployment of the profiles for NUV Mobile Suite PC has been carried out correctly.");
    EXPECT_EQ(ui_->Text(CReportPage::kSecondLine),
              "The deployment of the profiles for NUV Mobile Suite Pocket PC has been carried out correctly.");
    // The page and the sheet must both take input again after the run, or the user could not leave
    // the report.
    EXPECT_TRUE(ui_->Active().IsWindowEnabled());
    EXPECT_TRUE(sheet.IsWindowEnabled());
    Shot("report_page");
    // Back returns to the targets, whose flags start again.
    ui_->Click(ID_WIZBACK);
    EXPECT_EQ(Page(), CDeployerSheet::kTargetPage);
    // A flag left set here would let the next run report a PC deployment that it had not made.
    EXPECT_FALSE(sheet.targetPage().flags().pcDeployed);
    ui_->Click(plat::ui::IDCANCEL);
  });
  // Two files went to the PC and there was still one import, so it is asked for once in a run and
  // not once for a file. Going back without a new run added nothing either.
  EXPECT_EQ(handheld.Received(ceWindow), 1);
  EXPECT_EQ(pcManager.imports, 1);
  // cmp ends with 0 only for equal files; a difference gives 1 and a missing file more than that,
  // so a copy that was never made fails here too.
  const auto same = [&](const fs::path& a, const fs::path& b) {
    return nuvtest::RunOracle({"/usr/bin/cmp", a.string(), b.string()}, root_.root()).exitCode == 0;
  };
  EXPECT_TRUE(same(orange, device_ / "Program files" / "NUVGPRS" / "Orange.nuvgprs"));
  EXPECT_FALSE(fs::exists(device_ / "Program files" / "NUVGPRS" / "Mail.nuvlnk"));  // shortcuts stay on the PC
  // For the PC both types are copied, under their own names, and the copies are still in the
  // temporary folder after the run.
  for (const fs::path& file : {orange, mail}) {
    EXPECT_TRUE(same(file, plat::LocationPath(plat::Location::Temp) / file.filename())) << file;
  }
}

// The link refuses every attempt, so only the answers to the question decide how this ends.
TEST_F(DeployerWizardTest, AFailedConnectionAsksRetryOrCancelAndCancelStaysOnTheTargets) {
  ProvideRapi();
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  handheld.SetLink(plat::rapi::SimulatedHandheld::Link::Refuses);
  const fs::path orange = Export("Orange.nuvgprs", "NUVG");
  CDeployerApp app(program_);
  // The answers are used in the order they are queued: Retry for the first failure, which starts a
  // second attempt, and Cancel for the failure of that one.
  ui_->AnswerNextMessageBox(plat::ui::IDRETRY);
  ui_->AnswerNextMessageBox(plat::ui::IDCANCEL);
  RunWizard(app, {orange.string()}, [&](CDeployerSheet& sheet) {
    ui_->Click(ID_WIZNEXT);
    ui_->SetCheck(CChooseTargetPage::kPocketPc, true);
    ui_->Click(ID_WIZNEXT);
    // After Cancel the wizard is still on the targets and takes input, so the user can connect the
    // device and press Next again.
    EXPECT_EQ(Page(), CDeployerSheet::kTargetPage);
    EXPECT_TRUE(ui_->Active().IsWindowEnabled());
    EXPECT_TRUE(sheet.IsWindowEnabled());
    ui_->Click(plat::ui::IDCANCEL);
  });
  // The second box is the proof that Retry really tried again.
  ASSERT_EQ(ui_->MessageBoxes().size(), 2u);
  for (const auto& box : ui_->MessageBoxes()) {
    EXPECT_EQ(box.text,
              "The connection to your Pocket PC has failed. Please make sure it has been properly detected by "
              "ActiveSync.");
    EXPECT_EQ(box.style, plat::ui::MB_RETRYCANCEL | plat::ui::MB_ICONEXCLAMATION);
  }
}

// Here the user cancels the attempt itself, which leads on to the report. Cancel in the question
// after a failed attempt stays on the targets instead.
TEST_F(DeployerWizardTest, CancelWhileConnectingEndsTheAttemptAtOnce) {
  ProvideRapi();
  plat::rapi::SimulatedHandheld handheld(device_, plat::rapi::kProcessorStrongArm);
  handheld.SetLink(plat::rapi::SimulatedHandheld::Link::Silent);  // ActiveSync never answers
  const fs::path orange = Export("Orange.nuvgprs", "NUVG");
  CDeployerApp app(program_);
  // The wait is measured on this clock, which has to be in place before the wizard starts.
  nuvtest::VirtualTimeScope time;
  // Both results are kept out here because the sheet and its pages are gone when RunWizard
  // returns.
  std::uint64_t waited = 0;
  std::string report;
  RunWizard(app, {orange.string()}, [&](CDeployerSheet&) {
    ui_->Click(ID_WIZNEXT);
    ui_->SetCheck(CChooseTargetPage::kPocketPc, true);
    const std::uint64_t start = time.ElapsedMs();
    (void)ui_->RunModal([&] {
      // The click does not return while the attempt is waiting, so it takes the place of the modal
      // call, and the second function acts on the connection window in the meantime.
      ui_->Click(ID_WIZNEXT);
      return 0;
    }, [&] {
      EXPECT_EQ(ui_->Active().GetWindowText(), "Pocket PC Connection");
      // Clicked as the window system delivers a user's click, so that a
      // window the modal sheet blocks would not get it.
      QWidget& cancel = ui_->Control(plat::ui::IDCANCEL);
      // The event goes to the native window and not to the button, so the centre of the button is
      // converted to the coordinates of its window.
      QTest::mouseClick(cancel.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        cancel.mapTo(cancel.window(), cancel.rect().center()));
      ui_->Pump();
    });
    waited = time.ElapsedMs() - start;
    ASSERT_EQ(Page(), CDeployerSheet::kReportPage);
    report = ui_->Text(CReportPage::kFirstLine);
    ui_->Click(plat::ui::IDCANCEL);
  });
  // An attempt that ignored the click would use up the whole time-out and fail this comparison.
  EXPECT_LT(waited, CCeRAPI::kConnectTimeoutMs) << "the attempt did not wait out its time-out";
  EXPECT_TRUE(ui_->MessageBoxes().empty()) << "no Retry question after a Cancel";
  EXPECT_NE(report.find("has failed"), std::string::npos) << report;
}

// The dialog is tried alone, with neither sheet nor device: a range of 0 to 4 at position 2 gives
// a bar half full for the picture.
TEST_F(DeployerWizardTest, TheProgressDialogShowsTheCopy) {
  CDeployProgressDlg progress(nullptr);
  ASSERT_TRUE(progress.Create(nullptr));
  progress.SetStatusText("Copy of the file Orange.nuvgprs");
  progress.SetRange(0, 4);
  progress.SetPos(2);
  progress.ShowProgress(true);
  EXPECT_EQ(progress.GetWindowText(), "Pocket PC Connection");
  EXPECT_FALSE(progress.Cancelled());
  Shot(*progress.widget(), "progress");
  // Cancel hides the window but does not destroy it, so the flag can still be read and the window
  // has to be destroyed afterwards.
  progress.CommandFromWidget(plat::ui::IDCANCEL);  // Cancel: the flag, and out of sight
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_FALSE(progress.IsWindowVisible());
  (void)progress.DestroyWindow();
}

// A second start of the real program, as the shell starts it for a
// double-clicked file, until it ends; the wizard's thread answers the
// hand-over while it waits.
int StartSecondDeployer(nuvtest::UiDriver& ui, const fs::path& file) {
  const pid_t pid = nuvtest::StartProgram(DEPLOYER_PROGRAM, {file.string()});
  // The start itself failed, so there is no process to wait for.
  if (pid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The program is polled, not waited for: a blocking wait would stop this thread from answering
  // the hand-over, and the two processes would wait for each other. The pause of 5 ms keeps the
  // loop from using a whole processor.
  while (!nuvtest::ProgramEnded(pid)) {
    if (std::chrono::steady_clock::now() > end) return nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(0));
    ui.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

// The second start ends by itself in both cases; what differs is whether the running wizard takes
// the file, which depends on its page.
TEST_F(DeployerWizardTest, ASecondStartOfTheProgramAddsItsFileOnlyOnTheFilePage) {
  ASSERT_TRUE(fs::exists(DEPLOYER_PROGRAM));
  const fs::path orange = Export("Orange.nuvgprs", "NUVG");
  const fs::path mail = Export("Mail.nuvlnk", "NUVL");
  const fs::path sfr = Export("SFR.nuvgprs", "NUVG");
  CDeployerApp app(program_);
  RunWizard(app, {orange.string()}, [&](CDeployerSheet&) {
    EXPECT_EQ(StartSecondDeployer(*ui_, mail), 0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Orange.nuvgprs", "Mail.nuvlnk"}));
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), CDeployerSheet::kTargetPage);
    // The program ends as before, but its file is dropped. It is not kept for later either, as the
    // unchanged list after Back shows.
    EXPECT_EQ(StartSecondDeployer(*ui_, sfr), 0);
    ui_->Click(ID_WIZBACK);
    ASSERT_EQ(Page(), CDeployerSheet::kFilePage);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Orange.nuvgprs", "Mail.nuvlnk"}));
    ui_->Click(plat::ui::IDCANCEL);
  });
  // The application's own list must agree with the rows, so the refused file is not in it unseen.
  EXPECT_EQ(app.files().files(), (std::vector<fs::path>{orange, mail}));
}

}  // namespace
}  // namespace deployer
