// The sliders against pixels: values placed and read back with a range
// that does not start at 0, a slider without a range yet, the steps, and
// every message a press, a drag and a release send to the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvshx/shell/window/NSCursor.h"
#include "platform/messages/Messages.h"

namespace {

using kvshx::CNSCursor;
using kvshx::CNSPlaybackCursor;

// Drives the sliders with mouse messages sent straight to their windows and compares pixels,
// values and messages. The fixture makes an owner window that records what it is sent in one
// static inbox, and gives the sliders bitmaps of known size, so the expected pixels can be worked
// out. A test places a slider, sets its range and value, empties the inbox, sends a press, moves
// or a release, and takes the inbox to compare contents and order. The struct below is one
// recorded message; its equality lets whole lists be compared.
struct SentToOwner {
  plat::MessageId message;
  plat::WParam wParam;
  plat::LParam lParam;
  friend bool operator==(const SentToOwner&, const SentToOwner&) = default;
};

// Static, since the owner's window procedure captures nothing and must reach it without the
// fixture. It outlives a test, so SetUp empties it.
std::vector<SentToOwner>& OwnerInbox() {
  static std::vector<SentToOwner> inbox;
  return inbox;
}

// Packs a position as mouse messages do, x in the low 16 bits and y in the high ones. The casts
// through 16 bits keep a negative x from spilling into y: (-20, 3) becomes 0x0003FFEC.
plat::LParam PointerAt(int x, int y) {
  return plat::LParam((std::uint32_t(std::uint16_t(std::int16_t(y))) << 16) | std::uint16_t(std::int16_t(x)));
}

class NSCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OwnerInbox().clear();
    plat::WindowClass owner;
    owner.name = "SliderOwnerProbe";
    owner.proc = [](plat::WindowHandle, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
      // Keeps ordinary window messages, such as those of the owner's own creation, out of the
      // expected lists.
      if (message >= 0x4400) OwnerInbox().push_back({message, wParam, lParam});
      return plat::LResult(0);
    };
    ASSERT_TRUE(plat::RegisterClass(owner));
    ASSERT_EQ(kvshx::RegisterNSClass("Cursor_NSClass", 32512, 5, 0), 1);
    owner_ = plat::CreateWindow("SliderOwnerProbe");
    bar_ = plat::Bitmap::Create(100, 6, plat::PixelFormat::Argb32);
    thumb_ = plat::Bitmap::Create(10, 12, plat::PixelFormat::Argb32);
    marker_ = plat::Bitmap::Create(8, 5, plat::PixelFormat::Argb32);
  }
  void TearDown() override {
    plat::DestroyWindow(owner_);
    kvshx::UnregisterNSClass("Cursor_NSClass");
    plat::UnregisterClass("SliderOwnerProbe");
  }
  // The slider only borrows the bitmaps, which the fixture owns. A failed ASSERT here leaves this
  // function alone, and the test goes on.
  template <class Slider>
  void Place(Slider& slider) {
    slider.m_pBarImage = bar_.get();
    slider.m_pThumbImage = thumb_.get();
    ASSERT_TRUE(slider.CreateAt("Cursor_NSClass", 0, 0, 110, 20, 1200, owner_, plat::WS_CHILD));
  }
  // Also empties the inbox, so a comparison covers only what was sent since the last take.
  std::vector<SentToOwner> TakeInbox() { return std::exchange(OwnerInbox(), {}); }

  plat::WindowHandle owner_;
  std::unique_ptr<plat::Bitmap> bar_, thumb_, marker_;
};

