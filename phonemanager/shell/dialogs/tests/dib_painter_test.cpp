// The phone manager's bitmaps on the user-interface layer's painter: made
// from a picture of that layer, written as a ".bmp" that Qt's own reader
// opens with the same pixels, drawn stretched, with the transparent colour
// in the background colour, and the raster operations without a picture.
#include <QImage>
#include <QPainter>

#include "phonemanager/data/picture/Dib.h"
#include "phonemanager/shell/dialogs/DibPainter.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"
#include "platform/ui/DeviceContext.h"

namespace dialogtest {
namespace {

using namespace dravinsel;

const QRgb kRed = qRgb(200, 10, 20);
const QRgb kGreen = qRgb(5, 180, 40);
const QRgb kBlue = qRgb(30, 60, 220);
const QRgb kWhite = qRgb(255, 255, 255);

// The DIB as a ".bmp" file: the 14-byte file header, then the block.
QByteArray BmpFile(const CDib& dib) {
  const std::vector<std::uint8_t>& block = dib.block();
  const std::uint32_t size = static_cast<std::uint32_t>(14 + block.size());
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + 40 + dib.colourCount() * 4);
  QByteArray file("BM", 2);
  for (const std::uint32_t v : {size, 0u, offset}) {
    for (int i = 0; i < 4; ++i) file.append(static_cast<char>(v >> (8 * i)));
  }
  file.append(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  return file;
}

// A 3 × 2 picture: red, green, blue over green, blue, white.
QImage Sample(QImage::Format format) {
  QImage image(3, 2, QImage::Format_RGB32);
  const QRgb pixels[2][3] = {{kRed, kGreen, kBlue}, {kGreen, kBlue, kWhite}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, pixels[y][x]);
  }
  return format == QImage::Format_RGB32 ? image : image.convertToFormat(format, Qt::ThresholdDither);
}

QImage Canvas(int width, int height) {
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(qRgb(1, 2, 3));
  return canvas;
}

class DibPainterTest : public DialogFixture {};

// Pictures of every kind become a DIB of the right depth that an
// independent reader opens with the same pixels.
TEST_F(DibPainterTest, PicturesBecomeBitmapsThatQtsReaderOpensTheSame) {
  struct Case {
    const char* what;
    QImage picture;
    int bits;
    std::size_t colours;
  };
  const Case cases[] = {
      {"colour", Sample(QImage::Format_RGB32), 24, 0},
      {"with alpha", Sample(QImage::Format_ARGB32), 24, 0},
      {"indexed", Sample(QImage::Format_Indexed8), 8, 256},
  };
  for (const Case& c : cases) {
    CDib dib;
    ASSERT_TRUE(dib.FromBitmap(BitmapSourceOf(c.picture))) << c.what;
    EXPECT_EQ(dib.bitsPerPixel(), c.bits) << c.what;
    EXPECT_EQ(dib.colourCount(), c.colours) << c.what;
    const QImage read = QImage::fromData(BmpFile(dib), "BMP");
    ASSERT_FALSE(read.isNull()) << c.what;
    ASSERT_EQ(read.size(), c.picture.size()) << c.what;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(read.pixel(x, y) & 0xFFFFFF, c.picture.pixel(x, y) & 0xFFFFFF) << c.what << " " << x << "," << y;
        EXPECT_EQ(CDibPainter::ToImage(dib, {0, 0, 3, 2}).pixel(x, y), read.pixel(x, y) | 0xFF000000u) << c.what;
      }
    }
  }
}

// Depths of 1 to 4 bits pack their pixels from the high bits; Qt's reader
// sees the same indices' colours.
TEST_F(DibPainterTest, LowDepthsPackTheirPixels) {
  for (const int depth : {1, 2, 3, 4}) {
    BitmapSource source;
    source.width = 9;  // more than a byte of pixels in one bit
    source.height = 3;
    source.depth = depth;
    source.colours = {plat::ui::RGB(0, 0, 0), plat::ui::RGB(255, 255, 255), plat::ui::RGB(200, 10, 20),
                      plat::ui::RGB(5, 180, 40)};
    const std::uint32_t used = depth <= 2 ? 2 : 4;
    source.pixel = [used](int x, int y) { return static_cast<std::uint32_t>(x + y) % used; };
    CDib dib;
    ASSERT_TRUE(dib.FromBitmap(source)) << depth;
    EXPECT_EQ(dib.bitsPerPixel(), depth <= 2 ? 1 : 4) << depth;
    const QImage read = QImage::fromData(BmpFile(dib), "BMP");
    ASSERT_FALSE(read.isNull()) << depth;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 9; ++x) {
        const std::uint32_t c = source.colours[(static_cast<std::size_t>(x + y)) % used];
        EXPECT_EQ(read.pixel(x, y) & 0xFFFFFF, qRgb(static_cast<int>(plat::ui::GetRValue(c)), static_cast<int>(plat::ui::GetGValue(c)),
                                                   static_cast<int>(plat::ui::GetBValue(c))) & 0xFFFFFF)
            << depth << " " << x << "," << y;
      }
    }
  }
}

