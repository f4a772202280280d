// A phone that answers at a real phone's pace: seconds for a command, as an
// operator scan, a large phone book or a PIN check take. The program runs
// its phone operations on its window's thread; while that thread waits for
// the answer the window keeps being painted, and the progress window's
// Cancel ends the wait at once. On the machine's own time, the phone
// simulator behind a real pty.
#include <gtest/gtest.h>

#include <QEvent>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/sync/SyncManager.h"
#include "testing/phonesim/CommandFamily.h"

namespace dravinsel {
namespace {

// Once armed, the phone takes its time over the next phone-book write: it
// answers after `pause` (less than the program's read time-out, so the
// program is in one wait all along), unless the test lets it go sooner.
class SlowAnswer : public nuvtest::CommandFamily {
 public:
  explicit SlowAnswer(std::chrono::milliseconds pause) : pause_(pause) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply&) override {
    if (command.name != "+CPBW" || command.form != nuvtest::AtForm::Set || !armed.exchange(false)) return false;
    waiting = true;
    const auto end = std::chrono::steady_clock::now() + pause_;
    while (!letGo && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waiting = false;
    return false;  // then answered as the phone answers
  }
  std::atomic<bool> armed{false};
  std::atomic<bool> waiting{false};
  std::atomic<bool> letGo{false};

 private:
  std::chrono::milliseconds pause_;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

class SlowPhoneRoadTest : public frametest::RealPhoneFixture {
 protected:
  SlowPhoneRoadTest() : RealPhoneFixture(Time::Real) {}
};

TEST_F(SlowPhoneRoadTest, TheWindowIsPaintedWhileThePhoneTakesSecondsAndCancelEndsTheWait) {
  ASSERT_NO_FATAL_FAILURE(PreparePhone(Cable::Pty));
  auto slow = std::make_unique<SlowAnswer>(std::chrono::milliseconds(2500));
  SlowAnswer& phone = *slow;
  phone_->AddFamily(std::move(slow));
  Start();
  ASSERT_TRUE(PumpUntil([&] { return app_->GetSyncManager()->IsPhoneDataAvailable(); }, 30000));

  // Something asks the window to paint every few tens of milliseconds (as
  // an uncovered window is asked); the test counts the paints that come
  // while the phone is silent, and presses Cancel after a few.
  QMainWindow& window = *Frame().mainWindow();
  PaintCounter counter;
  window.installEventFilter(&counter);
  int paintsWhileWaiting = 0;
  int paintsAtStart = -1;
  bool cancelPressed = false;
  bool waitingAtCancel = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    window.update();
    if (!phone.waiting) return;
    if (paintsAtStart < 0) paintsAtStart = counter.paints;
    paintsWhileWaiting = counter.paints - paintsAtStart;
    CSyncProgressDlg* progress = CSyncProgressDlg::Current();
    if (cancelPressed || paintsWhileWaiting < 5 || progress == nullptr) return;
    cancelPressed = true;
    waitingAtCancel = phone.waiting;
    QTest::mouseClick(&progress->Control(plat::ui::IDCANCEL), Qt::LeftButton);
  });
  ticker.start(40);

  // A new SIM entry to write: the synchronisation has work with the phone.
  CGSMSyncDoc& document = *Frame().Document();
  document.GetUnassignedNumbersEntry().AddNumber("Taxi", "0611", storage::kSim, 3, numtype::kMain);
  document.SetContactsModified(true);
  phone.armed = true;
  ui.AnswerNextMessageBox(plat::ui::IDOK);  // the synchronisation did not end
  Frame().SendCommand(framecmd::kSynchronizeNow);
  const bool stillWaiting = phone.waiting;
  ticker.stop();
  phone.letGo = true;
  window.removeEventFilter(&counter);

  EXPECT_GE(paintsWhileWaiting, 5) << "the window was not painted while the phone was silent";
  EXPECT_TRUE(cancelPressed) << "no progress window to cancel while the phone was silent";
  EXPECT_TRUE(waitingAtCancel);
  EXPECT_TRUE(stillWaiting) << "the operation ended only when the phone answered, not on Cancel";
  EXPECT_TRUE(Frame().IsWindowEnabled()) << "the window is usable again";
}

}  // namespace
}  // namespace dravinsel
