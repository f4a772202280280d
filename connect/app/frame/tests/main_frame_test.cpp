// The main frame headless: its menus as made at creation (the popups it
// inserts, the entries it removes), the update rules of its commands by
// selection, busy state and view mode, the commands it hands the dispatcher
// or does itself, the deployer's reload (answered 1 at once, imported once
// the controller is idle and the user confirmed), the window's placement
// stored and restored, the close box hiding the window, and a screenshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/frame/MainFrame.h"
#include "connect/app/frame/tests/SkinWindowFixture.h"
#include "connect/app/records/HandedFiles.h"
#include "connect/app/records/ProfileFile.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/network/WiFiFlow.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/dialstatus/DialStatusDlg.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// A nonzero readOnly marks the profile as an operator's locked one, which the update rules treat
// differently from the user's own; the default 0 leaves it free to change.
CONNPROFILE FrameProfile(const char* name, std::uint32_t readOnly = 0) {
  CONNPROFILE p = skinwintest::SkinProfile(name, kProfileGprs);
  p.bReadOnly = readOnly;
  return p;
}

// Confirms every dropped-file list it is shown, and keeps their sizes and
// file names.
class ConfirmingFrameHost : public IAppHost {
 public:
  // Each call adds one entry to both lists, so lists[i] and names[i] describe the same question
  // and lists.size() tells how often the user was asked. Returning true lets the import go on. The
  // tests wait on lists becoming non-empty, so an import that never asks shows up as a failed size
  // check.
  bool ConfirmDroppedImport(const std::vector<DroppedFileSummary>& files) override {
    lists.push_back(files.size());
    names.emplace_back();
    for (const DroppedFileSummary& file : files) names.back().push_back(std::filesystem::path(file.path).filename().string());
    return true;
  }
  std::vector<std::size_t> lists;
  std::vector<std::vector<std::string>> names;
};

// The folder is chosen at compile time: the build's screenshot directory if it is defined, else
// the system's temporary one. Only the path is joined here; the folder must already exist.
std::filesystem::path FrameShotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

