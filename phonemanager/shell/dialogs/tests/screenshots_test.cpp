// Pictures of every dialog of this folder, written to the build folder's
// screenshots/ for a person to look at.
#include <QImage>
#include <cstring>

#include "phonemanager/shell/dialogs/ChangeCodeDlg.h"
#include "phonemanager/shell/dialogs/LockCodeDlg.h"
#include "phonemanager/shell/dialogs/NoticeDlg.h"
#include "phonemanager/shell/dialogs/OperatorDlg.h"
#include "phonemanager/shell/dialogs/Pin2Dlg.h"
#include "phonemanager/shell/dialogs/PinCodeDlg.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"

namespace dialogtest {
namespace {

using namespace dravinsel;

class ScreenshotsTest : public DialogFixture {
 protected:
  // Runs a dialog through `open`, saves its picture under `name` and leaves it by Cancel. `dlg`
  // must be the same dialog that `open` shows, as its widget is grabbed while the modal loop is
  // running.
  void Shoot(plat::ui::Dialog& dlg, const std::function<int()>& open, const std::string& name) {
    ui.RunModal(open, [&] {
      const auto path = ScreenshotPath(name);
      ASSERT_TRUE(nuvtest::UiDriver::Screenshot(*dlg.widget(), path)) << path;
      // Loading the file again proves that a readable picture was written, not just that a file
      // exists.
      EXPECT_FALSE(QImage(QString::fromStdString(path.string())).isNull());
      ui.Click(plat::ui::IDCANCEL);
    });
  }
};

TEST_F(ScreenshotsTest, CodeAndOperatorDialogs) {
  CPinCodeDlg pin(kCodeSimPin, nullptr, frame);
  Shoot(pin, [&] { return pin.DoModal(); }, "dialog_215_pin");
  CPinCodeDlg puk(kCodeSimPuk, nullptr, frame);
  Shoot(puk, [&] { return puk.DoModal(); }, "dialog_215_puk");
  CChangeCodeDlg change(kCodeSimPin, frame);
  Shoot(change, [&] { return change.DoModal(); }, "dialog_216_change");
  CLockCodeDlg lock(kCodePhonePin, frame);
  Shoot(lock, [&] { return lock.DoModal(); }, "dialog_217_lock");
  std::string code;
  CPin2Dlg pin2(code, frame.MainWindow());
  Shoot(pin2, [&] { return pin2.DoModal(); }, "dialog_7705_pin2");
  // One record each for the current, a selectable and a forbidden operator, so the picture shows
  // three different statuses. The names are copied without a length check and must fit their
  // fields, terminator included.
  OperatorRecord ops[3];
  ops[0].status = 2;
  std::strcpy(ops[0].name, "Orion Telecom");
  std::strcpy(ops[0].shortName, "ORION");
  ops[1].status = 1;
  std::strcpy(ops[1].name, "Boreal Mobile");
  std::strcpy(ops[1].shortName, "BOREAL");
  ops[2].status = 3;
  std::strcpy(ops[2].name, "Cygnus");
  std::strcpy(ops[2].shortName, "CYG");
  COperatorDlg op(ops, 3, frame.EditionTexts(), frame.MainWindow());
  Shoot(op, [&] { return op.DoModal(); }, "dialog_134_operator");
}

TEST_F(ScreenshotsTest, NoticeAndProgressDialogs) {
  CNoticeDlg notice(frame, "This profile was created for another phone. Check the phone connected before synchronizing.",
                    CNoticeDlg::kInformation, "ProfileAlert");
  // Does not go through Shoot, because the notice is closed with OK here and Shoot ends with
  // Cancel.
  ui.RunModal([&] { return notice.DoModal(); }, [&] {
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*notice.widget(), ScreenshotPath("dialog_207_notice")));
    ui.Click(plat::ui::IDOK);
  });
  // Takes both layouts, the short one and the one with details. The window is created without a
  // modal loop, so it can be grabbed straight from the test.
  for (bool details : {false, true}) {
    CSyncProgressDlg progress(&frame, details);
    // Animation and title are set before Create, so that they are in place when the window is
    // built.
    progress.m_nAnimationId = CSyncProgressDlg::kPhoneAnimation;
    progress.m_strTitle = "Synchronization";
    ASSERT_TRUE(progress.Create(true));
    // Position 6 of 0..10 leaves the bar a little over half full, so the picture shows both its
    // filled and its empty part.
    progress.SetRange(0, 10);
    (void)progress.Step("Reading the SIM phone book...", 6);
    // The report text belongs to the details, so it is added just for the layout that shows them.
    if (details) progress.AddSyncReport(0, true, 3, 1, 0);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*progress.widget(),
                                              ScreenshotPath(details ? "dialog_179_progress_details" : "dialog_179_progress")));
    // Each window is closed before the next is created, so the two pictures do not depend on each
    // other and the main window is enabled again.
    progress.Close();
  }
}

}  // namespace
}  // namespace dialogtest
