/*
 * Cuts a picture strip into equal cells and keeps each twice, once as it was and once with the
 * mask colour cleared. Both vectors are filled and emptied together, so one index and one count
 * serve both.
 */
#include "platform/ui/ImageList.h"

#include <QBitmap>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/ResourceImages.h"

namespace plat::ui {

bool ImageList::Create(std::uint32_t bitmapId, int imageWidth, int, Color mask) {
  return Create(LoadBitmapResource(bitmapId), imageWidth, mask);
}

bool ImageList::Create(const QImage& strip, int imageWidth, Color mask) {
  DeleteImageList();
  if (strip.isNull() || imageWidth <= 0 || strip.width() < imageWidth) return false;
  const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
  const QRgb maskRgb = ToQColor(mask).rgb();
  size_ = Size{imageWidth, source.height()};
  // Only whole cells are taken: a strip 70 wide with cells of 16 gives four, and the last 6
  // columns are dropped.
  for (int x = 0; x + imageWidth <= source.width(); x += imageWidth) {
    QImage cell = source.copy(x, 0, imageWidth, source.height());
    // Must come before the loop below, which overwrites the cell's mask pixels.
    opaque_.push_back(QPixmap::fromImage(cell));
    for (int py = 0; py < cell.height(); ++py) {
      auto* line = reinterpret_cast<QRgb*>(cell.scanLine(py));
      for (int px = 0; px < cell.width(); ++px) {
        // Alpha is left out of the comparison, so a pixel matches on colour alone; 0 makes it
        // fully transparent.
        if ((line[px] & 0x00FFFFFF) == (maskRgb & 0x00FFFFFF)) line[px] = 0;
      }
    }
    images_.push_back(QPixmap::fromImage(cell));
  }
  return true;
}

void ImageList::DeleteImageList() {
  images_.clear();
  opaque_.clear();
  size_ = Size{};
}

QPixmap ImageList::Image(int index) const {
  if (index < 0 || index >= GetImageCount()) return {};
  return images_[static_cast<std::size_t>(index)];
}

bool ImageList::Draw(DeviceContext& dc, int index, Point at, unsigned style) const {
  if (index < 0 || index >= GetImageCount()) return false;
  // Without ILD_TRANSPARENT the mask colour is painted as it stands in the strip.
  const auto& source = (style & ILD_TRANSPARENT) != 0 ? images_ : opaque_;
  dc.DrawPixmap(at.x, at.y, source[static_cast<std::size_t>(index)]);
  return true;
}

}  // namespace plat::ui
