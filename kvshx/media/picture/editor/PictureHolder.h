#pragma once
// CPictureHolder: the picture the picture editor works on. It keeps an
// in-memory 32-bit ARGB copy of the picture file (the file itself is read
// whole and closed at once, so it may be deleted or overwritten right after
// Load), the user's pan offset and zoom, and the rectangle in which the
// picture was last laid out on the editing canvas, for hit testing.
//
// A file that cannot be read or decoded leaves a picture without pixels:
// HasPicture() is true, GetBitmap() is null, the sizes read 0 and Draw
// fails, which the canvas shows as "no decoder" (CSelectionAdapter).
//
// A picture shown smaller than its own pixels (zoom below 1) is drawn from
// a reduced copy made once at the zoomed size, so that a pan or a repaint
// does not resample the whole photo again; whoever changes the bitmap in
// place (rotation, colour adjustment) calls BitmapChanged(). Shown on the
// canvas smaller still, it is drawn from a copy at the shown size, placed at
// whole pixels.
#include <filesystem>
#include <memory>

#include "platform/image/Bitmap.h"
#include "platform/image/Draw.h"

namespace kvshx {

class CPictureHolder {
 public:
  CPictureHolder();
  ~CPictureHolder();
  CPictureHolder(const CPictureHolder&) = delete;
  CPictureHolder& operator=(const CPictureHolder&) = delete;

  // No picture, drawn rectangles and pan offset 0, zoom 1. The resolutions
  // are only set by a load.
  void Reset();

  // Reads and decodes the file into a new 32-bit ARGB bitmap. False when the
  // file could not be read or decoded (the holder then has a picture
  // without pixels). Pan offset, zoom and layout are left as they are.
  bool Load(const std::filesystem::path& path);
  // Frees the bitmap; harmless when there is none.
  void Unload();

  [[nodiscard]] const std::filesystem::path& GetPath() const { return path_; }
  // True after a Load, whether or not it decoded, until Unload.
  [[nodiscard]] bool HasPicture() const { return picture_; }
  [[nodiscard]] plat::Bitmap* GetBitmap() const { return bitmap_.get(); }
  // The bitmap's pixels or size were changed in place.
  void BitmapChanged();

  [[nodiscard]] double GetWidth() const;
  [[nodiscard]] double GetHeight() const;
  [[nodiscard]] double GetZoomedWidth() const;
  [[nodiscard]] double GetZoomedHeight() const;
  // Zoomed width ÷ zoomed height; 0 when the zoomed height is 0.
  [[nodiscard]] double GetAspect() const;

  [[nodiscard]] float GetZoom() const { return zoom_; }
  void SetZoom(float zoom);
  [[nodiscard]] float GetOffsetX() const { return offsetX_; }
  [[nodiscard]] float GetOffsetY() const { return offsetY_; }
  void SetOffsetX(int x) { offsetX_ = float(x); }
  void SetOffsetY(int y) { offsetY_ = float(y); }
  void SetOffsetX(float x) { offsetX_ = x; }
  void SetOffsetY(float y) { offsetY_ = y; }
  [[nodiscard]] float GetResolutionX() const { return resolutionX_; }
  [[nodiscard]] float GetResolutionY() const { return resolutionY_; }

  [[nodiscard]] float GetDrawnX() const { return drawn_.x; }
  [[nodiscard]] float GetDrawnY() const { return drawn_.y; }
  [[nodiscard]] float GetDrawnWidth() const { return drawn_.width; }
  [[nodiscard]] float GetDrawnHeight() const { return drawn_.height; }
  // The hit-testing copy of the drawn rectangle.
  [[nodiscard]] const plat::ImageRectF& GetDrawnRect() const { return hit_; }
  // x ≤ px < x + width and y ≤ py < y + height of the drawn rectangle.
  [[nodiscard]] bool HitTest(float px, float py) const;

  // Offset += d ÷ scale; the mode is not used here.
  void Pan(float dx, float dy, int mode, float scale);
  // Centres the zoomed picture, times the canvas scale, in a view of width
  // × height and moves it by the scaled pan offset. The view's own x and y
  // are not added: the editor's views start at 0, 0.
  void Layout(float scale, float x, float y, float width, float height);

  // Draws the whole picture into the drawn rectangle (high-quality
  // bilinear, mirrored edges). InvalidParameter without pixels.
  plat::ImageStatus Draw(plat::Bitmap& target) const;

  // The bitmap to draw the picture from at the zoomed size: the reduced
  // copy when the zoom is below 1 and it could be made, else the bitmap
  // itself. Null without pixels. Drawing "the whole picture" from either
  // into the same rectangle gives the same picture.
  [[nodiscard]] const plat::Bitmap* GetRenderSource() const;

 private:
  std::filesystem::path path_;
  std::unique_ptr<plat::Bitmap> bitmap_;
  bool picture_ = false;
  plat::ImageRectF hit_;
  float resolutionX_ = 0.0f;
  float resolutionY_ = 0.0f;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  float zoom_ = 1.0f;
  plat::ImageRectF drawn_;
  mutable std::unique_ptr<plat::Bitmap> reduced_;
  mutable bool reducedTried_ = false;
  mutable std::unique_ptr<plat::Bitmap> shown_;  // the render source at the drawn size
};

// The drawing options the editor's pictures are drawn with: high-quality
// bilinear, past the edges the picture mirrored, so border pixels keep their
// own colour.
[[nodiscard]] plat::DrawOptions PictureDrawOptions();

}  // namespace kvshx
