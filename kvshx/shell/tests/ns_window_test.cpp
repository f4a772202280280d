// The window framework's routing: what reaches an object before and after
// it is bound, the keyboard filter of a modeless dialog while its controls
// come and go, the order windows are taken down in, class registration and
// the placement of a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvshx/shell/window/NSWindow.h"
#include "platform/messages/Messages.h"

namespace {

using kvshx::CNSWindow;
using kvshx::NSWindowHandle;

// The messages every object got, in order, as "<name>:<message>".
std::vector<std::string>& RoutedMessages() {
  // One list for all the windows of a test, so the order between a parent and its child shows up
  // too. SetUp empties it.
  static std::vector<std::string> messages;
  return messages;
}

class RoutedWindow : public CNSWindow {
 public:
  explicit RoutedWindow(std::string name) : name_(std::move(name)) {}
  // The window has to go while this class is still whole: in the base destructor the virtual call
  // would no longer reach this WindowProc, and name_ would be gone.
  ~RoutedWindow() override { DestroyWindowNow(); }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    RoutedMessages().push_back(name_ + ":" + std::to_string(message));
    // Creation goes on only when this message is answered with a nonzero value.
    if (message == plat::WM_NCCREATE) return 1;
    return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }

 private:
  std::string name_;
};

class NSWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RoutedMessages().clear();
    ASSERT_EQ(kvshx::RegisterNSClass("Frame_NSClass", 32512, 5, 0), 1);
    ASSERT_EQ(kvshx::RegisterNSClass("Splitter_NSClass", 32645, 15, 1), 1);
  }
  void TearDown() override {
    kvshx::UnregisterNSClass("Frame_NSClass");
    kvshx::UnregisterNSClass("Splitter_NSClass");
    // The handler and the two statics outlive a test. The keyboard test's handler captures a local
    // vector by reference, so it must not stay installed after that test.
    kvshx::SetDialogMessageHandler({});
    CNSWindow::s_bHookInstalled = false;
    CNSWindow::s_hCurrentDialog = {};
  }
  // A dialog as the shared procedure sees it: its WM_INITDIALOG carries the object.
  NSWindowHandle OpenDialog(RoutedWindow& dialog) {
    const NSWindowHandle hWnd = plat::CreateWindow("Frame_NSClass");
    // The window was created without an object, so this message's lParam is what binds the two;
    // the creation messages have already passed unseen by the dialog object.
    plat::SendMessage(hWnd, kvshx::WM_NS_INITDIALOG, 0, reinterpret_cast<plat::LParam>(&dialog));
    return hWnd;
  }
};

TEST_F(NSWindowTest, MessagesBeforeAndAfterBinding) {
  // A window of the class made without an object: nothing is called.
  const NSWindowHandle unbound = plat::CreateWindow("Frame_NSClass");
  ASSERT_TRUE(unbound);
  EXPECT_EQ(plat::SendMessage(unbound, 0x0024 /* WM_GETMINMAXINFO */, 0, 0), 0);
  EXPECT_TRUE(RoutedMessages().empty());
  plat::DestroyWindow(unbound);

  RoutedWindow frame("frame");
  const NSWindowHandle hWnd = frame.CreateAt("Frame_NSClass", 5, 6, 70, 80, 1001, {}, 0);
  ASSERT_TRUE(hWnd);
  EXPECT_EQ(frame.m_hWnd, hWnd);
  EXPECT_EQ(plat::GetWindowUserData(hWnd), reinterpret_cast<plat::LParam>(&frame));
  EXPECT_EQ(plat::GetDlgCtrlID(hWnd), 1001u);
  plat::SendMessage(hWnd, 0x4427, 1, 0);
  // The object is bound early enough to get WM_NCCREATE (129) and WM_CREATE (1) itself. 17447 is
  // the 0x4427 sent above, passed on unchanged.
  EXPECT_EQ(RoutedMessages(), (std::vector<std::string>{"frame:129", "frame:1", "frame:17447"}));
}