class MainFrameTest : public nuvtest::DataRootFixture {
 protected:
  MainFrameTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  // The order matters: the base fixture comes first, and the window class is registered before a
  // test can create the frame. Only the application is made here; the frame follows at the first
  // Frame() call, so a test may still change settings before it exists.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    ASSERT_TRUE(plat::RegisterClass(
        plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
    app_ = std::make_unique<CNUVGPRSApp>(nullptr, &host_);
    app_->AddProfile(FrameProfile("Mine"));
    // Index 1 among the profiles, after "Mine" at 0. Tests rely on this order when they check the
    // default connection, the indices handed to the connect hook and the menu ids.
    app_->AddProfile(FrameProfile("Locked", 1));
    app_->AddShortCut(skinwintest::SkinShortCut("Built in", 1));
    app_->AddShortCut(skinwintest::SkinShortCut("Tool"));
  }
  // Undone from the top down: the frame was built on a reference to the application and must go
  // first, and the window class is dropped once the frame is gone.
  void TearDown() override {
    frame_.reset();
    app_.reset();
    (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
    ui_.reset();
    DataRootFixture::TearDown();
  }
  // Creates the frame at the first use and again after frame_.reset(), which is how tests get a
  // second frame over the same application and its stored values. EXPECT is used because the
  // ASSERT macros need a function returning void.
  CMainFrame& Frame() {
    if (!frame_) {
      frame_ = std::make_unique<CMainFrame>(*app_);
      EXPECT_TRUE(frame_->Create("NUVGPRS"));
    }
    return *frame_;
  }
  // Takes the first item whose text matches exactly. When there is none it records a failure but
  // does not stop the test, and the earlier selection stands.
  void SelectByText(const std::string& text) {
    CChildView& view = Frame().GetListView();
    for (int i = 0; i < view.GetItemCount(); ++i) {
      if (view.GetItemText(i) == text) {
        view.SelectItem(i);
        return;
      }
    }
    ADD_FAILURE() << "no item " << text;
  }
  // Reads the state as the last update left it, so call UpdateMenuBar after changing the selection
  // or the controller. For an entry that was removed the result is kNoMenuItem, so Greyed and
  // Checked mean something only for ids that are in the menu.
  unsigned State(unsigned id) { return Frame().GetMenuBar().GetMenuState(id, plat::ui::MF_BYCOMMAND); }
  bool Greyed(unsigned id) { return (State(id) & plat::ui::MF_GRAYED) != 0; }
  bool Checked(unsigned id) { return (State(id) & plat::ui::MF_CHECKED) != 0; }

  // The application is given this object's address, so it is declared first: members are destroyed
  // in reverse order, and the host outlives app_.
  ConfirmingFrameHost host_;
  std::unique_ptr<nuvtest::UiDriver> ui_;
  std::unique_ptr<CNUVGPRSApp> app_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameTest, CreationMakesTheWindowOfTheClassWithItsMenusAndList) {
  CMainFrame& frame = Frame();
  EXPECT_EQ(plat::FindWindow(CNUVGPRSApp::kWindowClass), frame.GetSafeHwnd());
  EXPECT_FALSE(frame.mainWindow()->windowIcon().isNull()) << "the program's icon, in the task bar and the title";
  // Separators are actions of the toolbar too, but have no command to describe, so they are passed
  // over.
  for (QAction* action : frame.GetToolBar()->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_FALSE(action->toolTip().isEmpty()) << action->text().toStdString();
    EXPECT_FALSE(action->statusTip().isEmpty()) << action->text().toStdString();
  }
  plat::ui::Menu& bar = frame.GetMenuBar();
  // An ASSERT, because the popups below are fetched by position and used; with another count the
  // positions would name other menus.
  ASSERT_EQ(bar.GetMenuItemCount(), 7);
  plat::ui::Menu* tools = bar.GetSubMenu(4);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->GetMenuString(0, plat::ui::MF_BYPOSITION), "Default connection\tCtrl+L");
  ASSERT_NE(tools->GetSubMenu(0), nullptr);
  EXPECT_EQ(tools->GetMenuItemID(2), 32805u);
  // kNoMenuItem tells an entry that was removed from one that is merely greyed.
  EXPECT_EQ(bar.GetMenuState(32848, plat::ui::MF_BYCOMMAND), plat::ui::kNoMenuItem);
  // No help page and no diagnostic tool installed: their entries are gone.
  EXPECT_EQ(bar.GetMenuState(32770, plat::ui::MF_BYCOMMAND), plat::ui::kNoMenuItem);
  EXPECT_EQ(bar.GetMenuState(32809, plat::ui::MF_BYCOMMAND), plat::ui::kNoMenuItem);
  plat::ui::Menu* connection = bar.GetSubMenu(2);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetMenuString(0, plat::ui::MF_BYPOSITION), "Establishing a connection");
  EXPECT_EQ(connection->GetSubMenu(0)->GetMenuItemID(0), 32820u);
  // The skin popup's title carries the product's name.
  EXPECT_EQ(bar.GetSubMenu(3)->GetMenuString(3, plat::ui::MF_BYPOSITION).find("%$"), std::string::npos);
  EXPECT_EQ(frame.GetStatusText(), "Disconnected");
  // SetUp's two profiles and two shortcuts make four; the other two are entries of the list's own,
  // "New connection" among them.
  EXPECT_EQ(frame.GetListView().GetItemCount(), 6);
  EXPECT_NE(frame.GetController(), nullptr);
  EXPECT_EQ(frame.GetController()->ListView(), &frame.GetListView());
  // The statistics window is the controller's; with no connection neither
  // showing nor hiding it is offered.
  EXPECT_NE(frame.GetController()->StatsWindow(), nullptr);
  // The update rules run on request, so the menu has to be brought up to date before its greyed
  // bits are read.
  frame.UpdateMenuBar();
  EXPECT_NE(bar.GetMenuState(32815, plat::ui::MF_BYCOMMAND) & plat::ui::MF_GRAYED, 0u);
  EXPECT_NE(bar.GetMenuState(32816, plat::ui::MF_BYCOMMAND) & plat::ui::MF_GRAYED, 0u);
  // A change of the desktop's theme fills the list again.
  app_->AddProfile(FrameProfile("Later"));
  QEvent themeChange(QEvent::ThemeChange);
  // sendEvent delivers before it returns, so the new count, the six from before plus "Later", can
  // be read without pumping.
  QCoreApplication::sendEvent(frame.mainWindow(), &themeChange);
  EXPECT_EQ(frame.GetListView().GetItemCount(), 7);
}

