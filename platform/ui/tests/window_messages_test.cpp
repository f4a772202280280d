/*
 * Checks how messages reach a Window wrapped around a QWidget, and how timers, command routing,
 * menus, popup placement and stored program settings behave. Where a handler is involved the path
 * is the same: it is registered in the window's messageMap(), something is posted or sent, and
 * what the handler recorded is compared. Posted messages wait until the queue is run, by
 * ui.Pump(), DispatchPendingMessages() or a running event loop, while SendMessage has run its
 * handler by the time it returns. The handlers capture locals of the test by reference, so the
 * queue has to be run while those locals still exist.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "platform/files/ProgramRun.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"
#include "platform/sync/ThreadId.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/Window.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using namespace plat::ui;

// The order of the members matters: window is built from widget.get(), so widget has to be
// declared before it, and window is then destroyed first.
class WindowMessagesTest : public ::testing::Test {
 protected:
  nuvtest::UiDriver ui;
  std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
  Window window{widget.get()};
};

// Worker threads only post; the handler runs on the UI thread, in order.
TEST_F(WindowMessagesTest, MessagesPostedByWorkersRunOnTheUiThread) {
  // Filled without a lock, which is sound only because the handler runs on this thread during
  // ui.Pump(); the recorded thread ids check exactly that.
  std::vector<std::pair<plat::WParam, plat::ThreadId>> seen;
  window.messageMap().OnMessage(plat::WM_USER + 1000, [&](plat::WParam w, plat::LParam) {
    seen.emplace_back(w, plat::CurrentThreadId());
    return plat::LResult{0};
  });
  const plat::WindowHandle hwnd = window.GetSafeHwnd();
  {
    // The worker captures the handle by value and touches neither the Window nor the widget. Its
    // scope closes before the pump, because the count of three below holds only if every post is
    // queued by then.
    plat::Thread worker([hwnd] {
      for (plat::WParam i = 1; i <= 3; ++i) (void)plat::PostMessage(hwnd, plat::WM_USER + 1000, i, 0);
    });
  }
  ui.Pump();
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The worker posted 1, 2, 3, so entry 0 must hold 1: this checks the order of delivery as well
    // as the count.
    EXPECT_EQ(seen[i].first, i + 1);
    EXPECT_EQ(seen[i].second, plat::CurrentThreadId());
  }
}

// What another program's restore request does to a minimised window: it is
// shown again; a window that keeps its own handler is left to it.
// A window that counts its paints.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  // Draws nothing; a paint event that arrives is itself the evidence that the event loop is still
  // being served.
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// The user-interface thread waits for another program (the network tool may
// take a minute): its windows go on painting and its messages on coming.
TEST_F(WindowMessagesTest, AWaitForAnotherProgramKeepsTheWindowsPaintingAndTheirMessagesComing) {
  PaintCounter painted;
  painted.resize(160, 90);
  // The widget has to be visible, since Qt sends no paint events for update() on a hidden one.
  painted.show();
  QTimer repaint;
  // update() only schedules a paint, and Qt may merge several requests into one, so the number of
  // paints can be lower than the number of timer ticks. The check below therefore asks for far
  // fewer than were requested.
  QObject::connect(&repaint, &QTimer::timeout, &painted, [&painted] { painted.update(); });
  repaint.start(100);
  int handled = 0;
  window.messageMap().OnMessage(plat::WM_USER + 1001, [&](plat::WParam, plat::LParam) {
    ++handled;
    return plat::LResult{0};
  });
  // Posted before the wait and never pumped by the test itself, so the handler can only have run
  // from inside RunProgramToEnd.
  ASSERT_TRUE(plat::PostMessage(window.GetSafeHwnd(), plat::WM_USER + 1001, 0, 0));
  // Taken just before the wait, so that paints caused by show() are not counted as paints during
  // it.
  const int before = painted.paints;
  const plat::ProgramRunResult run = plat::RunProgramToEnd("/bin/sleep", {"10"}, {}, 60000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  // About a hundred repaints were asked for; a frozen window has none.
  EXPECT_GE(painted.paints - before, 10);
  EXPECT_EQ(handled, 1);
}

// The same posted command is tried twice: first with no handler of the window's own, where the
// default restores the widget, then with one, where the default must stay out of the way.
TEST_F(WindowMessagesTest, TheRestoreCommandShowsAMinimisedWindowAgain) {
  widget->showMinimized();
  ASSERT_TRUE(widget->isMinimized());
  (void)plat::PostMessage(window.GetSafeHwnd(), plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
  (void)plat::DispatchPendingMessages();
  // Dispatching the message asks for the change of window state; Qt's own events are then
  // processed before the state is read.
  QApplication::processEvents();
  EXPECT_FALSE(widget->isMinimized());
  EXPECT_TRUE(widget->isVisible());

  // The handler only counts and returns 0. The widget staying minimised shows that a registered
  // handler replaces the default restore rather than running beside it.
  int own = 0;
  window.messageMap().OnMessage(plat::WM_SYSCOMMAND, [&](plat::WParam, plat::LParam) {
    ++own;
    return plat::LResult{0};
  });
  // The first half left the widget restored, so it has to be minimised again for the second half
  // to prove anything.
  widget->showMinimized();
  (void)plat::PostMessage(window.GetSafeHwnd(), plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
  (void)plat::DispatchPendingMessages();
  EXPECT_EQ(own, 1);
  EXPECT_TRUE(widget->isMinimized());
}

// Other programs find a program's window by its class and its current
// title: the handle's title follows every change of the widget's.
TEST_F(WindowMessagesTest, TheHandleOfAProgramClassCarriesTheWidgetsCurrentTitle) {
  // The class has to be registered before a handle can be created under its name. The inner block
  // then makes sure that the window and its handle are gone before the class is unregistered.
  ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{"WindowMessagesTestFrame", Window::ClassWindowProc, true}));
  {
    QWidget frame;
    // Set before the Window exists, so the first check shows that the handle picks up a title that
    // was already there, not only later changes.
    frame.setWindowTitle("No profile selected");
    Window frameWindow(&frame);
    ASSERT_TRUE(frameWindow.CreateHandleOfClass("WindowMessagesTestFrame"));
    const plat::WindowHandle hwnd = frameWindow.GetSafeHwnd();
    EXPECT_EQ(plat::GetWindowText(hwnd), "No profile selected");
    // The accented letter checks the conversion: the widget holds a QString, while the handle must
    // give back the same UTF-8 bytes.
    frame.setWindowTitle(QString::fromUtf8("Mine - Phone Manager \u00e9"));
    EXPECT_EQ(plat::GetWindowText(hwnd), "Mine - Phone Manager \u00e9");
    EXPECT_EQ(plat::FindWindow("WindowMessagesTestFrame", std::string_view("Mine - Phone Manager \u00e9")), hwnd);
    // The old title must stop matching, otherwise another program could find the window by a title
    // it no longer shows.
    EXPECT_FALSE(plat::FindWindow("WindowMessagesTestFrame", std::string_view("No profile selected")));
  }
  (void)plat::UnregisterClass("WindowMessagesTestFrame");
  // The fixture's window was given no class by the test, yet its handle has to follow the title in
  // the same way.
  widget->setWindowTitle("Plain");
  EXPECT_EQ(plat::GetWindowText(window.GetSafeHwnd()), "Plain");
  widget->setWindowTitle("Changed");
  EXPECT_EQ(plat::GetWindowText(window.GetSafeHwnd()), "Changed");
}

TEST_F(WindowMessagesTest, QuitPostedToTheQueueEndsTheEventLoop) {
  // The quit is queued before any loop runs; exec() must still find it and return its code, 3,
  // instead of waiting for ever.
  plat::PostQuitMessage(3);
  EXPECT_EQ(QApplication::exec(), 3);
}

TEST_F(WindowMessagesTest, TimersFireOnVirtualTime) {
  // Time moves only through Advance() here, so the test needs no real waiting. The pump before the
  // first advance shows that the timer does not fire early.
  nuvtest::VirtualTimeScope time;
  std::vector<std::uintptr_t> fired;
  window.messageMap().OnMessage(plat::WM_TIMER, [&](plat::WParam id, plat::LParam) {
    fired.push_back(id);
    return plat::LResult{0};
  });
  ASSERT_EQ(window.SetTimer(5, 500), 5u);
  ui.Pump();
  EXPECT_TRUE(fired.empty());
  // Exactly one period of 500 passes, so one WM_TIMER carrying id 5 is expected.
  time.clock().Advance(500);
  ui.Pump();
  EXPECT_EQ(fired, std::vector<std::uintptr_t>{5});
  EXPECT_TRUE(window.KillTimer(5));
  // Ten further periods pass after KillTimer, and the count must stay at one.
  time.clock().Advance(5000);
  ui.Pump();
  EXPECT_EQ(fired.size(), 1u);
}

// A command is offered to the window's own map first and then to the routed view. Both handle 100,
// so only "frame 100" is recorded; 200 is unknown to the window and reaches the view; 999 is
// handled by neither, and OnCmdMsg returns false.
TEST_F(WindowMessagesTest, CommandsFollowTheRouteAndUpdateTheMenu) {
  auto viewWidget = std::make_unique<QWidget>();
  Window view(viewWidget.get());
  window.SetCommandRoute(&view);
  std::vector<std::string> calls;
  window.messageMap().OnCommand(100, [&] { calls.push_back("frame 100"); });
  view.messageMap().OnCommand(100, [&] { calls.push_back("view 100"); });
  view.messageMap().OnCommand(200, [&] { calls.push_back("view 200"); });
  view.messageMap().OnUpdateCommand(200, [](CmdUI& ui) { ui.SetCheck(1); });
  window.messageMap().OnUpdateCommand(300, [](CmdUI& ui) { ui.Enable(false); });

  window.SendMessage(plat::WM_COMMAND, MakeWParam(100, 0));
  window.SendMessage(plat::WM_COMMAND, MakeWParam(200, 0));
  EXPECT_FALSE(window.OnCmdMsg(999, 0));
  EXPECT_EQ(calls, (std::vector<std::string>{"frame 100", "view 200"}));

  Menu menu;
  menu.AppendMenu(MF_STRING, 100, "One");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 200, "Two");
  menu.AppendMenu(MF_STRING, 300, "Three");
  menu.AppendMenu(MF_STRING, 400, "Nobody's");
  // Without the second argument only items with an update handler change: 200 gets its check mark
  // from the view through the route, 300 is greyed by the window, and 400 is left alone. With
  // true, 400 is greyed too, but 100 stays enabled because a command handler exists for it.
  window.UpdateMenuItems(menu);
  EXPECT_EQ(menu.GetMenuState(200, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(menu.GetMenuState(300, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(menu.GetMenuState(400, MF_BYCOMMAND) & MF_GRAYED, 0u) << "left as it was";
  window.UpdateMenuItems(menu, true);
  EXPECT_EQ(menu.GetMenuState(400, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED) << "frames grey what nobody handles";
  EXPECT_EQ(menu.GetMenuState(100, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(WindowMessagesTest, ChosenMenuCommandIsPostedToTheOwner) {
  Menu menu;
  menu.AppendMenu(MF_STRING, 100, "&Open\tCtrl+O");
  menu.AppendMenu(MF_STRING | MF_GRAYED, 200, "&Greyed");
  auto sub = std::make_unique<Menu>();
  sub->AppendMenu(MF_STRING, 310, "Inner");
  menu.AppendPopup(std::move(sub), "&More");
  std::vector<unsigned> commands;
  window.messageMap().OnCommandRange(100, 399, [&](unsigned id) { commands.push_back(id); });

  // TrackPopupMenu blocks until the popup closes, so the second function does the choosing while
  // it is open. The refused choices, a greyed item and an item of the submenu, must leave the
  // popup open for the valid one.
  const int shown = ui.RunModal([&] { return menu.TrackPopupMenu(TPM_LEFTALIGN, 20, 20, &window); }, [&] {
    PopupMenuWidget* popup = ui.ActivePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->Choose(200));
    EXPECT_FALSE(popup->Choose(310)) << "not an item of this popup";
    EXPECT_TRUE(popup->Choose(100));
  });
  // Without TPM_RETURNCMD the result says that the call succeeded, not which item was chosen; the
  // id arrives as a posted command once the queue is pumped.
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(commands.empty()) << "posted, not sent";
  ui.Pump();
  EXPECT_EQ(commands, std::vector<unsigned>{100});

  // With TPM_RETURNCMD the result stands for the chosen command, so 0 means that the menu was
  // dismissed without a choice.
  const int none = ui.RunModal([&] { return menu.TrackPopupMenu(TPM_RETURNCMD, 20, 20, &window); },
                               [&] { ui.ActivePopup()->Dismiss(); });
  EXPECT_EQ(none, 0);
}

// A tray icon sits in a panel at an edge of the screen: its menu must open
// towards the inside, as every tray menu does.
TEST(PopupMenuPlacementTest, AMenuStaysOnTheScreenThatHoldsThePoint) {
  const Rect screen{0, 0, 1280, 1024};
  struct Case {
    const char* name;
    // flipX is the x from which the menu extends leftwards when there is no room on the right. For
    // a submenu it differs from x: 1200 + 234 = 1434 passes 1280, so the menu starts at 1000 - 234
    // = 766.
    int x, y, flipX;
    Point expected;
    // Used by the cases that give no height. At y = 1008 the menu would end at 1537, past 1024, so
    // it starts at 1008 - 529 = 479.
    int height = 529;
  };
  const Case cases[] = {
      {"room right and below", 100, 100, 100, {100, 100}},
      {"panel at the bottom: above the point", 1000, 1008, 1000, {1000, 1008 - 529}},
      {"panel at the right: left of the point", 1270, 300, 1270, {1270 - 234, 300}},
      {"bottom-right corner: above and to the left", 1275, 1020, 1275, {1275 - 234, 1020 - 529}},
      {"panel at the top: below", 640, 4, 640, {640, 4}},
      {"submenu at the right edge: left of its parent", 1200, 200, 1000, {1000 - 234, 200}},
      {"as tall as the screen: held at the top", 100, 300, 100, {100, 0}, 1024},
  };
  for (const Case& c : cases) {
    const Point at = PopupMenuOrigin(screen, c.x, c.y, 234, c.height, c.flipX);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
    EXPECT_GE(at.x, screen.left) << c.name;
    EXPECT_LE(at.x + 234, screen.right) << c.name;
  }
}

TEST_F(WindowMessagesTest, APopupOpenedAtTheScreensCornerIsShownInsideIt) {
  Menu menu;
  // Twenty items make the popup far taller than the few pixels left below the point, so it cannot
  // simply open downwards.
  for (unsigned id = 100; id < 120; ++id) menu.AppendMenu(MF_STRING, id, "An item of the tray's menu " + std::to_string(id));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QRect shown;
  (void)ui.RunModal([&] { return menu.TrackPopupMenu(TPM_RETURNCMD, area.right() - 2, area.bottom() - 2, &window); },
                    [&] {
                      PopupMenuWidget* popup = ui.ActivePopup();
                      ASSERT_NE(popup, nullptr);
                      // The geometry is copied while the popup is open, because it is checked only
                      // after the modal call has returned.
                      shown = popup->frameGeometry();
                      popup->Dismiss();
                    });
  EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                                    << " on " << area.width() << "x" << area.height();
  // Being inside the screen is not enough: the popup has to end above the point and not merely be
  // pushed up until it fits.
  EXPECT_LT(shown.bottom(), area.bottom() - 2) << "above the point";
}

TEST_F(WindowMessagesTest, MenuItemsByCommandAndPosition) {
  Menu menu;
  menu.AppendMenu(MF_STRING, 1, "A");
  auto sub = std::make_unique<Menu>();
  sub->AppendMenu(MF_STRING, 21, "B1");
  menu.AppendPopup(std::move(sub), "B");
  EXPECT_EQ(menu.GetMenuItemID(1), kNoMenuItem) << "a popup has no command";
  // CheckMenuItem returns the state before the change, hence MF_UNCHECKED; the next line reads the
  // new state through the submenu.
  EXPECT_EQ(menu.CheckMenuItem(21, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED) << "found inside the popup";
  EXPECT_EQ(menu.GetSubMenu(1)->GetMenuState(0, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
  // The menu held A and B at positions 0 and 1, so C lands at position 2 although 99 was asked
  // for.
  EXPECT_TRUE(menu.InsertMenu(99, MF_BYPOSITION, 3, "C")) << "beyond the end appends";
  EXPECT_EQ(menu.GetMenuString(2, MF_BYPOSITION), "C");
  EXPECT_FALSE(menu.RemoveMenu(77, MF_BYCOMMAND));
  EXPECT_EQ(menu.GetMenuState(77, MF_BYCOMMAND), kNoMenuItem);
  EXPECT_TRUE(menu.ModifyMenuOwnerDraw(1, MF_BYCOMMAND, 1, 0x1234));
  EXPECT_EQ(menu.GetItemData(0), 0x1234u);
  EXPECT_EQ(menu.GetMenuString(1, MF_BYCOMMAND), "") << "an owner-drawn item has no text";
  // The default item is set by command id 3 and read back both ways: as the id, or as position 2
  // when true is passed.
  EXPECT_TRUE(menu.SetDefaultItem(3));
  EXPECT_EQ(menu.GetDefaultItem(), 3u);
  EXPECT_EQ(menu.GetDefaultItem(true), 2u);
}

TEST_F(WindowMessagesTest, NoTrayIconOnAHeadlessDisplay) {
  // Null is an expected result where there is no tray, so a caller has to be ready to run without
  // an icon.
  EXPECT_EQ(CreateTrayIcon(window, plat::WM_USER + 1001, 1), nullptr);
}

class ApplicationTest : public nuvtest::DataRootFixture {
 protected:
  nuvtest::UiDriver ui;
};

TEST_F(ApplicationTest, ProfileFunctionsUseTheProgramsKey) {
  Application app("Dravinsel");
  EXPECT_EQ(Application::Current(), &app);
  // Only one Application may exist at a time; the second is refused while app is alive.
  EXPECT_THROW(Application("Second"), std::logic_error);
  EXPECT_EQ(app.GetProfileInt("Settings", "KeepLOOpened", 5), 5u);
  // Before SetRegistryKey a read falls back to the caller's default and a write reports failure.
  // Afterwards the same write succeeds, and the read gives 1 instead of the default 5.
  EXPECT_FALSE(app.WriteProfileInt("Settings", "KeepLOOpened", 1)) << "no key yet";
  app.SetRegistryKey("NUV");
  EXPECT_EQ(app.RegistryKey(), "Software\\NUV\\Dravinsel");
  EXPECT_TRUE(app.WriteProfileInt("Settings", "KeepLOOpened", 1));
  EXPECT_TRUE(app.WriteProfileString("Settings", "RingFile", "ring.wav"));
  EXPECT_EQ(app.GetProfileInt("Settings", "KeepLOOpened", 5), 1u);
  EXPECT_EQ(app.GetProfileString("Settings", "RingFile"), "ring.wav");
  EXPECT_TRUE(app.DeleteProfileEntry("Settings", "RingFile"));
  EXPECT_EQ(app.GetProfileString("Settings", "RingFile", "none"), "none");
  EXPECT_EQ(app.Title(), "Dravinsel");
}

}  // namespace