TEST_F(DibPainterTest, PicturesThatCannotBeHeldAreRefused) {
  BitmapSource source;
  source.width = 2;
  source.height = 2;
  source.depth = 24;
  source.pixel = [](int, int) { return 0u; };
  struct Case {
    const char* what;
    BitmapSource bitmap;
  };
  BitmapSource noWidth = source, noDepth = source, noPixels = source, huge = source;
  noWidth.width = 0;
  noDepth.depth = 0;
  noPixels.pixel = nullptr;
  huge.width = huge.height = 60000;
  for (const Case& c : {Case{"no width", noWidth}, Case{"no depth", noDepth}, Case{"no pixels", noPixels},
                        Case{"too large", huge}}) {
    CDib dib;
    ASSERT_TRUE(dib.FromBitmap(source));
    EXPECT_FALSE(dib.FromBitmap(c.bitmap)) << c.what;
    EXPECT_FALSE(dib.IsValid()) << c.what;
  }
}

// Drawn scaled into a memory picture: each source pixel covers its share of
// the destination; the transparent entry shows the background colour, and
// the picture keeps its own colours afterwards.
TEST_F(DibPainterTest, DrawsStretchedWithTheTransparentColourInTheBackground) {
  CDib dib;
  ASSERT_TRUE(dib.FromBitmap(BitmapSourceOf(Sample(QImage::Format_Indexed8))));
  QImage canvas = Canvas(12, 8);
  {
    QPainter painter(&canvas);
    plat::ui::DeviceContext dc(painter);
    CDibPainter target(dc);
    EXPECT_EQ(dib.Draw(target, {0, 0, 12, 8}, {0, 0, 3, 2}), 2);
  }
  EXPECT_EQ(canvas.pixel(1, 1), kRed | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(5, 2), kGreen | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(10, 6), kWhite | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(2, 6), kGreen | 0xFF000000u);

  dib.FindTransparentIndex(plat::ui::RGB(30, 60, 220));
  ASSERT_GE(dib.transparentIndex(), 0);
  dib.SetTransparentColor(plat::ui::RGB(9, 99, 199));
  QImage second = Canvas(3, 2);
  {
    QPainter painter(&second);
    plat::ui::DeviceContext dc(painter);
    CDibPainter target(dc);
    EXPECT_EQ(dib.DrawCentered(target, nullptr), 2);
  }
  EXPECT_EQ(second.pixel(2, 0), qRgb(9, 99, 199) | 0xFF000000u) << "blue is the transparent colour";
  EXPECT_EQ(second.pixel(0, 0), kRed | 0xFF000000u);
  EXPECT_EQ(CDibPainter::ToImage(dib, {0, 0, 3, 2}).pixel(2, 0), kBlue | 0xFF000000u) << "restored after the draw";
}

TEST_F(DibPainterTest, ScaledDrawingAndRasterOperations) {
  BitmapSource wide;
  wide.width = 200;
  wide.height = 100;
  wide.depth = 24;
  wide.pixel = [](int, int) { return plat::ui::RGB(200, 10, 20); };
  CDib dib;
  ASSERT_TRUE(dib.FromBitmap(wide));
  QImage canvas = Canvas(60, 60);
  CDib empty;
  {
    QPainter painter(&canvas);
    plat::ui::DeviceContext dc(painter);
    CDibPainter target(dc);
    EXPECT_EQ(dib.DrawScaled(target, 0, 0, 50, 50), 100);  // 25 %: 50 × 25
    EXPECT_EQ(empty.Draw(target, {55, 55, 60, 60}, {0, 0, 1, 1}, rop::Whiteness), 1);
    EXPECT_EQ(empty.Draw(target, {50, 50, 55, 55}, {0, 0, 1, 1}, rop::Blackness), 1);
    EXPECT_EQ(empty.Draw(target, {0, 40, 10, 50}, {0, 0, 1, 1}, rop::SrcCopy), 0) << "nothing to copy";
    EXPECT_EQ(dib.Draw(target, {0, 40, 10, 50}, {300, 0, 310, 10}), 0) << "a source outside the picture";
  }
  EXPECT_EQ(canvas.pixel(49, 24), kRed | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(49, 25), qRgb(1, 2, 3) | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(50, 0), qRgb(1, 2, 3) | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(57, 57), kWhite | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(52, 52), qRgb(0, 0, 0) | 0xFF000000u);
  EXPECT_EQ(canvas.pixel(5, 45), qRgb(1, 2, 3) | 0xFF000000u);
}

}  // namespace
}  // namespace dialogtest