TEST_F(MainFrameTest, UpdateRulesFollowTheSelectionTheBusyStateAndTheViewMode) {
  // One row is a selection plus a busy flag with the ids expected on and off; an id in neither
  // list is simply not checked. For example, "Locked" can still be connected (32803) but not
  // modified or deleted (32801, 32802), and a busy controller greys even what "Mine" otherwise
  // allows.
  struct Case {
    const char* selected;
    bool busy;
    std::vector<unsigned> enabled;
    std::vector<unsigned> greyed;
  } const cases[] = {
      {"Mine", false, {32799, 32800, 32801, 32802, 32803, 32807, 32806, 32824, 32805, 57664}, {32804}},
      {"Locked", false, {32803, 32799}, {32801, 32802, 32807}},
      {"Built in", false, {32803}, {32801, 32802, 32807}},
      {"Tool", false, {32801, 32802, 32803, 32807}, {}},
      {"New connection", false, {32799}, {32801, 32802, 32803, 32807}},
      {"Mine", true, {57664}, {32799, 32800, 32801, 32802, 32803, 32805, 32806, 32818, 33000}},
  };
  for (const Case& c : cases) {
    // State and selection are both inputs of the rules, so both are set before UpdateMenuBar. Each
    // row sets the state anew, so no row inherits the busy state of another.
    Frame().GetController()->SetState(c.busy ? CGPRSUI::kStateBusy : CGPRSUI::kStateIdle);
    SelectByText(c.selected);
    Frame().UpdateMenuBar();
    for (unsigned id : c.enabled) EXPECT_FALSE(Greyed(id)) << c.selected << " busy " << c.busy << ": " << id;
    for (unsigned id : c.greyed) EXPECT_TRUE(Greyed(id)) << c.selected << " busy " << c.busy << ": " << id;
  }
  // A wireless link up counts as connected: no connect or modify, but
  // disconnect; delete looks at dial-up connections only.
  Frame().GetController()->SetState(CGPRSUI::kStateIdle);
  // The table's last row left the controller busy, which greys connect and modify by itself; only
  // from the idle state do these checks show the effect of the link.
  Frame().GetController()->SetWiFiConnected(true, "Mine");
  SelectByText("Mine");
  Frame().UpdateMenuBar();
  EXPECT_TRUE(Greyed(32803));
  EXPECT_TRUE(Greyed(32801));
  EXPECT_FALSE(Greyed(32804));
  EXPECT_FALSE(Greyed(32802));
  EXPECT_TRUE(Greyed(32838)) << "no skin change while connected";
  Frame().GetController()->SetWiFiConnected(false);
  Frame().UpdateMenuBar();
  EXPECT_FALSE(Greyed(32803));
  EXPECT_TRUE(Greyed(32804));

  // Busy also disables the list itself; idle gives it back.
  Frame().GetController()->SetState(CGPRSUI::kStateBusy);
  EXPECT_FALSE(Frame().GetListView().IsWindowEnabled());
  Frame().GetController()->SetState(CGPRSUI::kStateIdle);
  EXPECT_TRUE(Frame().GetListView().IsWindowEnabled());

  // Shortcuts only: importing a connection is off, importing a shortcut on.
  EXPECT_TRUE(Frame().OnCommand(32812, 0));
  Frame().UpdateMenuBar();
  EXPECT_TRUE(Greyed(32806));
  EXPECT_FALSE(Greyed(32824));
  EXPECT_TRUE(Checked(32812));
  EXPECT_FALSE(Checked(32810));
  // The two shortcuts and one entry of the list's own; the profiles and "New connection" are not
  // among them.
  EXPECT_EQ(Frame().GetListView().GetItemCount(), 3);
}

