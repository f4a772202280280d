// The progress window and the boxes over real widgets (headless): template
// 130's controls, the bar's range and positions modulo 100, the window on
// top with its caption, a screenshot of it; the boxes with the caption,
// top-most, and the beep of quiet mode.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QWidget>

#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"
#include "tools/uninstaller/ProgressWnd.h"

namespace uninstaller {
namespace {

std::filesystem::path UninstallScreenshot(const std::string& name) {
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
}

// Gives each test the data root of its base fixture and a Qt application.
class ProgressWindowTest : public nuvtest::DataRootFixture {
 protected:
  // The application must exist before the first widget is made, as Qt cannot construct a QWidget
  // without one.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
  }
};

TEST_F(ProgressWindowTest, ShowsTheStepTheBarAndTheItem) {
  nuvtest::UiDriver ui;
  CUninstallWindows windows;
  windows.CreateProgress("NUV Mobile Suite Uninstallation");
  ASSERT_NE(windows.progress(), nullptr);
  QWidget* window = windows.progress()->widget();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->windowTitle().toStdString(), "NUV Mobile Suite Uninstallation");
  // The cast gives null when the control is no progress bar, so the assertion below also checks
  // its type and stops the test before the pointer is used.
  auto* bar = qobject_cast<QProgressBar*>(&windows.progress()->Control(CProgressWnd::kBar));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  // The bar and the step text are checked before any setter runs, so these are the window's
  // starting values.
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(windows.progress()->GetDlgItemText(CProgressWnd::kStep), "");

  windows.SetStepText("Uninstalling data");
  windows.SetItemText("/opt/nuv/bin/Dravinsel");
  // Past the range of 0 to 100 on purpose: 142 modulo 100 leaves 42, where a clamped bar would
  // show 100.
  windows.SetProgressPos(142);
  EXPECT_EQ(bar->value(), 42);
  EXPECT_EQ(windows.progress()->GetDlgItemText(CProgressWnd::kStep), "Uninstalling data");
  EXPECT_EQ(windows.progress()->GetDlgItemText(CProgressWnd::kItem), "/opt/nuv/bin/Dravinsel");
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window, UninstallScreenshot("uninstall_progress_130")));

  // Hiding the bar is checked while the window still exists; after DestroyProgress neither window
  // nor bar is touched again.
  windows.ShowProgressBar(false);
  EXPECT_FALSE(bar->isVisible());
  windows.DestroyProgress();
  EXPECT_EQ(windows.progress(), nullptr);
}

TEST_F(ProgressWindowTest, BoxesCarryTheCaptionAndStayOnTop) {
  nuvtest::UiDriver ui;
  CUninstallWindows windows;
  windows.CreateProgress("NUV Mobile Suite Uninstallation");
  // The answer is queued first, because MessageBox returns only once the box has been answered.
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  EXPECT_EQ(windows.MessageBox("Do you wish to remove user data created by the application ?",
                               "NUV Mobile Suite Uninstallation",
                               plat::ui::MB_YESNO | plat::ui::MB_ICONWARNING | plat::ui::MB_TOPMOST),
            plat::ui::IDYES);
  // Stops the test unless exactly one box was recorded, so that the index 0 below is valid.
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, "NUV Mobile Suite Uninstallation");
  EXPECT_TRUE(ui.MessageBoxes()[0].topmost);
  ui.ClearRecords();  // the warning box beeped as it showed
  windows.Beep(plat::ui::MB_ICONHAND);
  // Comparing the whole list proves that one beep was made, and no other besides it.
  EXPECT_EQ(ui.Beeps(), std::vector<unsigned>{plat::ui::MB_ICONHAND});
  windows.DestroyProgress();
}

}  // namespace
}  // namespace uninstaller