TEST_F(NSWindowTest, DestructionOrderAndStaleHandles) {
  RoutedWindow panel("panel");
  RoutedWindow button("button");
  ASSERT_TRUE(panel.Create("Frame_NSClass", 0, {}, 0));
  ASSERT_TRUE(button.Create("Frame_NSClass", 1030, panel.m_hWnd, plat::WS_CHILD));
  const NSWindowHandle buttonWindow = button.m_hWnd;
  // Drops the creation messages of both windows, leaving just the teardown to compare.
  RoutedMessages().clear();
  ASSERT_TRUE(panel.DestroyWindowNow());
  // WM_DESTROY (2) reaches the parent before its child, while WM_NCDESTROY (130) reaches the child
  // first. A panel can therefore still use its controls in WM_DESTROY, but not in WM_NCDESTROY.
  EXPECT_EQ(RoutedMessages(), (std::vector<std::string>{"panel:2", "button:2", "button:130", "panel:130"}));
  // The objects no longer know their windows; nothing reaches them later.
  EXPECT_FALSE(panel.m_hWnd);
  EXPECT_FALSE(button.m_hWnd);
  EXPECT_FALSE(plat::IsWindow(buttonWindow));
  // With the handle already cleared the call answers false, so the destructors at the end of the
  // test have nothing left to destroy.
  EXPECT_FALSE(button.DestroyWindowNow());
}

TEST_F(NSWindowTest, KeyboardFilterStaysWithItsDialog) {
  std::vector<std::uint64_t> handledFor;
  // Plays the part of the system's dialog key handling: true means the dialog has used up the
  // message.
  kvshx::SetDialogMessageHandler([&](NSWindowHandle dialog, const plat::Message& message) {
    handledFor.push_back(dialog.value);
    return message.message == 0x0100 && message.wParam == 0x09;  // Tab
  });
  RoutedWindow dialog("dialog");
  const NSWindowHandle dialogWindow = OpenDialog(dialog);
  EXPECT_TRUE(CNSWindow::s_bHookInstalled);
  EXPECT_EQ(CNSWindow::s_hCurrentDialog, dialogWindow);

  struct FilterStep {
    const char* name;
    plat::MessageId message;
    plat::WParam key;
    bool taken;
  };
  const FilterStep steps[] = {{"Tab", 0x0100, 0x09, true},
                              {"a letter the dialog leaves", 0x0100, 0x41, false},
                              {"a mouse message", 0x0201, 0, false}};
  auto runSteps = [&] {
    for (const FilterStep& step : steps) {
      // A fresh message for each step, because the filter may rewrite the one it is given.
      plat::Message message{dialogWindow, step.message, step.key, 0, 0};
      EXPECT_EQ(kvshx::NSKeyboardFilter(message), step.taken) << step.name;
      // A taken message is turned into message 0 in place, so a loop that still dispatches it does
      // not deliver the key a second time.
      if (step.taken) EXPECT_EQ(message.message, 0u) << step.name;
    }
  };
  runSteps();

  // A control of the shared procedure goes: the dialog keeps its keyboard.
  {
    RoutedWindow control("control");
    // The control shares the dialog's window procedure and is destroyed at the end of this block.
    // Its teardown must compare handles before it touches the hook, or the dialog would lose its
    // keyboard.
    ASSERT_TRUE(control.Create("Frame_NSClass", 1050, dialogWindow, plat::WS_CHILD));
  }
  EXPECT_TRUE(CNSWindow::s_bHookInstalled);
  runSteps();

  plat::DestroyWindow(dialogWindow);
  EXPECT_FALSE(CNSWindow::s_bHookInstalled);
  EXPECT_FALSE(CNSWindow::s_hCurrentDialog);
  // The same Tab was taken before and the handler is still installed; what stops it now is that no
  // dialog is current.
  plat::Message tab{dialogWindow, 0x0100, 0x09, 0, 0};
  EXPECT_FALSE(kvshx::NSKeyboardFilter(tab));
}

TEST_F(NSWindowTest, ModalDialogProcedureBindsWithoutTheFilter) {
  plat::WindowClass modal;
  modal.name = "ModalProbe_NSClass";
  modal.proc = &kvshx::NSModalDialogProc;
  ASSERT_TRUE(plat::RegisterClass(modal));
  RoutedWindow dialog("modal");
  const NSWindowHandle hWnd = plat::CreateWindow("ModalProbe_NSClass");
  plat::SendMessage(hWnd, kvshx::WM_NS_INITDIALOG, 0, reinterpret_cast<plat::LParam>(&dialog));
  EXPECT_EQ(dialog.m_hWnd, hWnd);
  EXPECT_FALSE(CNSWindow::s_bHookInstalled);
  plat::DestroyWindow(hWnd);
  // The list starts at the binding message, 272, which is itself passed on to the object; the
  // messages of the creation came before the binding.
  EXPECT_EQ(RoutedMessages(), (std::vector<std::string>{"modal:272", "modal:2", "modal:130"}));
  plat::UnregisterClass("ModalProbe_NSClass");
}