// What the menu greys is refused on the toolbar and by its key too: a
// read-only operator profile or a built-in shortcut is neither deleted nor
// modified nor exported from there.
TEST_F(MainFrameTest, TheToolbarAndTheKeysFollowTheMenusUpdateRules) {
  CMainFrame& frame = Frame();
  auto* toolbar = frame.mainWindow()->findChild<QToolBar*>("toolbar");
  ASSERT_NE(toolbar, nullptr);
  // Finds a button by the command id kept in its action's data, not by its text. It returns null
  // when no button has the id, so check the result before using it.
  const auto button = [&](unsigned id) -> QAction* {
    for (QAction* action : toolbar->actions()) {
      if (!action->isSeparator() && action->data().toUInt() == id) return action;
    }
    return nullptr;
  };
  ASSERT_NE(button(32802), nullptr);
  QWidget* list = frame.GetListView().widget();
  ASSERT_NE(list, nullptr);
  // The key clicks below go to the list, so the window is shown and the list has the focus, as
  // when a user presses the keys.
  frame.mainWindow()->show();
  list->setFocus();
  int wizards = 0;
  // Stands in for the profile wizard: a modify command that slips through is counted instead of
  // opening a dialog, and IDCANCEL keeps the profile unchanged.
  frame.GetController()->CommandHooks().profileWizard = [&](ProfileWizardRequest&) {
    ++wizards;
    return plat::ui::IDCANCEL;
  };
  for (const char* locked : {"Locked", "Built in"}) {
    SelectByText(locked);
    // The buttons' enabled state is refreshed only here for the new selection; without the call
    // the checks could read the state of the previous one.
    frame.UpdateToolBar();
    EXPECT_FALSE(button(32802)->isEnabled()) << locked;
    EXPECT_FALSE(button(32801)->isEnabled()) << locked;
    button(32802)->trigger();  // a stale button's press
    button(32801)->trigger();
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    // Lets anything the presses queued run now, so a command that got through would show its
    // message box before the checks after the loop.
    ui_->Pump();
  }
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(ui_->MessageBoxes().empty()) << ui_->MessageBoxes().front().text;
  EXPECT_EQ(wizards, 0);
  EXPECT_EQ(app_->GetProfileCount(), 2);
  EXPECT_EQ(app_->ShortCuts().size(), 2u);

  // The user's own profile: the same button and key reach the command.
  SelectByText("Mine");
  frame.UpdateToolBar();
  EXPECT_TRUE(button(32802)->isEnabled());
  // The answer has to be queued before the key press, since the question is modal. No keeps the
  // profile, so the button can raise the same question again and the count stays at 2.
  ui_->AnswerNextMessageBox(plat::ui::IDNO);
  QTest::keyClick(list, Qt::Key_Delete);
  ui_->Pump();
  ASSERT_EQ(ui_->MessageBoxes().size(), 1u) << "the delete question";
  ui_->AnswerNextMessageBox(plat::ui::IDNO);
  button(32802)->trigger();
  ui_->Pump();
  // The driver keeps every box it has seen: one from the key, one from the button.
  EXPECT_EQ(ui_->MessageBoxes().size(), 2u);
  EXPECT_EQ(app_->GetProfileCount(), 2);
}

// At exit the wireless link the program made is ended, and only then.
class RecordingWiFiFlow : public IWiFiFlow {
 public:
  int Connect(int) override { return 0; }
  // The name is copied into a string, because a string_view is only sure to be valid during the
  // call.
  int Disconnect(std::string_view profileName) override {
    ended.emplace_back(profileName);
    return 1;
  }
  void OnLinkTimer() override {}
  std::vector<std::string> ended;
};

