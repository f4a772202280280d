#pragma once
// A list of small pictures of one size (the common controls' image list),
// cut from a bitmap strip: image i is the i-th cell of the
// given width, the full height of the bitmap. The mask colour becomes
// transparent. Report lists, tab controls and owner-drawn menus draw from it.
//
// Create fails (false, the list empty) when the bitmap is missing, cannot be
// decoded, or the width does not fit it at least once.
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace plat::ui {

class DeviceContext;

inline constexpr unsigned ILD_NORMAL = 0x0;
inline constexpr unsigned ILD_TRANSPARENT = 0x1;

class ImageList {
 public:
  // From bitmap resource `bitmapId` (grow is accepted for the callers' sake).
  bool Create(std::uint32_t bitmapId, int imageWidth, int grow, Color mask);
  // From a picture already at hand.
  bool Create(const QImage& strip, int imageWidth, Color mask);
  void DeleteImageList();

  [[nodiscard]] bool valid() const { return !images_.empty(); }
  [[nodiscard]] int GetImageCount() const { return static_cast<int>(images_.size()); }
  [[nodiscard]] Size ImageSize() const { return size_; }
  // The picture, transparent where the mask colour was; null for a bad index.
  [[nodiscard]] QPixmap Image(int index) const;
  // The picture of an icon taken out of the list, at its own size.
  [[nodiscard]] QPixmap ExtractIcon(int index) const { return Image(index); }
  bool Draw(DeviceContext& dc, int index, Point at, unsigned style) const;

 private:
  std::vector<QPixmap> images_;
  std::vector<QPixmap> opaque_;
  Size size_;
};

}  // namespace plat::ui
