// The program's start on the demonstration profile: the window of class
// NUV_DRAVINSEL with the phone's contacts, a second start that activates
// the first, each /View value, the emergency mode that opens no profile,
// and the order of the /NewMsg and /Dial commands.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/frame/PhonePanel.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "platform/messages/Messages.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

class AppStartTest : public AppFixture {};

TEST_F(AppStartTest, TheWindowShowsTheDemonstrationPhonesContacts) {
  PrepareDemonstration();
  CGSMSync& app = Start();
  ASSERT_TRUE(started_);
  Pump();
  EXPECT_TRUE(Frame().IsFrameVisible());
  EXPECT_EQ(plat::FindWindow(kFrameClassName), Frame().GetSafeHwnd()) << "found by its class";
  EXPECT_EQ(plat::GetClassName(Frame().GetSafeHwnd()), "NUV_DRAVINSEL");
  ASSERT_NE(app.GetSyncManager()->GetDevice(), nullptr);
  EXPECT_EQ(app.GetDocument()->GetTitle(), "Demonstration");
  const CAddressList* list = Frame().GetTabView()->GetAddressList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(Frame().GetTabView()->GetCurrentList(), list);
  std::vector<std::string> names;
  for (int i = 0; i < list->GetItemCount(); ++i) names.push_back(list->GetEntry(i)->GetName());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Anna Berger", "Bruno Costa", "Claire Dubois"}));
  EXPECT_EQ(Frame().GetStatusBar().Content(statuspane::kFirstMemory).text, "3/50") << "the SIM counter";
  EXPECT_EQ(Frame().GetStatusBar().GetPaneText(0), "Ready");
  EXPECT_EQ(Frame().mainWindow()->windowTitle().toStdString(), "Demonstration - NUV Phone Manager");
  // The demonstration phone's battery and signal (its file says 100% and
  // four bars): the panel shows what the status bar shows.
  EXPECT_EQ(Frame().GetStatusBar().values().battery, 100);
  EXPECT_EQ(Frame().GetStatusBar().values().signal, 4);
  ASSERT_NE(Frame().GetPhonePanel(), nullptr);
  CPhonePanel& panel = *Frame().GetPhonePanel();
  EXPECT_EQ(plat::ui::Window(&panel.Control(1120)).GetWindowText(), "100%");
  EXPECT_EQ(panel.ButtonImage(1020), phonepanel::BatteryImage(100));
  EXPECT_EQ(panel.ButtonImage(1019), phonepanel::SignalImage(4));

  {
    // While a phone operation works, the status line names it.
    CSyncProgressDlg progress(&Frame(), false);
    progress.m_strTitle = "Reading information contained in the phone";
    ASSERT_TRUE(progress.Create(true));
    EXPECT_EQ(Frame().GetStatusBar().GetPaneText(0), "Reading information contained in the phone");
    EXPECT_TRUE(progress.Close());
    EXPECT_EQ(Frame().GetStatusBar().GetPaneText(0), "Ready");
  }

  Frame().SendCommand(tabcmd::kReceived);
  ASSERT_EQ(Frame().GetTabView()->GetCurrentList()->GetItemCount(), 2);
  EXPECT_FALSE(Frame().GetTabView()->HasTab(tabkind::kEvents)) << "the demonstration phone keeps no calendar";
}

TEST_F(AppStartTest, TheStartCreatesTheInsertionFieldKeysAndKeepsAStoredChoice) {
  PrepareDemonstration();
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, kMessageOptKey).SetString("CK_CALC", "0");
  CGSMSync& app = Start();
  ASSERT_TRUE(started_);
  EXPECT_EQ(app.GetInsertionFieldFlags(), (InsertionFieldFlags{true, true, false}));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyCurrentUser, kMessageTextKey).valid());
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyCurrentUser, kMessageListKey).valid());
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, kMessageOptKey).GetString("CK_TEXT"), "1");
}

TEST_F(AppStartTest, TheFrameFillsTheEmsLibrariesAndTheDocumentSendsTheirTags) {
  PrepareDemonstration();
  CGSMSync& app = Start();
  ASSERT_TRUE(started_);
  EXPECT_EQ(Frame().GetEmsAnimations().GetCount(), 15) << "the predefined animations";
  EXPECT_EQ(Frame().GetEmsMelodies().GetCount(), 10) << "the built-in tunes";
  if (!fs::exists("/dev/snd/seq")) EXPECT_EQ(Frame().GetMidiOut(), nullptr) << "no MIDI device, no handle";
  ASSERT_TRUE(app.GetDocument()->BuildSendPdus("<A>*Sad<!A>hi"));
  const auto& blocks = app.GetDocument()->GetSendBuffers();
  ASSERT_EQ(blocks.size(), 1u);
  // The predefined animation 3 at the start of the text.
  const std::vector<std::uint8_t> header(blocks[0].data.begin(), blocks[0].data.begin() + 5);
  EXPECT_EQ(header, (std::vector<std::uint8_t>{4, 0x0D, 2, 0, 3}));
}

