// The picture button's mouse sequences: hover, press, drag away, release,
// leaving; the click reaching the owner's member function once per release
// of a press; a button without a hover picture.
#include <gtest/gtest.h>

#include "kvshx/shell/window/NSButton.h"
#include "platform/messages/Messages.h"
#include "testing/VirtualTime.h"

namespace {

using kvshx::CNSButton;

// Packs a point as mouse messages carry it, x in the low word and y in the high one. Going through
// 16 bits keeps a negative x out of the high word: (-3, 5) becomes 0x0005FFFD.
plat::LParam ButtonAt(int x, int y) {
  return plat::LParam((std::uint32_t(std::uint16_t(std::int16_t(y))) << 16) | std::uint16_t(std::int16_t(x)));
}

// Stands in for the window that owns the button: it counts the clicks and remembers which control
// sent the last one.
struct ButtonOwner {
  int clicks = 0;
  kvshx::CNSWindow* last = nullptr;
  int OnSyncClicked(kvshx::CNSWindow* control) {
    ++clicks;
    last = control;
    return 0;
  }
};

class NSButtonTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    // The base goes first here and last in TearDown, so the virtual clock covers the whole life of
    // the button class.
    nuvtest::VirtualTimeTest::SetUp();
    // CreateAt needs the class by name, so it has to be registered before a button is made.
    ASSERT_EQ(kvshx::RegisterNSClass("Button_NSClass", 32649, 5, 0), 1);
    normal_ = plat::Bitmap::Create(40, 20, plat::PixelFormat::Argb32);
    hover_ = plat::Bitmap::Create(40, 20, plat::PixelFormat::Argb32);
  }
  void TearDown() override {
    kvshx::UnregisterNSClass("Button_NSClass");
    nuvtest::VirtualTimeTest::TearDown();
  }
  void Make(CNSButton& button, bool withHover) {
    // The order follows the state values: normal, pressed, disabled, hover. A null in the last
    // place makes a button without a hover picture.
    button.m_pImages = {normal_.get(), normal_.get(), normal_.get(), withHover ? hover_.get() : nullptr};
    // A new button is disabled until Enable(true) is called, so a test that skips that call does
    // not start from the normal state.
    EXPECT_EQ(button.m_nState, CNSButton::kDisabled);
    ASSERT_TRUE(button.CreateAt("Button_NSClass", 10, 10, 40, 20, 1030, {}, 0));
    button.Enable(true);
    // The binding keeps the address of owner_, a fixture member that outlives the buttons made in
    // the tests.
    button.Click().Bind(&owner_, &ButtonOwner::OnSyncClicked);
  }

  ButtonOwner owner_;
  std::unique_ptr<plat::Bitmap> normal_, hover_;
};

TEST_F(NSButtonTest, MouseSequences) {
  struct ButtonStep {
    plat::MessageId message;
    plat::WParam keys;
    int x, y;
    std::int32_t state;
    bool captured;
    // The running total since the sequence began, not the clicks of this step.
    int clicks;
  };
  struct ButtonSequence {
    const char* name;
    bool withHover;
    std::vector<ButtonStep> steps;
  };
  // States are 0 normal, 1 pressed and 3 hover. In a button 40 wide, x 39 and x 1 already count as
  // leaving. During a press the capture holds, so a release at x 200 still clicks. Without a hover
  // picture, hovering shows state 1.
  const ButtonSequence sequences[] = {
      {"hover then leave",
       true,
       {{plat::WM_MOUSEMOVE, 0, 5, 5, 3, true, 0},
        {plat::WM_MOUSEMOVE, 0, 20, 10, 3, true, 0},
        {plat::WM_MOUSEMOVE, 0, 39, 10, 0, false, 0}}},
      {"press and release inside",
       true,
       {{plat::WM_MOUSEMOVE, 0, 5, 5, 3, true, 0},
        {plat::WM_LBUTTONDOWN, 1, 5, 5, 1, true, 0},
        {plat::WM_LBUTTONUP, 0, 5, 5, 0, false, 1}}},
      {"press, drag away, release outside",
       true,
       {{plat::WM_LBUTTONDOWN, 1, 5, 5, 1, true, 0},
        {plat::WM_MOUSEMOVE, 1, 200, 5, 1, true, 0},
        {plat::WM_LBUTTONUP, 0, 200, 5, 0, false, 1}}},
      {"hover without a hover picture",
       false,
       {{plat::WM_MOUSEMOVE, 0, 5, 5, 1, true, 0}, {plat::WM_MOUSEMOVE, 0, 1, 5, 0, false, 0}}},
  };
  for (const ButtonSequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    owner_ = ButtonOwner{};
    CNSButton button;
    Make(button, sequence.withHover);
    for (const ButtonStep& step : sequence.steps) {
      // SendMessage returns after the button has handled the message, so its state can be read at
      // once.
      plat::SendMessage(button.m_hWnd, step.message, step.keys, ButtonAt(step.x, step.y));
      EXPECT_EQ(button.m_nState, step.state) << step.message << " at " << step.x;
      EXPECT_EQ(button.m_bCaptured, step.captured) << step.message << " at " << step.x;
      // The button's own flag and the system's capture must agree at each step.
      EXPECT_EQ(plat::GetCapture() == button.m_hWnd, step.captured);
      EXPECT_EQ(owner_.clicks, step.clicks);
    }
    if (owner_.clicks > 0) EXPECT_EQ(owner_.last, &button);
  }
}

TEST_F(NSButtonTest, LeavingWaitsAndUnboundClicksAnswerOne) {
  CNSButton button;
  Make(button, true);
  // The button has to be hovered first; only then does the next move count as leaving.
  plat::SendMessage(button.m_hWnd, plat::WM_MOUSEMOVE, 0, ButtonAt(5, 5));
  // Started after the hover, so the 100 virtual milliseconds belong to the leaving alone.
  nuvtest::VirtualStopwatch watch;
  plat::SendMessage(button.m_hWnd, plat::WM_MOUSEMOVE, 0, ButtonAt(-3, 5));
  EXPECT_VIRTUAL_ELAPSED(watch, 100);

  CNSButton unbound;
  unbound.m_pImages = {normal_.get(), normal_.get(), normal_.get(), nullptr};
  ASSERT_TRUE(unbound.CreateAt("Button_NSClass", 0, 0, 40, 20, 1031, {}, 0));
  unbound.Enable(true);
  plat::SendMessage(unbound.m_hWnd, plat::WM_LBUTTONDOWN, 1, ButtonAt(5, 5));
  // With nothing bound the release answers 1, whereas the owner's function above returns 0.
  EXPECT_EQ(plat::SendMessage(unbound.m_hWnd, plat::WM_LBUTTONUP, 0, ButtonAt(5, 5)), 1);
  unbound.Enable(false);
  EXPECT_EQ(unbound.m_nState, CNSButton::kDisabled);
  EXPECT_FALSE(plat::IsWindowEnabled(unbound.m_hWnd));
}

}  // namespace