TEST_F(NSWindowTest, ClassRegistration) {
  struct LookCase {
    const char* name;
    std::uint32_t cursor, brush, colour;
  };
  // The last argument of RegisterNSClass tells how to read the one before it. With 0 it is kept as
  // the brush (5); with 1 it is a system colour index, kept plus one as window classes expect, so
  // 15 becomes 16 and the brush stays 0.
  const LookCase cases[] = {{"Frame_NSClass", 32512, 5, 0}, {"Splitter_NSClass", 32645, 0, 16}};
  for (const LookCase& c : cases) {
    std::uint32_t cursor = 0, brush = 0, colour = 0;
    ASSERT_TRUE(kvshx::GetNSClassLook(c.name, cursor, brush, colour)) << c.name;
    EXPECT_EQ(cursor, c.cursor);
    EXPECT_EQ(brush, c.brush);
    EXPECT_EQ(colour, c.colour);
  }
  // A second registration answers 1 and changes nothing.
  EXPECT_EQ(kvshx::RegisterNSClass("Frame_NSClass", 32649, 15, 1), 1);
  std::uint32_t cursor = 0, brush = 0, colour = 0;
  // Class names are matched without regard to case, and the cursor is still the first
  // registration's 32512, not 32649.
  ASSERT_TRUE(kvshx::GetNSClassLook("frame_nsclass", cursor, brush, colour));
  EXPECT_EQ(cursor, 32512u);
  // An unknown name is accepted quietly. TearDown counts on this, as it unregisters classes this
  // test has already removed.
  kvshx::UnregisterNSClass("Nothing_NSClass");
  kvshx::UnregisterNSClass("Frame_NSClass");
  EXPECT_FALSE(kvshx::GetNSClassLook("Frame_NSClass", cursor, brush, colour));
  EXPECT_FALSE(plat::CreateWindow("Frame_NSClass"));
  // A class with a live window (a language change while the view is open)
  // stays registered with its look until its last window is gone.
  const NSWindowHandle splitter = plat::CreateWindow("Splitter_NSClass");
  ASSERT_TRUE(splitter);
  kvshx::UnregisterNSClass("Splitter_NSClass");
  // The answer 1 means that the class exists, not that the look passed in was taken: the cursor
  // below is still 32645.
  EXPECT_EQ(kvshx::RegisterNSClass("Splitter_NSClass", 32512, 5, 0), 1);
  ASSERT_TRUE(kvshx::GetNSClassLook("Splitter_NSClass", cursor, brush, colour));
  EXPECT_EQ(cursor, 32645u);
  EXPECT_EQ(colour, 16u);
  ASSERT_TRUE(plat::DestroyWindow(splitter));
  // The call made while the window lived left the class in place; this one, after the window is
  // gone, removes it.
  kvshx::UnregisterNSClass("Splitter_NSClass");
  EXPECT_FALSE(kvshx::GetNSClassLook("Splitter_NSClass", cursor, brush, colour));
  EXPECT_FALSE(plat::CreateWindow("Splitter_NSClass"));
}

TEST_F(NSWindowTest, PlacementModes) {
  // The work area is 30 pixels shorter than the screen, which tells apart the modes that use one
  // or the other.
  plat::SetScreenMetrics({1280, 1024, {0, 0, 1280, 994}});
  struct PlaceCase {
    int mode;
    std::int32_t x, y;
  };
  // Mode 1 centres on the whole screen, halving each size on its own: 640 - 301 / 2 = 490, where
  // (1280 - 301) / 2 would give 489. Modes 2 and 4 rest on the work area's bottom, 994 - 201 =
  // 793. Mode 7 ends at 0, 0 although mode 5 has just left the window at x = 979, so it does move
  // it.
  const PlaceCase cases[] = {{1, 640 - 150, 512 - 100}, {2, 0, 994 - 201}, {3, 0, 0},
                             {4, 1280 - 301, 994 - 201}, {5, 1280 - 301, 0}, {7, 0, 0}};
  RoutedWindow frame("frame");
  ASSERT_TRUE(frame.CreateAt("Frame_NSClass", 33, 44, 301, 201, 0, {}, 0));
  for (const PlaceCase& c : cases) {
    kvshx::PlaceWindow(frame.m_hWnd, c.mode);
    plat::WindowRect rect;
    ASSERT_TRUE(plat::GetWindowRect(frame.m_hWnd, rect));
    EXPECT_EQ(rect.left, c.x) << c.mode;
    EXPECT_EQ(rect.top, c.y) << c.mode;
    EXPECT_EQ(rect.width(), 301);
    EXPECT_EQ(rect.height(), 201);
  }
  // The screen metrics are shared by the whole process, so they are put back for the tests that
  // follow.
  plat::SetScreenMetrics({});
}

}  // namespace