TEST_F(MainFrameTest, TheExitEndsAWirelessLinkThatIsUp) {
  CMainFrame& frame = Frame();
  RecordingWiFiFlow flow;
  frame.SetWiFiFlow(&flow);
  frame.DisconnectWireless();
  EXPECT_TRUE(flow.ended.empty()) << "nothing up";
  frame.GetController()->SetWiFiConnected(true, "Mine");
  frame.DisconnectWireless();
  // The flow is given the name that SetWiFiConnected was told, and the controller's connected flag
  // is cleared afterwards.
  EXPECT_EQ(flow.ended, std::vector<std::string>{"Mine"});
  EXPECT_FALSE(frame.GetController()->IsWiFiConnected());
  // The frame lives until TearDown, but flow ends with this function, so the frame must let go of
  // the pointer first.
  frame.SetWiFiFlow(nullptr);
}

TEST_F(MainFrameTest, CommandsGoToTheDispatcherOrAreTheFramesOwn) {
  CMainFrame& frame = Frame();
  int logRuns = 0;
  // The hooks take the place of the real log and the real dialling, so the test sees only whether
  // a command arrived and with what index.
  frame.GetController()->CommandHooks().connectionsLog = [&] { ++logRuns; };
  std::vector<int> connected;
  frame.GetController()->CommandHooks().connect = [&](int index) {
    connected.push_back(index);
    return 1;
  };
  EXPECT_TRUE(frame.OnCommand(32808, 0));
  EXPECT_EQ(logRuns, 1);
  // The old value is remembered and compared, so the toggle is checked whatever the setting's
  // default is.
  const std::uint32_t showStats = app_->Settings().showStats;
  EXPECT_TRUE(frame.OnCommand(32813, 0));
  EXPECT_NE(app_->Settings().showStats, showStats);
  // The default connection through the popup: its radio follows.
  EXPECT_TRUE(frame.OnCommand(33001, 0));
  // The popup's ids run with the profile index: 33000 is index 0 and 33001 is index 1, here
  // "Locked".
  EXPECT_EQ(app_->Settings().defaultConn, 1);
  frame.UpdateMenuBar();
  EXPECT_TRUE(Checked(33001));
  EXPECT_FALSE(Checked(33000));
  // Ctrl+L connects it; Connect connects the selection.
  EXPECT_TRUE(frame.OnCommand(32832, 0));
  SelectByText("Mine");
  EXPECT_TRUE(frame.OnCommand(32803, 0));
  // Ctrl+L passed the default connection's index, 1, and Connect passed the selected "Mine", 0.
  EXPECT_EQ(connected, (std::vector<int>{1, 0}));
  // The flag must be down again once a command has returned; while it is up, the deployer's reload
  // imports nothing.
  EXPECT_FALSE(frame.GetController()->IsCommandInProgress());
  // The view commands.
  EXPECT_TRUE(frame.OnCommand(32811, 0));
  EXPECT_EQ(frame.GetListView().GetDisplayMode(), 1);
}

TEST_F(MainFrameTest, TheDeployersReloadIsAnsweredAtOnceAndImportedWhenIdle) {
  CMainFrame& frame = Frame();
  const std::vector<std::uint8_t> file = FormatShortCutFile(skinwintest::SkinShortCut("Deployed"));
  const std::filesystem::path dropped = plat::LocationPath(plat::Location::Temp) / "deployed.nuvlnk";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
  // file, so it is complete before any reload looks for it.
  std::ofstream(dropped, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
  frame.GetController()->SetCommandInProgress(true);  // a dialog of a command is up
  EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), plat::WM_USER + 4, 0, 0), 1);
  // Gives a wrongly early import its chance to happen; without pumping, the two checks below would
  // prove little.
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(app_->ShortCuts().size(), 2u) << "nothing imported while the command runs";
  EXPECT_TRUE(host_.lists.empty());
  frame.GetController()->SetCommandInProgress(false);
  EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), plat::WM_USER + 4, 0, 0), 1);
  plat::ui::PumpWaitingMessages();
  // The first request's retry or the second one imports, once.
  for (int i = 0; i < 20 && host_.lists.empty(); ++i) plat::ui::PumpWaitingMessages();
  // Two requests were answered but the user was asked once: the import consumed the file, which
  // left nothing for the other request.
  ASSERT_EQ(host_.lists.size(), 1u);
  EXPECT_EQ(app_->ShortCuts().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dropped));
  bool listed = false;
  for (int i = 0; i < frame.GetListView().GetItemCount(); ++i) listed = listed || frame.GetListView().GetItemText(i) == "Deployed";
  EXPECT_TRUE(listed);
}

