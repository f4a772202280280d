/*
 * Builds a list of owned 32-bit pictures that share the size fixed by Create, which comes first:
 * until then both ways of adding return -1. Add resamples a whole picture into one new cell,
 * AddMasked copies a strip cell by cell, and both append, so an index stays with its picture until
 * Destroy.
 */
#include "platform/image/BitmapList.h"

#include "platform/image/Draw.h"

namespace plat {

bool BitmapList::Create(std::uint32_t width, std::uint32_t height, std::size_t capacity, std::size_t) {
  Destroy();
  if (width == 0 || height == 0) return false;
  width_ = width;
  height_ = height;
  images_.reserve(capacity);
  return true;
}

void BitmapList::Destroy() {
  images_.clear();
  width_ = 0;
  height_ = 0;
}

int BitmapList::Add(const Bitmap& picture) {
  if (!valid()) return -1;
  auto cell = Bitmap::Create(width_, height_, PixelFormat::Argb32);
  if (!cell) return -1;
  DrawOptions options;
  options.interpolation = InterpolationMode::HighQualityBicubic;
  // Mirrors samples that fall past the picture's edge; under Clamp they count as transparent and
  // the scaled borders would fade.
  options.wrap = WrapMode::TileFlipXY;
  const ImageRect to{0, 0, std::int32_t(width_), std::int32_t(height_)};
  const ImageRectF from{0, 0, float(picture.Width()), float(picture.Height())};
  if (DrawImage(*cell, to, picture, from, options) != ImageStatus::Ok) return -1;
  images_.push_back(std::move(cell));
  return Count() - 1;
}

int BitmapList::AddMasked(const Bitmap& strip, std::uint32_t maskArgb) {
  if (!valid() || strip.Width() < width_ || strip.Height() != height_) return -1;
  const int first = Count();
  // With 16-wide cells a 50-wide strip gives cells at 0, 16 and 32; the last two columns are
  // dropped.
  for (std::uint32_t left = 0; left + width_ <= strip.Width(); left += width_) {
    auto cell = Bitmap::Create(width_, height_, PixelFormat::Argb32);
    if (!cell) return -1;
    for (std::uint32_t y = 0; y < height_; ++y) {
      for (std::uint32_t x = 0; x < width_; ++x) {
        const std::uint32_t argb = strip.PixelArgb(left + x, y);
        cell->SetPixelArgb(x, y, (argb & 0x00FFFFFFu) == (maskArgb & 0x00FFFFFFu) ? 0u : argb);
      }
    }
    images_.push_back(std::move(cell));
  }
  return first;
}

const Bitmap* BitmapList::Image(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return images_[std::size_t(index)].get();
}

}  // namespace plat
