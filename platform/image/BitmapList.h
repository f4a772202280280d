#pragma once
// BitmapList: a list of pictures of one size with their transparency (the
// common controls' image list, without windows), as icon lists and header
// marks are kept before anything draws them.
//
// Every picture added is scaled to the list's size (bicubic) into 32-bit
// ARGB; a strip is cut into cells of the list's width, its mask colour made
// transparent. The capacity given at creation is reserved; the list grows
// past it like the system's lists do. Add answers the new index, or -1 when
// the list was never created or the picture is missing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/Bitmap.h"

namespace plat {

class BitmapList {
 public:
  // An empty list of `width` × `height` pictures; false for a zero side.
  bool Create(std::uint32_t width, std::uint32_t height, std::size_t capacity, std::size_t grow);
  void Destroy();

  [[nodiscard]] bool valid() const { return width_ != 0; }
  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  [[nodiscard]] int Count() const { return static_cast<int>(images_.size()); }

  // One picture, scaled to the list's size.
  int Add(const Bitmap& picture);
  // The cells of a strip the list's width apart, `maskArgb`'s colour
  // (alpha ignored) made transparent; the index of the first, -1 when the
  // strip is narrower than one cell or not as high as the list.
  int AddMasked(const Bitmap& strip, std::uint32_t maskArgb);

  // Null for an index outside the list.
  [[nodiscard]] const Bitmap* Image(int index) const;

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::unique_ptr<Bitmap>> images_;
};

}  // namespace plat