TEST_F(NSCursorTest, ValuesAgainstPixels) {
  // Bar 100, thumb 10: the thumb runs over 95 pixels.
  struct PixelCase {
    std::uint32_t min, max, value;
    std::int32_t thumbX;
  };
  // The scale is 95 pixels over the range. In 10..20 that is 9.5 pixels a value, so 15 lands at 5
  // * 9.5 = 47.5, cut to 47. For 30 and 3, outside the range, the thumb stops at 95 or 0 while
  // GetValue still returns the value as set.
  const PixelCase cases[] = {
      {10, 20, 10, 0},   {10, 20, 20, 95}, {10, 20, 15, 47}, {10, 20, 30, 95},
      {10, 20, 3, 0},    {0, 95, 40, 40},  {0, 190, 100, 50}, {1000, 1001, 1001, 95},
  };
  for (const PixelCase& c : cases) {
    CNSCursor slider;
    Place(slider);
    slider.m_nMin = c.min;
    slider.m_nMax = c.max;
    slider.SetPosition(c.value);
    EXPECT_EQ(slider.m_nThumbX, c.thumbX) << c.min << ".." << c.max << " value " << c.value;
    EXPECT_EQ(slider.GetValue(), c.value);
    // A release where the thumb stands reads the same value back (within a pixel's worth).
    TakeInbox();
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(slider.m_nThumbX, 3));
    // A release computes the value from the pixel, so a value set outside the range comes back as
    // the nearer end.
    const std::uint32_t clamped = std::clamp(c.value, c.min, c.max);
    EXPECT_LE(slider.GetValue(), clamped);
    // Cutting to whole pixels and then to whole values loses a little: the thumb at 47 gives 47 /
    // 9.5 = 4.9, cut to 4, so 15 comes back as 14. Adding 10 / 95 + 1 = 1 just reaches 15 again.
    EXPECT_GE(slider.GetValue() + (c.max - c.min) / 95 + 1, clamped);
  }
}

TEST_F(NSCursorTest, NoRangeYetReadsTheMinimum) {
  CNSCursor slider;
  Place(slider);
  slider.m_nMin = 7;
  slider.m_nMax = 7;
  slider.SetPosition(7);
  // An empty range leaves the scale at 0 instead of 95 / 0. Reading a pixel back must then give
  // the minimum and not divide by that 0.
  EXPECT_EQ(slider.m_fScale, 0.0f);
  EXPECT_TRUE(TakeInbox().empty());
  plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(60, 3));
  EXPECT_EQ(slider.GetValue(), 7u);
  plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(60, 3));
  EXPECT_EQ(slider.GetValue(), 7u);
  EXPECT_EQ(slider.m_nThumbX, 0);
}

TEST_F(NSCursorTest, PressDragReleaseMessages) {
  CNSCursor slider;
  Place(slider);
  slider.m_nMin = 10;
  slider.m_nMax = 20;
  slider.SetPosition(10);
  TakeInbox();
  plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(19, 3));
  EXPECT_EQ(plat::GetCapture(), slider.m_hWnd);
  plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(300, 3));
  // This move is passed over: at 40 it would have given the value 14, which is not in the list
  // below.
  plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1 | 4 /* with shift */, PointerAt(40, 3));
  plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(-20, 3));
  EXPECT_EQ(slider.m_nThumbX, 0);  // the thumb moves only when let go
  EXPECT_EQ(plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(57, 3)), 1);
  EXPECT_FALSE(plat::GetCapture());
  EXPECT_EQ(slider.GetValue(), 16u);
  EXPECT_EQ(slider.m_nThumbX, 57);
  // The press sends only the change message. The moves without shift and the release send the
  // value first, then the change; 57 / 9.5 = 6 makes the last value 16.
  EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{{kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                                   {kvshx::WM_NS_VALUE, 20, 0},
                                                   {kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                                   {kvshx::WM_NS_VALUE, 10, 0},
                                                   {kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                                   {kvshx::WM_NS_VALUE, 16, 0},
                                                   {kvshx::WM_NS_CURSOR_CHANGED, 0, 0}}));
}

TEST_F(NSCursorTest, Steps) {
  struct StepCase {
    std::uint32_t min, max, start;
    bool up;
    std::uint32_t result;
  };
  // A step is a hundredth of the range, not of the value: 10 in 0..1000, 1 in 100..200. Steps stop
  // at the ends; from 5 down the result is 0, where an unsigned 5 - 10 would wrap to a huge
  // number.
  const StepCase cases[] = {{0, 1000, 500, true, 510}, {0, 1000, 995, true, 1000}, {0, 1000, 500, false, 490},
                            {0, 1000, 5, false, 0},    {100, 200, 100, false, 100}, {100, 200, 101, false, 100},
                            {100, 200, 150, false, 149}};
  for (const StepCase& c : cases) {
    CNSCursor slider;
    Place(slider);
    slider.m_nMin = c.min;
    slider.m_nMax = c.max;
    slider.m_nValue = c.start;
    TakeInbox();
    c.up ? slider.StepUp() : slider.StepDown();
    EXPECT_EQ(slider.GetValue(), c.result) << c.start << (c.up ? " up" : " down");
    // The owner is told even when the value stays, as in the step down from the minimum 100.
    EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{{kvshx::WM_NS_VALUE, c.result, 0}}));
  }
}

