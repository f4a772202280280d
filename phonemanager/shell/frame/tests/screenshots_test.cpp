// Pictures of the main window on the demonstration phone, one per tab, with
// the information panel, and of the About box, saved as PNG files in the
// build folder's screenshots/ for a person to look at. Each is also checked
// for what a look would find: the window's texts are the program's own,
// the lists hold rows, nothing is cut off the window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

#include "phonemanager/shell/frame/AboutDlg.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "platform/ui/Dialog.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

fs::path ShotPath(const std::string& name) {
  fs::create_directories(NUV_SCREENSHOT_DIR);
  return fs::path(NUV_SCREENSHOT_DIR) / (name + ".png");
}

// Every visible child lies inside the window.
void ExpectNothingClipped(QWidget& window) {
  const QRect inside = window.rect();
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isVisible() || child->parentWidget() != &window) continue;
    EXPECT_TRUE(inside.contains(child->geometry())) << child->objectName().toStdString() << " is cut off";
  }
}

class ScreenshotTest : public AppFixture {};

TEST_F(ScreenshotTest, MainWindowOnEachTabAndTheAboutBox) {
  PrepareDemonstration();
  Start();
  ASSERT_TRUE(started_);
  QMainWindow& window = *Frame().mainWindow();
  window.resize(860, 560);
  Pump();
  const struct {
    unsigned command;
    const char* name;
  } tabs[] = {{tabcmd::kAddressBook, "mainframe_address_book"},
              {tabcmd::kReceived, "mainframe_received"},
              {tabcmd::kSent, "mainframe_sent"}};
  for (const auto& tab : tabs) {
    Frame().SendCommand(tab.command);
    Pump();
    plat::ui::ReportList* list = Frame().GetTabView()->GetCurrentList();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->GetItemCount(), 0) << tab.name;
    list->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    Pump();
    ExpectNothingClipped(*Frame().GetTabView()->widget());
    ASSERT_TRUE(nuvtest::UiDriver::Screenshot(window, ShotPath(tab.name)));
  }
  // The address book with its information panel.
  Frame().SendCommand(tabcmd::kAddressBook);
  Frame().SendCommand(32812);
  Pump();
  ASSERT_TRUE(Frame().GetTabView()->IsInfoPanelShown());
  EXPECT_TRUE(Frame().GetTabView()->GetInfoView()->IsWindowVisible());
  // The contact panel shows the focused number: a SIM number of nobody.
  const CContactInfoPanel* panel = Frame().GetTabView()->GetInfoView()->GetContactPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsWindowVisible());
  ASSERT_NE(panel->GetEntry(), nullptr);
  EXPECT_EQ(panel->GetEntry(), Frame().GetTabView()->GetAddressList()->GetFocusedEntry());
  EXPECT_EQ(panel->LocationText().rfind("[", 0), 0u) << panel->LocationText();
  ASSERT_TRUE(nuvtest::UiDriver::Screenshot(window, ShotPath("mainframe_info_view")));

  CAboutDlg about(app_->GetAppEditionTexts(), &Frame());
  ui.RunModal([&] { return about.DoModal(); }, [&] {
    EXPECT_EQ(about.GetWindowText(), "About NUV Phone Manager");
    EXPECT_EQ(ui.Text(CAboutDlg::kProduct), "NUV Phone Manager");
    EXPECT_EQ(ui.Text(CAboutDlg::kVersionLabel), "?") << "a test program has no version resource";
    EXPECT_FALSE(ui.IsVisible(CAboutDlg::kCredits)) << "no credits: the box shrinks";
    ExpectNothingClipped(*about.widget());
    ASSERT_TRUE(nuvtest::UiDriver::Screenshot(*about.widget(), ShotPath("about_box")));
    ui.Click(plat::ui::IDOK);
  });
}

}  // namespace
}  // namespace dravinsel::frametest
