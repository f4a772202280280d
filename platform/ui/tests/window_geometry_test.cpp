// The windowed layer tells code without windows the client size and style
// bits of its windows by handle (platform/messages/WindowGeometry.h); a
// window's frame is fitted into a work area whole.
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/Errors.h"
#include "platform/messages/WindowGeometry.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/Window.h"
#include "testing/uidriver/UiDriver.h"

namespace {

class WindowGeometryTest : public ::testing::Test {
 protected:
  nuvtest::UiDriver ui;
  std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
};

TEST_F(WindowGeometryTest, HandlesOfUiWindowsTellTheirClientSizeAndKeepTheirStyle) {
  widget->resize(400, 300);
  auto window = std::make_unique<plat::ui::Window>(widget.get());
  const plat::WindowHandle hwnd = window->GetSafeHwnd();
  ASSERT_TRUE(hwnd);
  plat::ClientRect rect;
  ASSERT_TRUE(plat::GetClientRect(hwnd, rect));
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_EQ(rect.bottom - rect.top, 300);
  widget->resize(176, 144);
  ASSERT_TRUE(plat::GetClientRect(hwnd, rect));
  EXPECT_EQ(rect.right, 176);
  EXPECT_EQ(rect.bottom, 144);

  std::uint32_t style = 1;
  ASSERT_TRUE(plat::GetWindowStyle(hwnd, style));
  EXPECT_EQ(style, 0u);
  ASSERT_TRUE(plat::SetWindowStyle(hwnd, style | 0x02000000u));
  ASSERT_TRUE(plat::GetWindowStyle(hwnd, style));
  EXPECT_EQ(style, 0x02000000u);

  window.reset();
  EXPECT_FALSE(plat::GetClientRect(hwnd, rect));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidWindowHandle);
  EXPECT_FALSE(plat::GetWindowStyle(hwnd, style));
}

TEST_F(WindowGeometryTest, HandlesOfOtherWindowsAreNotKnown) {
  plat::ClientRect rect;
  EXPECT_FALSE(plat::GetClientRect(plat::WindowHandle(0x5151), rect));
  EXPECT_FALSE(plat::GetClientRect({}, rect));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidWindowHandle);
}

// A frame (title bar and borders counted) goes inside the work area whole;
// one larger than the area keeps its top-left corner inside.
TEST(WorkAreaFitTest, AFrameIsMovedInsideTheWorkAreaWhole) {
  const QRect area(0, 0, 1280, 984);  // a 1024-line screen less a 40-line panel
  struct FitCase {
    const char* name;
    QRect frame;
    QPoint fitted;
  } const cases[] = {
      {"inside", QRect(974, 843, 302, 121), QPoint(974, 843)},
      {"over the panel", QRect(976, 882, 302, 121), QPoint(976, 863)},
      {"past the right edge", QRect(1100, 100, 302, 121), QPoint(978, 100)},
      {"above and left", QRect(-20, -5, 302, 121), QPoint(0, 0)},
      {"larger than the area", QRect(10, 10, 1400, 1100), QPoint(0, 0)},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(plat::ui::WorkAreaPlacement::Fit(c.frame, area), c.fitted) << c.name;
  }
  EXPECT_EQ(plat::ui::WorkAreaPlacement::Fit(QRect(5, 5, 10, 10), QRect()), QPoint(5, 5)) << "no work area known";
}

}  // namespace
