/*
 * Plays the part of a long operation that reports to the progress dialog. The dialog is created
 * without a modal loop, and each Step updates it, handles waiting messages and returns whether to
 * go on, so clicks and posted messages take effect inside a Step. From construction to Close the
 * dialog also touches its surroundings: the ring watcher's registration, the main window's enabled
 * state and the frame's status line. The tests with details add the report text and the wait for
 * the user's Close.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"
#include "platform/ui/MessagePump.h"
#include "testing/VirtualTime.h"

namespace dialogtest {
namespace {

using namespace dravinsel;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;

class ProgressDlgTest : public DialogFixture {
 protected:
  // Runs `action` on the UI thread while the next pump of the dialog's step happens.
  static void DuringNextPump(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }
  // The cast is unchecked, so control 1100 has to remain a QProgressBar in the dialog's layout.
  QProgressBar& Bar() { return static_cast<QProgressBar&>(ui.Control(1100)); }
};

TEST_F(ProgressDlgTest, RangeAndPositions) {
  CSyncProgressDlg dlg(&frame, false);
  ASSERT_TRUE(dlg.Create(true));
  EXPECT_FALSE(ui.IsVisible(1100)) << "-1/-1: no bar";
  EXPECT_TRUE(dlg.Step("reading", 5));
  // The range starts as -1..-1, so 5 lies outside it and reading the position gives the low end,
  // -1.
  EXPECT_EQ(dlg.GetPosition(), -1) << "outside -1..-1: reset to low";
  dlg.SetRange(0, 10);
  EXPECT_TRUE(ui.IsVisible(1100));
  EXPECT_TRUE(dlg.Step(std::nullopt, 4));
  EXPECT_EQ(Bar().value(), 4);
  // With the range 0..10, 25 is too high: the bar keeps its 4, yet the position read afterwards is
  // 0, not 4. Step still returns true, as a bad position is no reason to stop.
  EXPECT_TRUE(dlg.Step(std::nullopt, 25));
  EXPECT_EQ(Bar().value(), 4) << "a position outside the range does not move the bar";
  EXPECT_EQ(dlg.GetPosition(), 0) << "remembered, then set to low when read";
  EXPECT_EQ(ui.Text(1101), "reading") << "no text keeps the status line";
  // Fails just when the main window is both visible and enabled; a hidden one passes whatever its
  // enabled state.
  EXPECT_FALSE(frame.MainWindow()->IsWindowEnabled() && frame.MainWindow()->IsWindowVisible());
  EXPECT_TRUE(dlg.Close());
  EXPECT_FALSE(dlg.Step("after", 1)) << "no window: stop";
}

TEST_F(ProgressDlgTest, CancelStopsTheNextStepOnlyWhenEnabled) {
  CSyncProgressDlg dlg(&frame, false);
  ASSERT_TRUE(dlg.Create(true));
  dlg.EnableCancel(false);
  // The click is queued, not made here, so it arrives while Step handles events, as a user's click
  // would during the operation.
  DuringNextPump([&] { ui.Click(IDCANCEL); });
  EXPECT_TRUE(dlg.Step("1", -1)) << "Cancel while disabled is ignored";
  // Escape is another way to cancel and has to respect the disabled state too.
  DuringNextPump([&] { ui.PressKey(Qt::Key_Escape); });
  EXPECT_TRUE(dlg.Step("2", -1));
  dlg.EnableCancel(true);
  DuringNextPump([&] { ui.Click(IDCANCEL); });
  EXPECT_FALSE(dlg.Step("3", -1)) << "the click is handled while the step pumps";
  ui.Click(IDCANCEL);
  // The cancelled state lasts: each later step has to return false as well, so an operation that
  // misses one answer still stops at the next.
  EXPECT_FALSE(dlg.Step("4", -1)) << "a second Cancel changes nothing";
  EXPECT_TRUE(dlg.IsWindowVisible()) << "the operation closes the dialog, not Cancel";
  dlg.Close();
}

// A worker thread posts to the main window while the operation runs on the
// UI thread: the message is handled inside the step, as the program stays live.
TEST_F(ProgressDlgTest, StepsHandleMessagesPostedByWorkers) {
  std::vector<plat::WParam> received;
  frame.MainWindow()->messageMap().OnMessage(plat::WM_USER + 1000, [&](plat::WParam w, plat::LParam) {
    received.push_back(w);
    return plat::LResult{0};
  });
  // The handle is fetched on the UI thread and copied into the worker, which then has no need to
  // touch the window object.
  const plat::WindowHandle main = frame.MainWindow()->GetSafeHwnd();
  CSyncProgressDlg dlg(&frame, false);
  ASSERT_TRUE(dlg.Create(true));
  {
    // The test relies on the message being posted by the time this block ends; it waits in the
    // queue until Step handles it.
    plat::Thread poller([main] { (void)plat::PostMessage(main, plat::WM_USER + 1000, 7, 0); });
  }
  // Posting alone must not run the handler; that happens on the UI thread, inside the step below.
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(dlg.Step("working", -1));
  EXPECT_EQ(received, std::vector<plat::WParam>{7});
  dlg.Close();
}

TEST_F(ProgressDlgTest, RingWatcherHoldsBackWhileTheDialogLives) {
  FakeRingWatcher& watcher = device().watcher;
  {
    CSyncProgressDlg dlg(&frame, false);
    EXPECT_EQ(watcher.ProgressWindow(), &dlg) << "registered from construction";
    ASSERT_TRUE(dlg.Create(true));
    EXPECT_TRUE(dlg.Close());
    EXPECT_EQ(watcher.ProgressWindow(), nullptr);
    EXPECT_TRUE(frame.MainWindow()->IsWindowEnabled()) << "the parent is enabled again";
  }
  {
    // Leaves the scope without Close, as when an operation returns early, so just the destructor
    // can remove the registration.
    CSyncProgressDlg deletedWithoutClose(&frame, false);
    ASSERT_TRUE(deletedWithoutClose.Create(true));
  }
  EXPECT_EQ(watcher.ProgressWindow(), nullptr) << "the destructor clears a registration left behind";
}

TEST_F(ProgressDlgTest, WithoutDetailsTheDialogIsShortAndNeverWaits) {
  // The saved wish to keep the dialog open is set before construction, to show that it has no
  // effect without the details.
  frame.settings.keepLOOpened = 1;
  CSyncProgressDlg dlg(&frame, false);
  ASSERT_TRUE(dlg.Create(true));
  EXPECT_FALSE(ui.IsVisible(1271));
  EXPECT_FALSE(ui.IsVisible(1279));
  EXPECT_FALSE(ui.IsVisible(1016));
  EXPECT_FALSE(ui.IsVisible(IDOK));
  // GetWindowRect gives screen coordinates, which must be converted before they can be compared
  // with the client area.
  const plat::ui::Rect cancel = dlg.ScreenToClient(dlg.GetDlgItem(IDCANCEL)->GetWindowRect());
  EXPECT_LE(cancel.bottom, dlg.GetClientRect().bottom) << "Cancel moved up with the bottom edge";
  EXPECT_LT(dlg.GetClientRect().Height(), 324);
  dlg.ShowCloseButton();
  EXPECT_FALSE(ui.IsVisible(IDOK));
  // Nothing here would ever click Close, so a wait at this point would hang the test.
  dlg.WaitUntilClosed();  // returns at once
  dlg.Close();
}

// The status line of a long step (a function of the call options, a message
// being read) is read whole: nothing of its start or end is cut, and it
// stays clear of what lies below it.
TEST_F(ProgressDlgTest, ALongStatusIsShownWholeAboveWhatFollows) {
  const std::string texts[] = {
      "Reading the state of the function : Call Forwarding (if not reachable)",
      "An error has occurred during the reading of the function status: Call Baring outgoing",
  };
  for (const bool details : {false, true}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text + (details ? " (details)" : ""));
      CSyncProgressDlg dlg(&frame, details);
      ASSERT_TRUE(dlg.Create(true));
      EXPECT_TRUE(dlg.Step(text, -1));
      auto& label = static_cast<QLabel&>(ui.Control(1101));
      const QRect room = label.contentsRect();
      // The label's own alignment and wrapping are passed on, so that the text is measured as the
      // label lays it out; without the wrap flag a long text would be measured as a single line.
      const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
      const QRect needed = label.fontMetrics().boundingRect(room, flags, label.text());
      EXPECT_TRUE(room.contains(needed)) << "needs " << needed.width() << "x" << needed.height() << " in "
                                         << room.width() << "x" << room.height();
      // The neighbour below depends on the layout: control 1271 with details, otherwise the Cancel
      // button, which has moved up.
      const int below = details ? ui.Control(1271).geometry().top() : ui.Control(IDCANCEL).geometry().top();
      EXPECT_LE(label.geometry().bottom(), below);
      dlg.Close();
    }
  }
}

// While a progress window works, the frame's status line says what it is
// doing, never "Ready"; a window opened over another one gives the line
// back to it when it closes.
TEST_F(ProgressDlgTest, TheFramesStatusLineNamesTheWorkWhileAWindowIsOpen) {
  CSyncProgressDlg outer(&frame, false);
  // The title has to be set before Create, as that is when the frame is told what to show.
  outer.m_strTitle = "Reading information contained in the phone";
  ASSERT_TRUE(outer.Create(true));
  {
    CSyncProgressDlg inner(&frame, false);
    inner.m_strTitle = "Transferring information to the phone";
    ASSERT_TRUE(inner.Create(true));
    EXPECT_TRUE(inner.Close());
  }
  EXPECT_TRUE(outer.Close());
  // Four calls in order: outer opens, inner opens, inner closes and brings back the outer title,
  // outer closes and clears the line with an empty text.
  EXPECT_EQ(frame.busyPrompts,
            (std::vector<std::string>{"Reading information contained in the phone",
                                      "Transferring information to the phone",
                                      "Reading information contained in the phone", ""}));
}

class KeepOpenTest : public ProgressDlgTest {
 protected:
  nuvtest::VirtualTimeScope time;  // WaitUntilClosed sleeps between its pumps
};

TEST_F(KeepOpenTest, KeptOpenUntilCloseAndTheChoiceIsSaved) {
  {
    CSyncProgressDlg dlg(&frame, true);
    ASSERT_TRUE(dlg.Create(true));
    EXPECT_FALSE(ui.IsChecked(1016));
    ui.SetCheck(1016, true);
    // Closed is set too early here on purpose: if ShowCloseButton did not clear it,
    // WaitUntilClosed would return before the user had read the report.
    ui.Click(IDOK);  // Close before the end only sets the closed flag
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.AddSyncReport(0, true, 0, 0, 0);
    // The three numbers are counts, and a zero adds no line: 2, 0, 1 gives "2 new event(s)" and "1
    // deleted event(s)". With all three at zero the report says that nothing was modified, and
    // false as second argument reports a full synchronization instead.
    dlg.AddSyncReport(1, true, 2, 0, 1);
    dlg.AddSyncReport(2, false, 0, 0, 0);
    dlg.AddDetail("Done");
    dlg.ShowCloseButton();
    EXPECT_TRUE(ui.IsVisible(IDOK));
    EXPECT_FALSE(ui.IsVisible(IDCANCEL));
    EXPECT_FALSE(dlg.closed()) << "ShowCloseButton clears the closed flag";
    int pumps = 0;
    // Queues itself again on its first two runs and clicks Close on the third, so the wait has to
    // keep pumping events to get there. It refers to itself and to pumps by reference, so both
    // must outlive WaitUntilClosed.
    std::function<void()> closeLater = [&] {
      if (++pumps < 3) return QTimer::singleShot(0, qApp, closeLater);
      ui.Click(IDOK);
    };
    QTimer::singleShot(0, qApp, closeLater);
    dlg.WaitUntilClosed();
    EXPECT_TRUE(dlg.closed());
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(ui.Text(1279),
              "Reading contacts:\r\nNo modification detected since the last synchronization.\r\n\r\n"
              "Reading events:\r\n2 new event(s)\r\n1 deleted event(s)\r\n\r\n"
              "Reading tasks:\r\nFull synchronization\r\nReading all tasks\r\n\r\n"
              "Done\r\n");
    dlg.Close();
    // Close does not save yet; the check box's choice is written once, when the dialog is
    // destroyed at the end of this block.
    EXPECT_EQ(frame.settingsSaved, 0);
  }
  EXPECT_EQ(frame.settings.keepLOOpened, 1);
  EXPECT_EQ(frame.settingsSaved, 1);
}

}  // namespace
}  // namespace dialogtest
