/*
 * Expands a packed one-bit picture into a 32-bit image, pixel by pixel, choosing between an ink
 * and a paper colour.
 */
#include "phonemanager/ui/ems/EmsPictureImage.h"

#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

QImage EmsPictureImage(const EmsMonoBitmap& bitmap, bool disabled) {
  QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
  const plat::ui::Color grey = plat::ui::GetSysColor(plat::ui::COLOR_GRAYTEXT);
  // The system colour holds red in its lowest byte.
  const QRgb ink = disabled ? qRgb(grey & 0xFF, (grey >> 8) & 0xFF, (grey >> 16) & 0xFF) : qRgb(0, 0, 0);
  const QRgb paper = disabled ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
  const std::size_t row = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) / 8;
      // The top bit is the leftmost pixel: x = 10 is bit 5 of the row's second byte. Pixels beyond
      // the stored bits are drawn as ink.
      const bool white = at < bitmap.bits.size() && ((bitmap.bits[at] >> (7 - x % 8)) & 1) != 0;
      image.setPixel(x, y, white ? paper : ink);
    }
  }
  return image;
}

}  // namespace dravinsel
