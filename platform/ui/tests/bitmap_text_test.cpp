// Text on a platform bitmap: it lands where it is put, in its colour, on
// both colour formats, and is measured as the font measures it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/image/Bitmap.h"
#include "platform/ui/BitmapText.h"

#include "platform/image/Draw.h"
#include "testing/uidriver/UiDriver.h"

namespace uitest {
namespace {

using plat::Bitmap;
using plat::PixelFormat;

class BitmapTextTest : public ::testing::Test {
 protected:
  BitmapTextTest() { font.CreateFont(-20, 400, false, "DejaVu Sans"); }
  nuvtest::UiDriver ui;
  plat::ui::Font font;
};

// The box of pixels that are no longer black.
struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  std::uint32_t brightest = 0;
};

InkBox InkOf(const Bitmap& bitmap) {
  InkBox box;
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y)
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      const std::uint32_t argb = bitmap.PixelArgb(x, y);
      if ((argb & 0xFFFFFF) == 0) continue;
      box.left = std::min(box.left, int(x));
      box.top = std::min(box.top, int(y));
      box.right = std::max(box.right, int(x));
      box.bottom = std::max(box.bottom, int(y));
      if ((argb & 0xFF) >= (box.brightest & 0xFF)) box.brightest = argb;
    }
  return box;
}

TEST_F(BitmapTextTest, TextLandsAtItsPlaceInItsColourOnBothFormats) {
  ASSERT_TRUE(font.valid());
  for (PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Argb32}) {
    auto bitmap = Bitmap::Create(200, 60, format);
    if (format == PixelFormat::Argb32) plat::FillRect(*bitmap, {0, 0, 200, 60}, 0xFF000000);
    ASSERT_EQ(plat::ui::DrawBitmapText(*bitmap, "Hello", 30, 10, font, 0xFF0000FF), plat::ImageStatus::Ok);
    const InkBox box = InkOf(*bitmap);
    const plat::ui::Size size = plat::ui::MeasureBitmapText("Hello", font);
    EXPECT_GE(box.left, 30);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.right, 30 + size.cx);
    EXPECT_LE(box.bottom, 10 + size.cy);
    EXPECT_GT(box.right - box.left, size.cx / 2);
    // Pure blue ink: the strokes' cores are the colour itself.
    EXPECT_EQ(box.brightest & 0xFFFFFF, 0x0000FFu);
  }
}

TEST_F(BitmapTextTest, MeasuringFollowsTheTextAndBadCallsAreRefused) {
  EXPECT_EQ(plat::ui::MeasureBitmapText("", font).cx, 0);
  EXPECT_LT(plat::ui::MeasureBitmapText("ab", font).cx, plat::ui::MeasureBitmapText("abab", font).cx);
  EXPECT_GT(plat::ui::MeasureBitmapText("\xC3\xA9t\xC3\xA9", font).cx, 0);
  auto indexed = Bitmap::Create(10, 10, PixelFormat::Indexed8);
  EXPECT_EQ(plat::ui::DrawBitmapText(*indexed, "x", 0, 0, font, 0xFFFFFFFF), plat::ImageStatus::InvalidParameter);
  auto bitmap = Bitmap::Create(10, 10, PixelFormat::Rgb24);
  EXPECT_EQ(plat::ui::DrawBitmapText(*bitmap, "x", 0, 0, plat::ui::Font(), 0xFFFFFFFF), plat::ImageStatus::InvalidParameter);
  plat::BitmapData data;
  bitmap->LockBits(nullptr, plat::kImageLockRead, PixelFormat::Rgb24, data);
  EXPECT_EQ(plat::ui::DrawBitmapText(*bitmap, "x", 0, 0, font, 0xFFFFFFFF), plat::ImageStatus::WrongState);
  bitmap->UnlockBits(data);
  // Text partly outside the bitmap is clipped, not an error.
  EXPECT_EQ(plat::ui::DrawBitmapText(*bitmap, "wide text", -5, -5, font, 0xFFFFFFFF), plat::ImageStatus::Ok);
}

}  // namespace
}  // namespace uitest