TEST_F(MainFrameTest, TheDeployersNamedFilesAreImportedAndNothingElseOfTheFolder) {
  CMainFrame& frame = Frame();
  const std::filesystem::path temp = plat::LocationPath(plat::Location::Temp);
  // The file name and the shortcut's own name are given separately, so the checks can tell files
  // by name on disk.
  auto write = [&](const std::string& name, const char* shortcut) {
    const std::vector<std::uint8_t> file = FormatShortCutFile(skinwintest::SkinShortCut(shortcut));
    std::ofstream(temp / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  };
  write("handed.nuvlnk", "Handed");
  write("stray.nuvlnk", "Stray");
  // A malformed list is refused and keeps nothing; the deployer's list is taken.
  const std::string bad = "stray.nuvlnk";
  // The tag is the right one, but the data is a bare file name, not the encoded block, so it is
  // the content that gets refused. The structure only points at the bytes; they must stay alive
  // until SendMessage returns.
  plat::CopyData list{kHandedFilesData, static_cast<std::uint32_t>(bad.size()), bad.data()};
  EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&list)), 0);
  // The second name has no file on disk, which shows that a missing file is left out without
  // spoiling the rest of the list.
  const std::vector<std::uint8_t> block = EncodeHandedFiles({"handed.nuvlnk", "gone.nuvlnk"});
  list = {kHandedFilesData, static_cast<std::uint32_t>(block.size()), block.data()};
  EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&list)), 1);
  EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), plat::WM_USER + 4, 0, 0), 1);
  // Bounded to 20 rounds, so an import that never comes fails the check below instead of hanging
  // the test.
  for (int i = 0; i < 20 && host_.lists.empty(); ++i) plat::ui::PumpWaitingMessages();
  ASSERT_EQ(host_.lists.size(), 1u);
  EXPECT_EQ(host_.names[0], std::vector<std::string>{"handed.nuvlnk"}) << "only the named file that exists";
  EXPECT_FALSE(std::filesystem::exists(temp / "handed.nuvlnk"));
  EXPECT_TRUE(std::filesystem::exists(temp / "stray.nuvlnk"));
  // The list served that reload only: the next one looks at the folder again.
  EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), plat::WM_USER + 4, 0, 0), 1);
  for (int i = 0; i < 20 && host_.lists.size() < 2; ++i) plat::ui::PumpWaitingMessages();
  ASSERT_EQ(host_.lists.size(), 2u);
  EXPECT_EQ(host_.names[1], std::vector<std::string>{"stray.nuvlnk"});
  EXPECT_FALSE(std::filesystem::exists(temp / "stray.nuvlnk"));
}

TEST_F(MainFrameTest, ASecondStartsPropertiesRequestShowsTheCombinedMenu) {
  CMainFrame& frame = Frame();
  // Starts from 0, so the menu's choice must turn it to 1.
  app_->Settings().topStats = 0;
  std::vector<std::string> top;
  plat::LResult answer = 0;
  // The top popup: read it, open "Properties" from the keyboard; the
  // popup that opens: choose "Statistics always visible" there.
  auto showMenu = [&] {
    // RunModal takes the call that blocks and the steps to do while it blocks. Two are nested
    // here: the inner steps read the top popup and press Right, which opens the Properties popup,
    // and the outer steps then act on that one. SendMessage returns only after the menu has
    // closed, so answer is filled in last.
    return ui_->RunModal(
        [&] {
          answer = plat::SendMessage(frame.GetSafeHwnd(), plat::WM_USER + 2, 0, 0);
          return 0;
        },
        [&] {
          plat::ui::PopupMenuWidget* popup = plat::ui::PopupMenuWidget::Active();
          ASSERT_NE(popup, nullptr);
          plat::ui::Menu& menu = popup->menu();
          for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            // A popup is noted as its title in brackets and a command as its id; a separator comes
            // out as 0.
            top.push_back(menu.GetSubMenu(i) != nullptr
                              ? "[" + menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION) + "]"
                              : std::to_string(menu.GetMenuItemID(i)));
          }
          // Properties is the last entry, and Right opens the popup of the highlighted entry only.
          popup->HighlightItem(menu.GetMenuItemCount() - 1);
          QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
          QCoreApplication::sendEvent(popup, &right);
        });
  };
  ui_->RunModal(showMenu, [&] {
    plat::ui::PopupMenuWidget* popup = plat::ui::PopupMenuWidget::Active();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Choose(32789));
  });
  // The ids are a base plus the index: 6500 and 6501 for SetUp's two shortcuts, 6000 and 6001 for
  // its two profiles.
  EXPECT_EQ(top, (std::vector<std::string>{"6500", "6501", "0", "6000", "6001", "0", "32774", "32797", "0",
                                           "[Properties]"}))
      << "the shortcuts (the built-in one too), the profiles, the fixed items and the Properties popup";
  EXPECT_EQ(answer, 1) << "the dispatcher's answer";
  EXPECT_EQ(app_->Settings().topStats, 1u);
}

