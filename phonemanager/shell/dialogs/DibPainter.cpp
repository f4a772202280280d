/*
 * Converts between the program's bitmaps and Qt images in both directions. For drawing, the
 * requested part of a bitmap is decoded pixel by pixel into a 32-bit image, which the painter then
 * stretches into the destination. The other way, a Qt image is wrapped as a size, a colour table
 * and a function that reads one pixel on demand.
 */
#include "phonemanager/shell/dialogs/DibPainter.h"

#include <QColor>
#include <QPainter>
#include <algorithm>

#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

// 0x00BBGGRR from the blue, green, red bytes of a colour table entry or a row.
QRgb FromBgr(const std::uint8_t* bgr) { return qRgb(bgr[2], bgr[1], bgr[0]); }

QRgb PixelOf(const CDib& dib, const std::uint8_t* row, int x) {
  const auto ux = static_cast<std::size_t>(x);
  switch (dib.bitsPerPixel()) {
    case 24: return FromBgr(row + ux * 3);
    case 32: return FromBgr(row + ux * 4);
    case 16: {
      // Five bits each of red, green and blue, the top bit unused.
      const unsigned v = row[ux * 2] | (row[ux * 2 + 1] << 8);
      // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7
      // = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
      const auto widen = [](unsigned five) { return static_cast<int>((five << 3) | (five >> 2)); };
      return qRgb(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
    }
    default: {
      const auto bits = static_cast<std::size_t>(dib.bitsPerPixel());
      const std::size_t bit = ux * bits;
      // The leftmost pixel sits in the highest bits of a byte. With 4 bits per pixel, x = 2 starts
      // at bit 8 and is shifted by 4, while x = 3 starts at bit 12 and is shifted by 0, both in
      // byte 1.
      const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
      const std::size_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
      // A pixel may name an entry the table does not have. Black is given instead of reading past
      // its end; entries are 4 bytes long.
      if (index >= dib.colourCount()) return qRgb(0, 0, 0);
      return FromBgr(dib.colourTable().data() + index * 4);
    }
  }
}

QRect ToQRect(const DibRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

QImage CDibPainter::ToImage(const CDib& dib, const DibRect& source) {
  // Cut to the picture first, so that the loops stay inside its rows. A source from -5 to 10 gives
  // an image 10 wide, which StretchDib still spreads over the whole destination.
  const int left = std::max(source.left, 0);
  const int top = std::max(source.top, 0);
  const int right = std::min(source.right, dib.width());
  const int bottom = std::min(source.bottom, dib.height());
  if (!dib.IsValid() || left >= right || top >= bottom) return {};
  QImage image(right - left, bottom - top, QImage::Format_RGB32);
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = dib.Row(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y - top));
    for (int x = left; x < right; ++x) out[x - left] = PixelOf(dib, row, x);
  }
  return image;
}

int CDibPainter::StretchDib(const DibRect& dest, const DibRect& source, const CDib& dib, std::uint32_t rasterOp) {
  // Fills need no source pixels; FillRect also turns away the operations it does not know.
  if (rasterOp != rop::SrcCopy) return FillRect(dest, rasterOp);
  const QImage image = ToImage(dib, source);
  if (image.isNull() || dest.width() == 0 || dest.height() == 0) return 0;
  dc_.painter().drawImage(ToQRect(dest), image);
  // The answer is the number of source rows used after cutting, not the height drawn.
  return image.height();
}

int CDibPainter::FillRect(const DibRect& dest, std::uint32_t rasterOp) {
  if (rasterOp != rop::Blackness && rasterOp != rop::Whiteness) return 0;
  dc_.painter().fillRect(ToQRect(dest), rasterOp == rop::Blackness ? Qt::black : Qt::white);
  return 1;
}

std::uint32_t CDibPainter::ButtonFaceColor() const { return plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE); }

BitmapSource BitmapSourceOf(const QImage& image) {
  BitmapSource source;
  if (image.isNull()) return source;
  source.width = image.width();
  source.height = image.height();
  // Formats outside these three, 8-bit greyscale included, are read as 32-bit colour.
  const bool indexed = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
                       image.format() == QImage::Format_MonoLSB;
  if (!indexed) {
    source.depth = 32;
    // Holds a reference to the image, not a copy.
    source.pixel = [&image](int x, int y) {
      const QRgb c = image.pixel(x, y);
      return plat::ui::RGB(static_cast<unsigned>(qRed(c)), static_cast<unsigned>(qGreen(c)),
                           static_cast<unsigned>(qBlue(c)));
    };
    return source;
  }
  source.depth = image.depth();
  for (const QRgb c : image.colorTable()) {
    source.colours.push_back(plat::ui::RGB(static_cast<unsigned>(qRed(c)), static_cast<unsigned>(qGreen(c)),
                                           static_cast<unsigned>(qBlue(c))));
  }
  // Gives the index into the colour table, not a colour. pixelIndex hides the differing bit order
  // of the two Mono formats.
  source.pixel = [&image](int x, int y) { return static_cast<std::uint32_t>(image.pixelIndex(x, y)); };
  return source;
}

}  // namespace dravinsel