TEST_F(AppStartTest, TheFirstStartStoresTheDataFoldersAndASecondStartUsesThem) {
  // Without a profile chosen at start the profile wizard asks; its Cancel
  // at a start opens the demonstration phone.
  const auto startPastTheWizard = [&] {
    // The frame shows first, then the wizard runs in its own loop: the
    // watch presses Cancel once the wizard's first page is up.
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      plat::ui::Dialog* page = ui.ActiveDialog();
      if (cancelled || page == nullptr || page->templateId() != 175u) return;
      cancelled = true;
      ui.Click(plat::ui::IDCANCEL);
    });
    watch.start(0);
    Start();
    watch.stop();
    EXPECT_TRUE(cancelled) << "the profile wizard asked";
  };
  startPastTheWizard();
  CGSMSync& app = *app_;
  ASSERT_TRUE(started_);
  CAppProfile profile;
  EXPECT_EQ(profile.GetProfileInt("Path", "Init", 0), 1);
  const std::string user = profile.GetProfileString("Path", "AppData", "");
  EXPECT_EQ(fs::path(user), DataFolder());
  EXPECT_TRUE(fs::is_directory(profile.GetProfileString("Path", "CommonAppData", "")));
  EXPECT_EQ(app.GetSyncManager()->GetDataFolder(), DataFolder()) << "the profiles' files go there";
  EXPECT_TRUE(fs::exists(DataFolder() / "Profile_0.dvz")) << "no profile: the demonstration phone was opened";
  Stop();

  const fs::path moved = dataRoot() / "moved";
  (void)profile.WriteProfileString("Path", "AppData", moved.string());
  startPastTheWizard();
  ASSERT_TRUE(started_);
  EXPECT_EQ(profile.GetProfileString("Path", "AppData", ""), moved.string());
  EXPECT_TRUE(fs::is_directory(moved));
}

// Two processes in tests/instance_process_test.cpp; here the step of the
// second start that finds and activates the first.
TEST_F(AppStartTest, ASecondStartFindsTheFirstAndBringsItBack) {
  PrepareDemonstration();
  Start();
  ASSERT_TRUE(started_);
  Pump();
  EXPECT_EQ(app_->GetLogFilePath().filename(), "Dravinsel.rlg");
  EXPECT_FALSE(app_->IsAnotherInstance());
  Frame().ShowWindow(plat::ui::SW_SHOWMINIMIZED);
  Pump();
  ASSERT_TRUE(Frame().mainWindow()->isMinimized());
  EXPECT_TRUE(CGSMSync::ActivatePreviousInstance());
  Pump();
  EXPECT_FALSE(Frame().mainWindow()->isMinimized()) << "the first came back";
  EXPECT_TRUE(Frame().IsFrameVisible());

  // A window of the frame's left open and last active (a dialog, the call
  // window) comes to the front with it, not hidden behind it.
  QDialog popup(Frame().mainWindow());
  auto* field = new QLineEdit(&popup);
  popup.show();
  popup.activateWindow();
  field->setFocus();
  Pump();
  Frame().mainWindow()->activateWindow();
  Frame().ShowWindow(plat::ui::SW_SHOWMINIMIZED);
  Pump();
  ASSERT_NE(QApplication::activeWindow(), &popup);
  EXPECT_TRUE(CGSMSync::ActivatePreviousInstance());
  Pump();
  EXPECT_FALSE(Frame().mainWindow()->isMinimized());
  EXPECT_EQ(QApplication::activeWindow(), &popup) << "the pop-up is in front";
}

// The document writes into the program's trace log: a multimedia message
// program that is not installed leaves its line there.
TEST_F(AppStartTest, TheDocumentsTracesReachTheProgramsLog) {
  PrepareDemonstration();
  Start();
  ASSERT_TRUE(started_);
  const std::vector<std::string> recipients{"+4917012341001"};
  EXPECT_FALSE(app_->GetDocument()->StartMMSApp(recipients, dataRoot() / "no-such-folder"));
  const fs::path log = app_->GetLogFilePath();
  Stop();
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("CGSMSyncDoc::StartMMSApp : Can't start application, file missing"), std::string::npos)
      << log;
}

