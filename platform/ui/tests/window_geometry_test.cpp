// The windowed layer tells code without windows the client size and style
// bits of its windows by handle (platform/messages/WindowGeometry.h).
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/Errors.h"
#include "platform/messages/WindowGeometry.h"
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

}  // namespace