TEST_F(NSCursorTest, PlaybackPositionAndMarkers) {
  CNSPlaybackCursor bar;
  Place(bar);
  bar.m_pMarkerImage = marker_.get();
  bar.SetRange(100, 300);
  bar.EnableSelection(true);
  bar.SetMode(1);
  EXPECT_EQ(bar.m_nMarkerHalf, 4);
  EXPECT_EQ(bar.m_nSelStartX, 2);
  EXPECT_EQ(bar.m_nSelEndX, 96);
  EXPECT_EQ(bar.m_nSelStartY, 15);
  // 95 pixels over 200 values make 0.475 pixels a value: 100 * 0.475 = 47.5, cut to 47.
  bar.SetPosition(200);
  EXPECT_EQ(bar.GetPosition(), 200u);
  EXPECT_EQ(bar.m_nThumbX, 47);
  TakeInbox();

  // A press above half the thumb's height: only the change is told.
  plat::SendMessage(bar.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(50, 2));
  EXPECT_EQ(bar.GetPosition(), 200u);
  EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{{kvshx::WM_NS_CURSOR_CHANGED, 0, 0}}));
  // The position sent on release has 1 in lParam; the one sent during the drag further down has 0.
  plat::SendMessage(bar.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(95, 2));
  EXPECT_EQ(bar.GetPosition(), 300u);
  EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{{kvshx::WM_NS_POSITION, 300, 1}, {kvshx::WM_NS_CURSOR_CHANGED, 0, 0}}));

  // The start marker dragged onto the end marker stops short of it.
  plat::SendMessage(bar.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(4, 16));
  EXPECT_TRUE(bar.m_bDragStart);
  plat::SendMessage(bar.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(94, 16));
  // Taken 2 pixels in, the marker would follow the pointer to 92, but its x must stay half a
  // marker (4) and a whole one (8) short of the end marker's 96.
  EXPECT_EQ(bar.m_nSelStartX, 96 - 4 - 8);
  plat::SendMessage(bar.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(94, 16));
  EXPECT_FALSE(bar.m_bDragStart);
  // 84 / 0.475 = 176.8, cut to 176, so the value is 276.
  const std::uint32_t startValue = 100 + std::uint32_t(84 / (95.0f / 200.0f));
  EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{{kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                                   {kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                                   {kvshx::WM_NS_SELSTART_DRAG, startValue, 0},
                                                   {kvshx::WM_NS_SELSTART, startValue, 0},
                                                   {kvshx::WM_NS_CURSOR_CHANGED, 0, 0}}));
  EXPECT_EQ(bar.GetSelectionStart(), startValue);

  // The end marker cannot pass the start marker either.
  plat::SendMessage(bar.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(96 + 4 + 1, 16));
  EXPECT_TRUE(bar.m_bDragEnd);
  plat::SendMessage(bar.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(10, 16));
  // This is 96, where it already stood: the start marker's drag used up the gap, so the end marker
  // cannot move left at all.
  EXPECT_EQ(bar.m_nSelEndX, 84 + 4 + 8);
  TakeInbox();

  // With the markers hidden (mode 0) a press moves the position only when dragged.
  bar.SetMode(0);
  // The end marker was not let go above. The position message below shows that its drag does not
  // outlast the mode change and this press; 19 / 0.475 = 40 gives 140.
  plat::SendMessage(bar.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(4, 16));
  EXPECT_FALSE(bar.m_bDragStart);
  plat::SendMessage(bar.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(19, 16));
  EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{{kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                                   {kvshx::WM_NS_POSITION, 140, 0},
                                                   {kvshx::WM_NS_CURSOR_CHANGED, 0, 0}}));
}