TEST_F(AppStartTest, ThePlacementIsSavedAtCloseAndAnOffScreenOneIgnored) {
  PrepareDemonstration();
  CAppProfile profile;
  const auto place = [&](int left, int top, int right, int bottom) {
    (void)profile.WriteProfileInt("MainFrame", "NormalLeft", left);
    (void)profile.WriteProfileInt("MainFrame", "NormalTop", top);
    (void)profile.WriteProfileInt("MainFrame", "NormalRight", right);
    (void)profile.WriteProfileInt("MainFrame", "NormalBottom", bottom);
  };
  place(40, 30, 740, 530);
  Start();
  ASSERT_TRUE(started_);
  Pump();
  EXPECT_EQ(Frame().mainWindow()->width(), 700) << "the stored placement is applied";
  Frame().mainWindow()->resize(760, 500);
  Pump();
  Frame().SendCommand(57665);  // Exit: the placement is saved
  EXPECT_EQ(profile.GetProfileInt("MainFrame", "NormalRight", 0) - profile.GetProfileInt("MainFrame", "NormalLeft", 0), 760);
  EXPECT_EQ(profile.GetProfileInt("MainFrame", "NormalBottom", 0) - profile.GetProfileInt("MainFrame", "NormalTop", 0), 500);
  Stop();

  // Narrower than the toolbar's row of buttons but wider than the docked
  // phone panel: the width the user chose comes back.
  Start();
  ASSERT_TRUE(started_);
  Pump();
  auto* panel = Frame().mainWindow()->findChild<QWidget*>("phonePanel");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(Frame().IsPhonePanelShown());
  const int narrow = std::max(Frame().mainWindow()->minimumSizeHint().width(), panel->width() + 40);
  ASSERT_LT(narrow, Frame().GetToolBar()->sizeHint().width()) << "no width between the two bars here";
  Frame().mainWindow()->resize(narrow, 500);
  Pump();
  const int chosen = Frame().mainWindow()->width();
  ASSERT_GT(chosen, panel->width());
  Frame().SendCommand(57665);
  EXPECT_EQ(profile.GetProfileInt("MainFrame", "NormalRight", 0) - profile.GetProfileInt("MainFrame", "NormalLeft", 0),
            chosen);
  Stop();

  const QSize screen = QGuiApplication::primaryScreen()->size();
  place(screen.width(), 30, screen.width() + 700, 530);
  Start();
  ASSERT_TRUE(started_);
  Pump();
  EXPECT_LT(Frame().mainWindow()->x(), screen.width()) << "a corner off the screen is not used";
}

// Exit with changes not synchronised: the question comes first; Cancel
// keeps the program and its lists, No lets it go and the lists with it.
TEST_F(AppStartTest, ExitAsksAboutTheChangesAndKeepsTheListsUntilItMayGo) {
  PrepareDemonstration();
  Start();
  ASSERT_TRUE(started_);
  Pump();
  ASSERT_NE(Frame().GetTabView()->GetList(tabkind::kAddressBook), nullptr);
  app_->GetDocument()->SetContactsModified(true);
  ui.AnswerNextMessageBox(plat::ui::IDCANCEL);
  Frame().SendCommand(57665);
  EXPECT_TRUE(Frame().IsFrameVisible()) << "the user stays";
  EXPECT_NE(Frame().GetTabView()->GetList(tabkind::kAddressBook), nullptr) << "with the lists";
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  Frame().SendCommand(57665);
  EXPECT_EQ(Frame().GetTabView()->GetList(tabkind::kAddressBook), nullptr) << "the lists went with the close";
}

struct ViewCase {
  const char* view;
  int tab;
};

class AppViewTest : public AppFixture, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(AppViewTest, EachViewValueOpensItsTab) {
  PrepareDemonstration();
  Start({"/View", GetParam().view});
  ASSERT_TRUE(started_);
  Pump();
  EXPECT_EQ(app_->GetDocument()->GetCurrentTab(), GetParam().tab) << "/View " << GetParam().view;
  EXPECT_EQ(Frame().GetTabView()->GetShownKind(), GetParam().tab);
}

// The demonstration phone has no events or tasks: 4 and 5 show the address book.
INSTANTIATE_TEST_SUITE_P(Views, AppViewTest,
                         ::testing::Values(ViewCase{"0", 0}, ViewCase{"1", 0}, ViewCase{"2", 1}, ViewCase{"3", 2},
                                           ViewCase{"4", 0}, ViewCase{"5", 0}, ViewCase{"7", 0}));

TEST_F(AppStartTest, EmergencyModeCallsAndEndsWithoutOpeningAProfile) {
  PrepareDemonstration();
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  CGSMSync& app = Start({"/View", "10"});
  EXPECT_FALSE(started_) << "the program ends after the call";
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "No connection with modem") << "no /RegLine: no device to dial on";
  EXPECT_EQ(app.GetSyncManager()->GetDevice(), nullptr);
  EXPECT_EQ(app.GetDocument()->GetTitle(), "No profile selected");
  EXPECT_FALSE(fs::exists(DataFolder() / "Profile_0.dvz")) << "nothing was read or saved";
  EXPECT_TRUE(Frame().mainWindow()->isMinimized());
  CAppProfile profile;
  EXPECT_EQ(profile.GetProfileInt("MainFrame", "NormalLeft", -12345), -12345) << "no placement saved in this mode";
}

TEST_F(AppStartTest, NewMessageAndDialCommandsArePostedInThatOrder) {
  PrepareDemonstration();
  Start({"/NewMsg", "2", "/Dial", "1"});
  ASSERT_TRUE(started_);
  // The order alone: each command offered (a call is not, on the virtual
  // profile, and would be refused as its menu item is greyed).
  std::vector<unsigned> commands;
  for (unsigned id : {appcmd::kNewSms, appcmd::kNewEms, appcmd::kDial}) {
    Frame().messageMap().OnCommand(id, [&commands, id] { commands.push_back(id); });
    Frame().messageMap().OnUpdateCommand(id, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  }
  Pump();
  EXPECT_EQ(commands, (std::vector<unsigned>{appcmd::kNewEms, appcmd::kDial}));
}

}  // namespace
}  // namespace dravinsel::frametest