TEST_F(MainFrameTest, AClickOnTheTrayIconReachesTheControllersMenus) {
  struct StandInArea {
    StandInArea() { plat::ui::UseStandInTray(true); }
    ~StandInArea() { plat::ui::UseStandInTray(false); }
  } area;
  CMainFrame& frame = Frame();
  app_->Settings().autoStart = 0;
  ASSERT_TRUE(frame.AddTrayIcon());
  std::vector<std::string> shown;
  ui_->RunModal(
      [&] {
        EXPECT_TRUE(plat::ui::ClickStandInTrayIcon(frame.GetSafeHwnd(), CGPRSUI::kTrayIconId, plat::WM_RBUTTONUP));
        plat::ui::PumpWaitingMessages();
        return 0;
      },
      [&] {
        plat::ui::PopupMenuWidget* popup = plat::ui::PopupMenuWidget::Active();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->Choose(32773));  // "Automatic start-up"
      });
  EXPECT_EQ(app_->Settings().autoStart, 1u) << "the context menu's choice went through the dispatcher";
}

TEST_F(MainFrameTest, ThePlacementIsStoredAndRestored) {
  Frame().BringForward();
  QMainWindow* window = Frame().mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->geometry(), QRect(100, 100, 400, 300)) << "the defaults";
  // Qt holds a width and height, the store holds edges: RIGHT is 150 + 600 = 750 and BOTTOM is 120
  // + 450 = 570.
  window->setGeometry(150, 120, 600, 450);
  EXPECT_TRUE(Frame().OnCommand(32812, 0));
  EXPECT_TRUE(Frame().DestroyWindow());
  EXPECT_EQ(app_->GetProfileInt("WNDSTATUS", "LEFT", 0), 150);
  EXPECT_EQ(app_->GetProfileInt("WNDSTATUS", "TOP", 0), 120);
  EXPECT_EQ(app_->GetProfileInt("WNDSTATUS", "RIGHT", 0), 750);
  EXPECT_EQ(app_->GetProfileInt("WNDSTATUS", "BOTTOM", 0), 570);
  // The view is stored as its menu command; the new frame turns 32812 back into display mode 2.
  EXPECT_EQ(app_->GetProfileInt("WNDSTATUS", "VIEW", 0), 32812);
  frame_.reset();
  Frame().BringForward();
  EXPECT_EQ(Frame().mainWindow()->geometry(), QRect(150, 120, 600, 450));
  EXPECT_EQ(Frame().GetListView().GetDisplayMode(), 2);
}