// The player's pictures: a 264-pixel bar, an 8-pixel thumb, a 9-pixel marker.
// Taking a marker anywhere on it and letting go without moving keeps the
// value it stood for; a drag moves it by as many pixels as the pointer.
TEST_F(NSCursorTest, MarkersKeepWhereTheyWereTaken) {
  const auto bar = plat::Bitmap::Create(264, 14, plat::PixelFormat::Argb32);
  const auto thumb = plat::Bitmap::Create(8, 14, plat::PixelFormat::Argb32);
  const auto marker = plat::Bitmap::Create(9, 14, plat::PixelFormat::Argb32);
  struct MarkerCase {
    std::uint32_t high, start, end;  // the range 0..high and the markers set
  };
  // The thumb runs over 264 - 8 / 2 = 260 pixels, so in 0..3120 one pixel stands for 12 values.
  // 2999 lies between 249 * 12 = 2988 and 250 * 12 = 3000 and cannot be got back from a pixel, so
  // an unmoved marker must keep its value instead of computing it again.
  const MarkerCase cases[] = {{1000, 0, 1000}, {1000, 123, 877}, {3120, 0, 3120}, {3120, 1000, 2999}};
  for (const MarkerCase& c : cases) {
    CNSPlaybackCursor slider;
    slider.m_pBarImage = bar.get();
    slider.m_pThumbImage = thumb.get();
    slider.m_pMarkerImage = marker.get();
    ASSERT_TRUE(slider.CreateAt("Cursor_NSClass", 0, 0, 272, 28, 1201, owner_, plat::WS_CHILD));
    slider.SetRange(0, c.high);
    slider.EnableSelection(true);
    slider.SetMode(1);
    slider.SetPosition(0);
    slider.SetSelectionStart(c.start);
    slider.SetSelectionEnd(c.end);
    const std::int32_t y = slider.m_nSelStartY + 2;
    // Taken `grab` pixels into a marker's picture, moved nowhere, let go.
    const auto takeInPlace = [&](bool start, int grab) {
      const std::int32_t before = start ? slider.m_nSelStartX : slider.m_nSelEndX;
      const std::int32_t x = (start ? before : before + slider.m_nMarkerHalf) + grab;
      TakeInbox();
      plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(x, y));
      ASSERT_TRUE(start ? slider.m_bDragStart : slider.m_bDragEnd);
      plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(x, y));
      plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(x, y));
      EXPECT_EQ(start ? slider.m_nSelStartX : slider.m_nSelEndX, before);
      const std::uint32_t value = start ? c.start : c.end;
      EXPECT_EQ(TakeInbox(), (std::vector<SentToOwner>{
                                 {kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                 {kvshx::WM_NS_CURSOR_CHANGED, 0, 0},
                                 {start ? kvshx::WM_NS_SELSTART_DRAG : kvshx::WM_NS_SELEND_DRAG, value, 0},
                                 {start ? kvshx::WM_NS_SELSTART : kvshx::WM_NS_SELEND, value, 0},
                                 {kvshx::WM_NS_CURSOR_CHANGED, 0, 0}}));
    };
    // The marker's pixels are 0 to 8, so the grab at 9 requires that its right edge still counts
    // as a hit.
    for (int grab = 0; grab <= 9; grab += 3) {
      SCOPED_TRACE(std::to_string(c.high) + " grabbed " + std::to_string(grab));
      takeInPlace(true, grab);
      takeInPlace(false, grab);
    }
    // Dragged 20 pixels in from where it was taken, the marker is 20 pixels in.
    const std::int32_t startX = slider.m_nSelStartX;
    // Taken 5 pixels in, the marker must keep that distance to the pointer; jumping to the pointer
    // would move it 25 pixels instead of 20.
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(startX + 5, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(startX + 25, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(startX + 25, y));
    EXPECT_EQ(slider.m_nSelStartX, startX + 20);
    const std::int32_t endX = slider.m_nSelEndX;
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(endX + slider.m_nMarkerHalf + 7, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(endX + slider.m_nMarkerHalf - 13, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(endX + slider.m_nMarkerHalf - 13, y));
    EXPECT_EQ(slider.m_nSelEndX, endX - 20);
    // And dragged back to the ends, they stand for the range's ends.
    TakeInbox();
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(slider.m_nSelStartX + 1, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(-40, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(-40, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONDOWN, 1, PointerAt(slider.m_nSelEndX + slider.m_nMarkerHalf + 1, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_MOUSEMOVE, 1, PointerAt(400, y));
    plat::SendMessage(slider.m_hWnd, plat::WM_LBUTTONUP, 0, PointerAt(400, y));
    // Collects only the final messages, not those sent during the drags. The start marker is let
    // go first, so 0 comes before the range's end.
    std::vector<plat::WParam> ends;
    for (const SentToOwner& sent : TakeInbox()) {
      if (sent.message == kvshx::WM_NS_SELSTART || sent.message == kvshx::WM_NS_SELEND) ends.push_back(sent.wParam);
    }
    EXPECT_EQ(ends, (std::vector<plat::WParam>{0, c.high}));
    EXPECT_EQ(slider.GetSelectionStart(), 0u);
  }
}

}  // namespace
