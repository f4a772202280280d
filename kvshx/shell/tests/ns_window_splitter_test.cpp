// The splitter bar: a drag from press to release reports the bar's new
// middle in the parent's coordinates; a bar that is not resizable reports
// nothing, and a drag cut off by a lost capture reports nothing either.
#include <gtest/gtest.h>

#include <vector>

#include "kvshx/shell/window/NSSplitter.h"
#include "platform/messages/Messages.h"

namespace {

// Pointer messages go straight to a child bar through Send, and the parent view's procedure
// appends the wParam of each moved notice to one shared list, which the tests compare with the
// expected middles. The list is a function-local static, which a procedure written as a lambda
// without captures can still reach. SetUp registers the classes, then creates the view and the bar
// inside it; TearDown takes the windows down before it unregisters their classes.
std::vector<plat::WParam>& SplitterMoves() {
  static std::vector<plat::WParam> moves;
  return moves;
}

// Packs x into the low word and y into the high word. Passing through 16 bits keeps a negative
// value in its own word: y = -100 becomes 0xFF9C.
plat::LParam SplitterPointer(int x, int y) {
  return plat::LParam((std::uint32_t(std::uint16_t(std::int16_t(y))) << 16) | std::uint16_t(std::int16_t(x)));
}

class NSSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SplitterMoves().clear();
    plat::WindowClass view;
    view.name = "SplitterViewProbe";
    view.proc = [](plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
      if (message == kvshx::WM_SV_SPLITTER_MOVED) SplitterMoves().push_back(wParam);
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
    };
    ASSERT_TRUE(plat::RegisterClass(view));
    ASSERT_EQ(kvshx::RegisterNSClass("Splitter_NSClass", 32645, 15, 1), 1);
    plat::CreateStruct create;
    create.className = "SplitterViewProbe";
    // With the view's top at 30, a middle given in screen coordinates would be 30 off the expected
    // one.
    create.x = 50;
    create.y = 30;
    create.width = 400;
    create.height = 300;
    view_ = plat::CreateWindowEx(create);
    ASSERT_TRUE(view_);
    ASSERT_TRUE(splitter_.CreateAt("Splitter_NSClass", 0, 120, 400, 6, 0, view_, plat::WS_CHILD));
  }
  void TearDown() override {
    splitter_.DestroyWindowNow();
    plat::DestroyWindow(view_);
    kvshx::UnregisterNSClass("Splitter_NSClass");
    plat::UnregisterClass("SplitterViewProbe");
  }
  void Send(plat::MessageId message, plat::WParam wParam, int y) {
    plat::SendMessage(splitter_.m_hWnd, message, wParam, SplitterPointer(10, y));
  }

  plat::WindowHandle view_;
  kvshx::CNSSplitter splitter_;
};

TEST_F(NSSplitterTest, DragReportsTheNewMiddle) {
  struct DragCase {
    int press, move, release;
    plat::WParam reported;
  };
  // The bar's middle is at 123 in the view; a press 2 pixels down grabs it 1 above.
  const DragCase cases[] = {{2, 40, 50, 171}, {3, -80, -100, 20}, {0, 0, 0, 123}};
  for (const DragCase& c : cases) {
    SplitterMoves().clear();
    Send(plat::WM_LBUTTONDOWN, 1, c.press);
    EXPECT_TRUE(splitter_.m_bDragging);
    EXPECT_EQ(plat::GetCapture(), splitter_.m_hWnd);
    EXPECT_EQ(splitter_.m_nLineY, 123);
    Send(plat::WM_MOUSEMOVE, 1, c.move);
    EXPECT_EQ(splitter_.m_nLineY, 123 - c.press + c.move);
    // The release counts with its own y: the first case reports 123 - 2 + 50 = 171, not the 161 of
    // the last move.
    Send(plat::WM_LBUTTONUP, 0, c.release);
    EXPECT_FALSE(splitter_.m_bDragging);
    EXPECT_FALSE(plat::GetCapture());
    EXPECT_EQ(SplitterMoves(), std::vector<plat::WParam>{c.reported});
  }
}

TEST_F(NSSplitterTest, NotResizableOrCutOff) {
  splitter_.SetResizeCursor(false);
  std::uint32_t cursor = 0, brush = 0, colour = 0;
  // The cursor is read from the class, so SetResizeCursor changes the look registered under the
  // class name.
  ASSERT_TRUE(kvshx::GetNSClassLook("Splitter_NSClass", cursor, brush, colour));
  EXPECT_EQ(cursor, 32512u);
  Send(plat::WM_LBUTTONDOWN, 1, 2);
  EXPECT_FALSE(splitter_.m_bDragging);
  Send(plat::WM_LBUTTONUP, 0, 40);
  EXPECT_TRUE(SplitterMoves().empty());

  splitter_.SetResizeCursor(true);
  ASSERT_TRUE(kvshx::GetNSClassLook("Splitter_NSClass", cursor, brush, colour));
  EXPECT_EQ(cursor, 32645u);
  Send(plat::WM_LBUTTONDOWN, 1, 2);
  // Ends the drag before the release, which would otherwise report 123 - 2 + 40 = 161.
  Send(kvshx::WM_NS_CAPTURECHANGED, 0, 0);
  Send(plat::WM_LBUTTONUP, 0, 40);
  EXPECT_TRUE(SplitterMoves().empty());
}

}  // namespace
