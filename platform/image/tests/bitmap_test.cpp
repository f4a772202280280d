// Bitmaps, locks, palettes, quarter turns and drawing, with PIL as the
// independent judge of scaled drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/image/Bitmap.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"

namespace {

using plat::Bitmap;
using plat::BitmapData;
using plat::ImageStatus;
using plat::PixelFormat;

// One row of the parameter table below: a single pixel goes in through SetPixelArgb on a bitmap of
// one format and is looked at through a lock in another, or the same, format. The name becomes the
// last part of the test's name.
struct LockCase {
  const char* name;
  PixelFormat bitmapFormat;
  PixelFormat lockFormat;
  std::uint32_t written;   // ARGB put into the bitmap
  // For an Indexed8 lock this holds the bare palette index instead of a colour, because
  // LockedPixel returns the stored byte as it is.
  std::uint32_t expected;  // ARGB the lock shows
};

class BitmapLockTest : public ::testing::TestWithParam<LockCase> {};

// Reads one pixel straight from the locked memory, so the tests check the bytes a caller would see
// and not what PixelArgb makes of them. Colour bytes lie in the order blue, green, red, alpha. A
// 24-bit pixel gets alpha 0xFF added so that it can be compared with an ARGB value.
std::uint32_t LockedPixel(const BitmapData& data, std::uint32_t x, std::uint32_t y) {
  // The cast makes the row offset a signed, pointer-wide product; without it the unsigned y would
  // turn the whole product unsigned.
  const std::uint8_t* p = data.scan0 + std::ptrdiff_t(y) * data.stride + x * plat::BytesPerPixel(data.format);
  switch (data.format) {
    case PixelFormat::Rgb24:
      return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
    case PixelFormat::Argb32:
      // A byte promotes to a signed int, and an alpha of 0x80 or more shifted by 24 does not fit
      // in one, hence the cast before the shift.
      return (std::uint32_t(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    case PixelFormat::Indexed8:
      return p[0];
  }
  // Reached only if the format holds a value outside the three cases above, each of which returns.
  return 0;
}

TEST_P(BitmapLockTest, AReadLockShowsThePixelsInItsOwnFormat) {
  const LockCase& c = GetParam();
  auto bitmap = Bitmap::Create(5, 3, c.bitmapFormat);
  ASSERT_TRUE(bitmap);
  // The last pixel of the last row is used because a wrong stride, row order or pixel size would
  // move it and show up as a different value.
  bitmap->SetPixelArgb(4, 2, c.written);
  BitmapData data;
  ASSERT_EQ(bitmap->LockBits(nullptr, plat::kImageLockRead, c.lockFormat, data), ImageStatus::Ok);
  EXPECT_EQ(data.width, 5u);
  // Rows are padded to whole 32-bit words: five 24-bit pixels take 15 bytes, so the stride must be
  // at least 16.
  EXPECT_EQ(data.stride % 4, 0);
  EXPECT_GE(data.stride, int(5 * plat::BytesPerPixel(c.lockFormat)));
  EXPECT_EQ(LockedPixel(data, 4, 2), c.expected);
  EXPECT_EQ(bitmap->UnlockBits(data), ImageStatus::Ok);
}

// A converted copy holds, byte for byte, what a read lock in its format shows.
TEST_P(BitmapLockTest, AConvertedCopyHoldsWhatAReadLockShows) {
  const LockCase& c = GetParam();
  auto bitmap = Bitmap::Create(5, 3, c.bitmapFormat);
  ASSERT_TRUE(bitmap);
  // Two different values, so that a copy which swapped the axes or fell back to the default
  // resolution would fail.
  ASSERT_EQ(bitmap->SetResolution(300, 150), ImageStatus::Ok);
  bitmap->SetPixelArgb(4, 2, c.written);
  // A second pixel at the opposite corner gives the byte comparison something non-zero in the
  // first row as well as in the last.
  bitmap->SetPixelArgb(0, 0, 0xFFFFFFFF);
  auto copy = bitmap->ConvertedTo(c.lockFormat);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Format(), c.lockFormat);
  EXPECT_EQ(copy->HorizontalResolution(), 300.0f);
  EXPECT_EQ(copy->VerticalResolution(), 150.0f);
  BitmapData data;
  ASSERT_EQ(bitmap->LockBits(nullptr, plat::kImageLockRead, c.lockFormat, data), ImageStatus::Ok);
  // This must hold before the rows are compared. The comparison itself covers the five pixels of a
  // row and leaves its padding out.
  ASSERT_EQ(copy->Stride(), data.stride);
  for (std::uint32_t y = 0; y < 3; ++y)
    EXPECT_EQ(0, std::memcmp(copy->Row(y), data.scan0 + std::ptrdiff_t(y) * data.stride,
                             5 * std::size_t(plat::BytesPerPixel(c.lockFormat))))
        << "row " << y;
  EXPECT_EQ(bitmap->UnlockBits(data), ImageStatus::Ok);
}

// Each pair checks one conversion rule. For the indexed cases, 0xFF0233FD has red 2, green 51 and
// blue 253; the nearest cube levels are 0, 51 and 255, that is steps 0, 1 and 5, which gives index
// 51 and reads back as 0xFF0033FF. The lambda turns the name field into the test name, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapLockTest,
    ::testing::Values(LockCase{"RgbAsRgb", PixelFormat::Rgb24, PixelFormat::Rgb24, 0xFF102030, 0xFF102030},
                      LockCase{"RgbAsArgbIsOpaque", PixelFormat::Rgb24, PixelFormat::Argb32, 0x80102030, 0xFF102030},
                      LockCase{"ArgbAsRgbDropsAlpha", PixelFormat::Argb32, PixelFormat::Rgb24, 0x40102030, 0xFF102030},
                      LockCase{"ArgbKeepsAlpha", PixelFormat::Argb32, PixelFormat::Argb32, 0x40102030, 0x40102030},
                      // Through the halftone palette: (0, 51, 255) is entry 40 + 6 + 5.
                      LockCase{"IndexedTakesTheNearestEntry", PixelFormat::Indexed8, PixelFormat::Indexed8, 0xFF0233FD, 51},
                      LockCase{"IndexedAsRgbShowsThePalette", PixelFormat::Indexed8, PixelFormat::Rgb24, 0xFF0233FD, 0xFF0033FF}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller writes 24-bit colour into an indexed bitmap. The palette index can only be settled
// once the caller has finished, so the result is read after UnlockBits has returned Ok.
TEST(BitmapLocks, AWriteLockInAnotherFormatIsConvertedBackAtUnlock) {
  auto bitmap = Bitmap::Create(2, 2, PixelFormat::Indexed8);
  ASSERT_TRUE(bitmap);
  BitmapData data;
  // Left 1, top 1, one pixel wide and high. The lock's scan0 points at the rectangle's own first
  // pixel, so bytes 0 to 2 below belong to pixel (1, 1) and not to (0, 0).
  const plat::ImageRect rect{1, 1, 1, 1};
  ASSERT_EQ(bitmap->LockBits(&rect, plat::kImageLockWrite, PixelFormat::Rgb24, data), ImageStatus::Ok);
  data.scan0[0] = 0xFF;  // blue
  data.scan0[1] = 0x00;
  data.scan0[2] = 0x00;
  ASSERT_EQ(bitmap->UnlockBits(data), ImageStatus::Ok);
  EXPECT_EQ(bitmap->PixelArgb(1, 1), 0xFF0000FFu);
  // The pixel outside the locked rectangle keeps index 0 from creation, which the default palette
  // shows as opaque black.
  EXPECT_EQ(bitmap->PixelArgb(0, 0), 0xFF000000u);
}

// A bitmap takes one lock at a time, even when both are for reading, and a refused call is also
// remembered in LastStatus. The order matters: the bad rectangles and flags are tried after the
// first lock is released, so that WrongState cannot hide the InvalidParameter they are meant to
// give.
TEST(BitmapLocks, RefusedLocksLeaveTheirStatus) {
  auto bitmap = Bitmap::Create(4, 4, PixelFormat::Rgb24);
  ASSERT_TRUE(bitmap);
  BitmapData first, second;
  ASSERT_EQ(bitmap->LockBits(nullptr, plat::kImageLockRead, PixelFormat::Rgb24, first), ImageStatus::Ok);
  EXPECT_EQ(bitmap->LockBits(nullptr, plat::kImageLockRead, PixelFormat::Rgb24, second), ImageStatus::WrongState);
  EXPECT_EQ(bitmap->LastStatus(), ImageStatus::WrongState);
  EXPECT_EQ(bitmap->UnlockBits(first), ImageStatus::Ok);
  EXPECT_EQ(bitmap->UnlockBits(first), ImageStatus::WrongState);
  // On a 4 × 4 bitmap these are a rectangle running past the right edge (3 + 2 = 5), one of zero
  // width, and one starting left of the bitmap.
  for (const plat::ImageRect& r : {plat::ImageRect{3, 0, 2, 1}, plat::ImageRect{0, 0, 0, 1}, plat::ImageRect{-1, 0, 1, 1}}) {
    EXPECT_EQ(bitmap->LockBits(&r, plat::kImageLockRead, PixelFormat::Rgb24, second), ImageStatus::InvalidParameter);
  }
  // Flags of zero ask for neither reading nor writing.
  EXPECT_EQ(bitmap->LockBits(nullptr, 0, PixelFormat::Rgb24, second), ImageStatus::InvalidParameter);
}

TEST(BitmapCreate, EmptyAndOversizedBitmapsAreRefused) {
  EXPECT_FALSE(Bitmap::Create(0, 5, PixelFormat::Rgb24));
  EXPECT_FALSE(Bitmap::Create(5, 0, PixelFormat::Argb32));
  // The byte count of this size, about 2 to the power 66, does not even fit in 64 bits, so a size
  // check that let the product wrap could accept it.
  EXPECT_FALSE(Bitmap::Create(0xFFFFFFFF, 0xFFFFFFFF, PixelFormat::Argb32));
  const std::size_t old = plat::BitmapAllocationLimit();
  // With a limit of 1000 bytes, 100 × 100 pixels need 30,000 and are refused, while 10 × 10 need
  // ten rows of 32 bytes, 320 in all, and pass. The old limit is put back because it is not tied
  // to one bitmap and would otherwise affect later tests.
  plat::SetBitmapAllocationLimit(1000);
  EXPECT_FALSE(Bitmap::Create(100, 100, PixelFormat::Rgb24));
  EXPECT_TRUE(Bitmap::Create(10, 10, PixelFormat::Rgb24));
  plat::SetBitmapAllocationLimit(old);
  auto bitmap = Bitmap::Create(3, 3, PixelFormat::Rgb24);
  EXPECT_EQ(bitmap->HorizontalResolution(), 96.0f);
  EXPECT_EQ(bitmap->SetResolution(0, 72), ImageStatus::InvalidParameter);
  EXPECT_EQ(bitmap->SetPalette(plat::HalftonePalette()), ImageStatus::InvalidParameter);
}

// Pictures of many megabytes take the large-buffer path: a new bitmap is
// still all zero, one made for overwriting has zero row padding (encoders
// write whole rows), and a clone is the same bytes.
TEST(BitmapCreate, LargeBitmapsStartZeroAndCloneExactly) {
  constexpr std::uint32_t kWidth = 3001, kHeight = 1000;  // 9 MB, rows padded by one byte
  auto zero = Bitmap::Create(kWidth, kHeight, PixelFormat::Rgb24);
  ASSERT_TRUE(zero);
  ASSERT_EQ(zero->Stride(), 9004);
  // The result is gathered in one flag and checked once, which avoids nine million separate
  // assertions.
  bool allZero = true;
  for (std::uint32_t y = 0; y < kHeight && allZero; ++y)
    for (int i = 0; i < zero->Stride(); ++i) allZero = allZero && zero->Row(y)[i] == 0;
  EXPECT_TRUE(allZero);
  auto filled = Bitmap::CreateForOverwrite(kWidth, kHeight, PixelFormat::Rgb24);
  ASSERT_TRUE(filled);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    // A row holds 3001 × 3 = 9003 pixel bytes in a stride of 9004, so index 9003 is the one
    // padding byte. It is checked before the loop fills the pixels, which leaves the padding
    // alone.
    EXPECT_EQ(filled->Row(y)[kWidth * 3], 0) << "padding of row " << y;
    // The value depends on both column and row, so a clone that shifted or repeated neighbouring
    // rows would not match.
    for (std::uint32_t i = 0; i < kWidth * 3; ++i) filled->Row(y)[i] = std::uint8_t(i * 7 + y);
  }
  auto clone = filled->Clone();
  ASSERT_TRUE(clone);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    ASSERT_EQ(0, std::memcmp(clone->Row(y), filled->Row(y), std::size_t(filled->Stride()))) << "row " << y;
  auto argb = filled->ConvertedTo(PixelFormat::Argb32);
  ASSERT_TRUE(argb);
  EXPECT_EQ(argb->PixelArgb(kWidth - 1, kHeight - 1), filled->PixelArgb(kWidth - 1, kHeight - 1));
  const std::size_t old = plat::BitmapAllocationLimit();
  // The limit is checked when new memory is asked for: the overwrite path and the conversion both
  // fail under it, although the large bitmap already exists and stays valid.
  plat::SetBitmapAllocationLimit(1000);
  EXPECT_FALSE(Bitmap::CreateForOverwrite(100, 100, PixelFormat::Rgb24));
  EXPECT_FALSE(filled->ConvertedTo(PixelFormat::Argb32));
  plat::SetBitmapAllocationLimit(old);
}

TEST(BitmapPalette, ANewIndexedBitmapHoldsTheColourCubeFrom40) {
  auto bitmap = Bitmap::Create(1, 1, PixelFormat::Indexed8);
  const auto& entries = bitmap->Palette().entries;
  ASSERT_EQ(entries.size(), 256u);
  // Six levels per channel, 51 apart, reach from 0 to 255. The index runs from 40 for black to 40
  // + 180 + 30 + 5 = 255 for white, so the cube fills the palette exactly to its end.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        ASSERT_EQ(entries[40 + 36 * r + 6 * g + b], 0xFF000000u | (r * 51u << 16) | (g * 51u << 8) | (b * 51u));
  EXPECT_EQ(entries[0], 0xFF000000u);
  EXPECT_EQ(entries[15], 0xFFFFFFFFu);
}

// Follows the top-left pixel of a 3 × 2 bitmap. Rotate90 is clockwise: the picture becomes 2 × 3
// and the pixel lands top right at (1, 0); Rotate270 takes it to the bottom left at (0, 2). FlipX
// mirrors left to right and FlipY top to bottom.
TEST(BitmapRotate, QuarterTurnsMoveCornersAndSwapTheResolution) {
  struct RotateCase {
    plat::RotateFlip how;
    std::uint32_t width, height;
    std::uint32_t x, y;  // where the top-left pixel goes
  };
  for (const RotateCase& c : {RotateCase{plat::RotateFlip::Rotate90, 2, 3, 1, 0}, RotateCase{plat::RotateFlip::Rotate270, 2, 3, 0, 2},
                              RotateCase{plat::RotateFlip::Rotate180, 3, 2, 2, 1}, RotateCase{plat::RotateFlip::FlipX, 3, 2, 2, 0},
                              RotateCase{plat::RotateFlip::FlipY, 3, 2, 0, 1}}) {
    auto bitmap = Bitmap::Create(3, 2, PixelFormat::Argb32);
    bitmap->SetResolution(72, 300);
    bitmap->SetPixelArgb(0, 0, 0xFFABCDEF);
    ASSERT_EQ(bitmap->Rotate(c.how), ImageStatus::Ok);
    EXPECT_EQ(bitmap->Width(), c.width);
    EXPECT_EQ(bitmap->Height(), c.height);
    EXPECT_EQ(bitmap->PixelArgb(c.x, c.y), 0xFFABCDEFu) << int(c.how);
    // Only quarter turns exchange the axes, so the horizontal resolution becomes 300 for those and
    // remains 72 for the half turn and the flips.
    const bool turned = c.how == plat::RotateFlip::Rotate90 || c.how == plat::RotateFlip::Rotate270;
    EXPECT_EQ(bitmap->HorizontalResolution(), turned ? 300.0f : 72.0f);
  }
}

TEST(BitmapDraw, ASameSizeDrawCopiesEveryPixel) {
  auto source = Bitmap::Create(7, 5, PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < 5; ++y)
    for (std::uint32_t x = 0; x < 7; ++x) source->SetPixelArgb(x, y, 0xFF000000u | (x * 30 << 16) | (y * 50 << 8) | 7);
  // At a scale of one the sample points fall on the pixel centres, so even the smoothing filters
  // must give back the exact colours. The source is opaque because the 24-bit target reads back
  // with alpha 0xFF.
  for (plat::InterpolationMode mode : {plat::InterpolationMode::NearestNeighbor, plat::InterpolationMode::Bilinear,
                                       plat::InterpolationMode::HighQualityBilinear, plat::InterpolationMode::HighQualityBicubic}) {
    auto target = Bitmap::Create(7, 5, PixelFormat::Rgb24);
    ASSERT_EQ(plat::DrawImage(*target, {0, 0, 7, 5}, *source, {0, 0, 7, 5}, {mode, plat::WrapMode::Clamp, {}, 1.0f}), ImageStatus::Ok);
    for (std::uint32_t y = 0; y < 5; ++y)
      for (std::uint32_t x = 0; x < 7; ++x) ASSERT_EQ(target->PixelArgb(x, y), source->PixelArgb(x, y)) << x << "," << y;
  }
}

// A whole-pixel draw at an offset, clipped by the target's right edge, over
// a target that already holds a colour: opaque pixels land as they are,
// the one translucent pixel is composed over what was there, and nothing
// outside the destination changes.
TEST(BitmapDraw, AnOffsetCopyComposesOnlyItsTranslucentPixels) {
  struct Case {
    PixelFormat source, target;
  };
  constexpr std::uint32_t kUnder = 0xFF204060u, kHalfRed = 0x80FF0000u;
  // All four pairings of the two colour formats are run, since the pixel layout on either side
  // changes how a row can be copied.
  for (const Case c : {Case{PixelFormat::Rgb24, PixelFormat::Rgb24}, Case{PixelFormat::Rgb24, PixelFormat::Argb32},
                       Case{PixelFormat::Argb32, PixelFormat::Rgb24}, Case{PixelFormat::Argb32, PixelFormat::Argb32}}) {
    auto source = Bitmap::Create(6, 3, c.source);
    for (std::uint32_t y = 0; y < 3; ++y)
      for (std::uint32_t x = 0; x < 6; ++x) source->SetPixelArgb(x, y, 0xFF000000u | (x * 40 << 16) | (y * 90 << 8) | (x + y));
    const bool translucent = c.source == PixelFormat::Argb32;
    // An Rgb24 source cannot hold the alpha, so the translucent pixel is set for Argb32 alone.
    if (translucent) source->SetPixelArgb(2, 1, kHalfRed);
    auto target = Bitmap::Create(7, 5, c.target);
    for (std::uint32_t y = 0; y < 5; ++y)
      for (std::uint32_t x = 0; x < 7; ++x) target->SetPixelArgb(x, y, kUnder);
    // The destination covers columns 3 to 8 and rows 1 to 3 of a target 7 wide, so source columns
    // 4 and 5 are cut off. Source pixel (2, 1) lands at (5, 2).
    ASSERT_EQ(plat::DrawImage(*target, {3, 1, 6, 3}, *source, {0, 0, 6, 3}), ImageStatus::Ok);
    for (std::uint32_t y = 0; y < 5; ++y) {
      for (std::uint32_t x = 0; x < 7; ++x) {
        std::uint32_t expected = kUnder;
        if (x >= 3 && y >= 1 && y < 4) expected = source->PixelArgb(x - 3, y - 1) | 0xFF000000u;
        // Alpha 0x80 is 128/255, about 0.502. Red gives 255 × 0.502 + 32 × 0.498, about 144; green
        // 64 × 0.498, about 32; blue 96 × 0.498, about 48. The tolerance of one per channel below
        // allows for either rounding, while alpha must be exactly opaque.
        if (translucent && x == 5 && y == 2) expected = 0xFF8F2030u;  // half red over the colour under it
        EXPECT_NEAR(double(target->PixelArgb(x, y) & 0xFF), double(expected & 0xFF), 1) << x << "," << y;
        EXPECT_NEAR(double((target->PixelArgb(x, y) >> 8) & 0xFF), double((expected >> 8) & 0xFF), 1) << x << "," << y;
        EXPECT_NEAR(double((target->PixelArgb(x, y) >> 16) & 0xFF), double((expected >> 16) & 0xFF), 1) << x << "," << y;
        EXPECT_EQ(target->PixelArgb(x, y) >> 24, 0xFFu) << x << "," << y;
      }
    }
  }
}

TEST(BitmapDraw, TheColourMatrixAndGammaAdjustColours) {
  auto source = Bitmap::Create(1, 1, PixelFormat::Rgb24);
  source->SetPixelArgb(0, 0, 0xFF408000);
  // Rows of the matrix are inputs and columns are outputs, with row 4 as the constant added. Each
  // colour channel becomes 1 − value, so 0x40, 0x80 and 0x00 turn into 0xBF, 0x7F and 0xFF; alpha
  // keeps its identity entry.
  plat::ColorMatrix invert = plat::ColorMatrix::Identity();
  for (int k = 0; k < 3; ++k) {
    invert.m[k][k] = -1.0f;
    invert.m[4][k] = 1.0f;
  }
  auto target = Bitmap::Create(1, 1, PixelFormat::Rgb24);
  plat::DrawOptions options;
  options.matrix = invert;
  ASSERT_EQ(plat::DrawImage(*target, {0, 0, 1, 1}, *source, {0, 0, 1, 1}, options), ImageStatus::Ok);
  EXPECT_EQ(target->PixelArgb(0, 0), 0xFFBF7FFFu);
  // The matrix is removed first so that the second draw shows the gamma alone.
  options.matrix.reset();
  options.gamma = 2.0f;
  ASSERT_EQ(plat::DrawImage(*target, {0, 0, 1, 1}, *source, {0, 0, 1, 1}, options), ImageStatus::Ok);
  // 64/255 squared, 128/255 squared.
  EXPECT_EQ(target->PixelArgb(0, 0), 0xFF104000u);
}

TEST(BitmapDraw, BadCallsAreRefused) {
  auto source = Bitmap::Create(2, 2, PixelFormat::Rgb24);
  auto indexed = Bitmap::Create(2, 2, PixelFormat::Indexed8);
  auto target = Bitmap::Create(2, 2, PixelFormat::Rgb24);
  EXPECT_EQ(plat::DrawImage(*indexed, {0, 0, 2, 2}, *source, {0, 0, 2, 2}), ImageStatus::InvalidParameter);
  EXPECT_EQ(plat::DrawImage(*target, {0, 0, 0, 2}, *source, {0, 0, 2, 2}), ImageStatus::InvalidParameter);
  EXPECT_EQ(plat::DrawImage(*target, {0, 0, 2, 2}, *source, {0, 0, NAN, 2}), ImageStatus::InvalidParameter);
  // Source and target must be different bitmaps, even when the rectangles match exactly.
  EXPECT_EQ(plat::DrawImage(*target, {0, 0, 2, 2}, *target, {0, 0, 2, 2}), ImageStatus::InvalidParameter);
  // A destination wholly outside the target draws nothing and is no fault.
  EXPECT_EQ(plat::DrawImage(*target, {5, 5, 2, 2}, *source, {0, 0, 2, 2}), ImageStatus::Ok);
}

// A 2 × 2 checkerboard scaled 100 times: mirrored edges keep the corner
// colours, as PIL's own bilinear resize does; with transparent edges the
// border blends towards black.
TEST(BitmapDraw, MirroredEdgesScaleWithoutABlendedBorder) {
  auto board = Bitmap::Create(2, 2, PixelFormat::Rgb24);
  board->SetPixelArgb(0, 0, 0xFFFFFFFF);
  board->SetPixelArgb(1, 1, 0xFFFFFFFF);
  board->SetPixelArgb(1, 0, 0xFF000000);
  board->SetPixelArgb(0, 1, 0xFF000000);
  nuvtest::TempDir dir("image");
  // PNG is lossless, so PIL scales exactly the pixels that DrawImage is given below.
  ASSERT_EQ(plat::SaveToFile(*board, dir / "board.png", "image/png"), ImageStatus::Ok);
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB').resize((200, 200), Image.BILINEAR)\n"
      "for x, y in [(0,0),(199,0),(0,199),(199,199),(0,100),(100,0),(50,0),(0,50),(199,50),(150,199)]:\n"
      "    print(x, y, im.getpixel((x, y))[0])\n";
  const auto oracle = texttest::RunProcess({"/usr/bin/python3", "-c", script, (dir / "board.png").string()}, "");
  // A missing interpreter or a missing PIL makes this fail instead of skipping the comparison.
  ASSERT_EQ(oracle.exitCode, 0);

  auto scaled = Bitmap::Create(200, 200, PixelFormat::Rgb24);
  plat::DrawOptions mirrored{plat::InterpolationMode::HighQualityBilinear, plat::WrapMode::TileFlipXY, {}, 1.0f};
  ASSERT_EQ(plat::DrawImage(*scaled, {0, 0, 200, 200}, *board, {0, 0, 2, 2}, mirrored), ImageStatus::Ok);
  std::istringstream lines(oracle.output);
  int x, y, level, compared = 0;
  // Each output line is a point and its red level, which stands for the grey since the board is
  // black and white. A difference of 2 is allowed between the two resamplers' rounding.
  while (lines >> x >> y >> level) {
    const int ours = int(scaled->PixelArgb(x, y) >> 16 & 0xFF);
    EXPECT_NEAR(ours, level, 2) << x << "," << y;
    ++compared;
  }
  // The script prints ten points. Without this count, empty or unreadable output would end the
  // loop at once and the test would pass without comparing anything.
  EXPECT_EQ(compared, 10);
  EXPECT_EQ(scaled->PixelArgb(0, 0), 0xFFFFFFFFu);

  auto blended = Bitmap::Create(200, 200, PixelFormat::Rgb24);
  plat::DrawOptions clamped{plat::InterpolationMode::HighQualityBilinear, plat::WrapMode::Clamp, {}, 1.0f};
  ASSERT_EQ(plat::DrawImage(*blended, {0, 0, 200, 200}, *board, {0, 0, 2, 2}, clamped), ImageStatus::Ok);
  // The first target pixel's centre, 0.5, maps to 0.005 in the source, left of the first source
  // pixel's centre at 0.5. The filter therefore reaches past the edge, and with Clamp the white
  // corner comes out darker.
  EXPECT_LT(blended->PixelArgb(0, 0) >> 16 & 0xFF, 250u);
}

TEST(BitmapDraw, AFractionalDestinationDrawsThePixelsWhoseCentresItCovers) {
  auto red = Bitmap::Create(1, 1, PixelFormat::Argb32);
  red->SetPixelArgb(0, 0, 0xFFFF0000);
  struct Span {
    float x, width;
    std::vector<bool> drawn;  // of a 4-pixel row
  };
  const Span spans[] = {
      {0.5f, 2.0f, {true, true, false, false}},   // centres 0.5 and 1.5 inside, 2.5 at the end
      {0.6f, 2.0f, {false, true, true, false}},
      {-1.0f, 1.4f, {false, false, false, false}},
      {2.2f, 10.0f, {false, false, true, true}},  // clipped at the right
  };
  for (const Span& span : spans) {
    // A fresh row per span starts fully transparent, so any pixel that is not pure red was left
    // undrawn.
    auto row = Bitmap::Create(4, 1, PixelFormat::Argb32);
    const plat::DrawOptions nearest{plat::InterpolationMode::NearestNeighbor, plat::WrapMode::Clamp, {}, 1.0f};
    ASSERT_EQ(plat::DrawImageAt(*row, {span.x, 0, span.width, 1}, *red, {0, 0, 1, 1}, nearest), ImageStatus::Ok);
    for (std::uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(row->PixelArgb(x, 0) == 0xFFFF0000u, span.drawn[x]) << span.x << " + " << span.width << " at " << x;
  }
  auto row = Bitmap::Create(4, 1, PixelFormat::Argb32);
  EXPECT_EQ(plat::DrawImageAt(*row, {0, 0, 0.0f, 1}, *red, {0, 0, 1, 1}), ImageStatus::InvalidParameter);
  EXPECT_EQ(plat::DrawImageAt(*row, {0, 0, 3e7f, 1}, *red, {0, 0, 1, 1}), ImageStatus::ValueOverflow);
}

// The scale is 16 in both directions, and the small target shows the window that starts at (300,
// 200) of the full picture. Exact equality requires sample positions to be worked out from the
// whole destination rectangle; taking them from the clipped part would shift the picture.
TEST(BitmapDraw, AClippedEnlargementIsThatPartOfTheWholeDraw) {
  auto source = Bitmap::Create(64, 48, PixelFormat::Argb32);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise on every
      // run. Noise makes a shift of even part of a source pixel visible, which a smooth picture
      // could hide.
      seed = seed * 1103515245u + 12345u;
      source->SetPixelArgb(x, y, 0xFF000000u | (seed >> 8 & 0xFFFFFF));
    }
  const plat::DrawOptions options{plat::InterpolationMode::HighQualityBicubic, plat::WrapMode::TileFlipXY, {}, 1.0f};
  auto whole = Bitmap::Create(1024, 768, PixelFormat::Argb32);
  ASSERT_EQ(plat::DrawImage(*whole, {0, 0, 1024, 768}, *source, {0, 0, 64, 48}, options), ImageStatus::Ok);
  auto corner = Bitmap::Create(50, 40, PixelFormat::Argb32);
  ASSERT_EQ(plat::DrawImage(*corner, {-300, -200, 1024, 768}, *source, {0, 0, 64, 48}, options), ImageStatus::Ok);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 50; ++x) ASSERT_EQ(corner->PixelArgb(x, y), whole->PixelArgb(300 + x, 200 + y)) << x << "," << y;
}

TEST(BitmapDraw, FillRectOverComposesATranslucentColour) {
  auto target = Bitmap::Create(3, 1, PixelFormat::Argb32);
  plat::FillRect(*target, {0, 0, 3, 1}, 0xFF000000);
  // The rectangle asks for columns 1 to 5 and is clipped to 1 and 2. White at alpha 0x80 over
  // black gives 255 × 128/255 = 128, or 0x80, and the result stays opaque because the target
  // already was.
  ASSERT_EQ(plat::FillRectOver(*target, {1, 0, 5, 1}, 0x80FFFFFF), ImageStatus::Ok);
  EXPECT_EQ(target->PixelArgb(0, 0), 0xFF000000u);
  EXPECT_EQ(target->PixelArgb(1, 0), 0xFF808080u);
  EXPECT_EQ(target->PixelArgb(2, 0), 0xFF808080u);
  auto indexed = Bitmap::Create(2, 2, PixelFormat::Indexed8);
  // Composing needs colour channels to mix, and an indexed target is refused here just as it is by
  // DrawImage.
  EXPECT_EQ(plat::FillRectOver(*indexed, {0, 0, 2, 2}, 0x80FFFFFF), ImageStatus::InvalidParameter);
}

}  // namespace