// The close box and Ctrl+X hide the window into the notification area; where
// there is none, nothing could bring a hidden window back, so they minimise it.
TEST_F(MainFrameTest, TheCloseBoxHidesTheWindowIntoTheTrayOrMinimisesItAndAShotShowsIt) {
  struct StandInArea {
    ~StandInArea() { plat::ui::UseStandInTray(false); }
  } area;
  for (const bool tray : {false, true}) {
    for (const bool key : {false, true}) {
      plat::ui::UseStandInTray(tray);
      // Each of the four rounds needs a new frame, as the one before was left hidden or had been
      // minimised.
      frame_.reset();
      CMainFrame& frame = Frame();
      ASSERT_EQ(frame.AddTrayIcon(), tray);
      frame.BringForward();
      if (!tray && !key) {
        SelectByText("Mine");
        frame.SetStatusText("Connected (Mine)");
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*frame.mainWindow(), FrameShotPath("nuvgprs_main_frame")));
      }
      if (key) {
        EXPECT_TRUE(frame.OnCommand(57665, 1));
      } else {
        // close() returns false because the window turned the close event down: it is put away,
        // not destroyed.
        EXPECT_FALSE(frame.mainWindow()->close());
      }
      EXPECT_EQ(frame.IsWindowVisible(), !tray) << "tray " << tray << ", key " << key;
      EXPECT_EQ(frame.mainWindow()->isMinimized(), !tray) << "tray " << tray << ", key " << key;
      EXPECT_TRUE(frame.IsWindow());
      EXPECT_TRUE(plat::FindWindow(CNUVGPRSApp::kWindowClass));
      if (!tray) {
        frame.BringForward();
        EXPECT_FALSE(frame.mainWindow()->isMinimized()) << "the minimised window comes back";
      }
    }
  }
}

// The program's own start-up makes the frame; the dial status window's
// steps and the end of the line reach its status bar through the
// application, and a shot shows both windows during the dial.
TEST_F(MainFrameTest, TheDialStepsAndTheEndShowInTheStatusBar) {
  (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
  {
    // Both values are written before InitInstance, so the program finds them when it starts.
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 0);
    (void)settings.SetDword("HidePreview", 1);
    CNUVGPRSApp app;
    // The maker has to be set before InitInstance, which uses it to create the frame fetched
    // below.
    app.SetMainFrameMaker(MakeMainFrameMaker());
    ASSERT_TRUE(app.InitInstance({}));
    auto* frame = dynamic_cast<CMainFrame*>(app.GetMainFrame());
    ASSERT_NE(frame, nullptr);
    frame->BringForward();
    // The dialog knows only the host it gets from the application, and that is the way its steps
    // travel to the frame's status bar.
    CDialStatusDlg dlg(app.DialStatusHost(), app.GetMainWindow());
    ASSERT_TRUE(dlg.Create());
    dlg.SetWindowText("Connecting to \"Simulated GPRS\"...");
    (void)dlg.ShowWindow(plat::ui::SW_SHOW);
    // Posting only queues the event; dispatching straight away means the status bar already shows
    // the step when post returns.
    const auto post = [&](std::uint32_t state) {
      (void)dlg.PostMessage(dlg.DialEventMessage(), state, 0);
      (void)plat::DispatchPendingMessages();
    };
    struct Step {
      std::uint32_t state;
      const char* statusBar;
    } const steps[] = {{0, "Opening communication port..."}, {2, "Dialing..."}, {5, "Authenticating to server..."},
                       {6, ""},  {0x2000, "Connected to remote site."}};
    for (const Step& step : steps) {
      post(step.state);
      EXPECT_EQ(frame->GetStatusText(), step.statusBar) << step.state;
      // Both pictures are taken at one step, while the dial is still under way and the status bar
      // has a text; step 6 clears it.
      if (step.state == 2) {
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*frame->mainWindow(), FrameShotPath("nuvgprs_dialing_status_bar")));
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*dlg.widget(), FrameShotPath("nuvgprs_dialing_status_window")));
      }
    }
    // The line hung up from elsewhere (the statistics window, the tray):
    // the status bar says so.
    (void)plat::SendMessage(frame->GetSafeHwnd(), kSetMessageString, 57345, 0);
    EXPECT_EQ(frame->GetStatusText(), "Disconnected");
    // The dialog was created with the main window as its parent, so it is closed before
    // ExitInstance ends the program.
    dlg.DestroyWindow();
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  // Puts back the registration SetUp made, so TearDown finds the class as it does after the other
  // tests.
  ASSERT_TRUE(plat::RegisterClass(
      plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
}

}  // namespace
}  // namespace nuvgprs
