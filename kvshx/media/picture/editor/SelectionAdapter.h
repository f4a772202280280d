#pragma once
// CSelectionAdapter: the model and painter behind the picture editor's
// canvas. It holds the picture (CPictureHolder), the crop frame
// (CSelectionFrame) and the phone's screen size and maximum picture size;
// it scales a newly loaded picture down to the phone's maximum, chooses the
// canvas scale (the frame is never shown larger than 1:1), turns drags into
// pans or frame resizes, paints the canvas and the phone-screen preview, and
// makes the picture for the phone's screen.
//
// The targets are bitmaps: the canvas window's and the preview window's
// surfaces, both placed at 0, 0 of their windows.
//
// Failure modes: an undecodable picture paints the "no decoder" text on
// black; a view too small for the margins, a frame or screen of 0, and a
// failed allocation paint nothing more and never divide by zero. All calls
// come on the editor window's thread.
#include <filesystem>
#include <memory>

#include "kvshx/media/picture/editor/PictureHolder.h"
#include "kvshx/media/picture/editor/SelectionFrame.h"

namespace kvshx {

class CSelectionAdapter {
 public:
  CSelectionAdapter();
  ~CSelectionAdapter();
  CSelectionAdapter(const CSelectionAdapter&) = delete;
  CSelectionAdapter& operator=(const CSelectionAdapter&) = delete;

  void set_ScreenResHeight(int value);
  void set_ScreenResWidth(int value);
  void set_MaxResHeight(int value);
  void set_MaxResWidth(int value);
  [[nodiscard]] int get_ScreenResHeight() const { return screenResHeight_; }
  [[nodiscard]] int get_ScreenResWidth() const { return screenResWidth_; }
  [[nodiscard]] int get_MaxResHeight() const { return maxResHeight_; }
  [[nodiscard]] int get_MaxResWidth() const { return maxResWidth_; }

  [[nodiscard]] CSelectionFrame& GetFrame() { return frame_; }
  [[nodiscard]] const CSelectionFrame& GetFrame() const { return frame_; }
  [[nodiscard]] CPictureHolder& GetPicture() { return holder_; }
  [[nodiscard]] const CPictureHolder& GetPicture() const { return holder_; }
  [[nodiscard]] float GetMargin() const { return margin_; }
  [[nodiscard]] float GetMinWidth() const { return minWidth_; }
  [[nodiscard]] float GetMinHeight() const { return minHeight_; }
  [[nodiscard]] float GetResolutionX() const { return holder_.GetResolutionX(); }
  [[nodiscard]] float GetResolutionY() const { return holder_.GetResolutionY(); }
  [[nodiscard]] float GetScale() const { return scale_; }
  [[nodiscard]] const plat::ImageRectF& GetViewRect() const { return view_; }
  [[nodiscard]] const plat::ImageRectF& GetPreviewRect() const { return preview_; }
  [[nodiscard]] float GetRatioX() const { return ratioX_; }
  [[nodiscard]] float GetRatioY() const { return ratioY_; }

  // Stores the view, then ComputeFitZoom and Layout.
  void SetViewRect(int x, int y, int width, int height);
  // Loads the file, scales it to the phone's maximum (AdaptImageOnNew), sets
  // the frame to the picture's zoomed size and recomputes the canvas scale.
  // True, also for a file that did not decode.
  bool LoadPicture(const std::filesystem::path& path);
  void AdaptImageOnNew();
  void ComputeFitZoom();
  // mode 1 pans the picture, mode 2 resizes the frame by `handle`.
  void Drag(float dx, float dy, int mode, int handle);
  void Layout();

  // The canvas: the picture on black, the frame's overlay, and the crop
  // buffer rendered from what lies under the frame.
  void Paint(plat::Bitmap& target);
  void SetPreview(float x, float y, float w, float h);
  // The phone-screen preview: the crop buffer fitted into the screen, on
  // light blue.
  void PaintPreview(plat::Bitmap& target, float x, float y, float w, float h);
  // The picture for the phone's screen: the crop buffer fitted into the
  // screen size. Null without a crop buffer; handed out once made, even if
  // drawing into it failed.
  void MakeScreenImage(std::unique_ptr<plat::Bitmap>& out);

  // The text shown on a picture no decoder could read.
  static constexpr int kNoDecoderTextId = 9804;
  static constexpr std::uint32_t kPreviewBackground = 0xFFADD8E6;  // light blue

 private:
  plat::ImageRectF view_;
  float margin_ = 20.0f;
  float minWidth_ = 20.0f;
  float minHeight_ = 20.0f;
  float scale_ = 1.0f;
  CSelectionFrame frame_;
  CPictureHolder holder_;
  plat::ImageRectF preview_;
  float ratioX_ = 0.0f;
  float ratioY_ = 0.0f;
  int screenResHeight_ = 0;
  int screenResWidth_ = 0;
  int maxResHeight_ = 0;
  int maxResWidth_ = 0;
  // The off-screen bitmaps the paints compose in, kept between paints of one size.
  std::unique_ptr<plat::Bitmap> canvasCompose_;
  std::unique_ptr<plat::Bitmap> previewCompose_;
};

// The size the preview draws a fitted side at, in preview pixels: the side
// times the ratio, rounded up at the third decimal, truncated, made even.
[[nodiscard]] int PreviewDrawnSide(float fittedSide, float ratio);

}  // namespace kvshx
