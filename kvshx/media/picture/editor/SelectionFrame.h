#pragma once
// CSelectionFrame: the crop frame the picture editor lays over a picture. Its
// size is counted in pixels of the picture that goes to the phone; it is
// shown centred in the canvas at the canvas scale, resized by eight handles
// within the phone's limits (each axis by twice the handle's movement, since
// it stays centred, and kept to an even whole part), the area around it
// dimmed and its size written above it. It holds the crop buffer: a 32-bit
// ARGB bitmap of the frame's whole size into which the picture under the
// frame is rendered.
//
// Failure modes: a bitmap that cannot be allocated leaves the crop buffer
// null (the preview and the phone's picture then show nothing); drawing
// failures stay in the target bitmap's last status.
#include <cstdint>
#include <memory>

#include "platform/image/Bitmap.h"
#include "platform/image/Draw.h"
#include "platform/ui/Font.h"

namespace kvshx {

class CSelectionAdapter;

class CSelectionFrame {
 public:
  // Handles (and drag modes) by position.
  enum Handle { kTopLeft = 0, kTop, kTopRight, kRight, kBottomRight, kBottom, kBottomLeft, kLeft };

  CSelectionFrame();
  ~CSelectionFrame();
  CSelectionFrame(const CSelectionFrame&) = delete;
  CSelectionFrame& operator=(const CSelectionFrame&) = delete;

  // The owner gives the limits and the margin; the label font is made here.
  void AttachOwner(CSelectionAdapter* owner);

  [[nodiscard]] float GetWidth() const { return width_; }
  [[nodiscard]] float GetHeight() const { return height_; }
  void SetWidth(float width) { width_ = width; }
  void SetHeight(float height) { height_ = height; }
  void SetWidth(unsigned width) { width_ = float(width); }
  void SetHeight(unsigned height) { height_ = float(height); }
  // Width ÷ height, 0 when the height is 0.
  [[nodiscard]] float GetAspect() const { return height_ == 0.0f ? 0.0f : width_ / height_; }

  [[nodiscard]] plat::Bitmap* GetCropBuffer() const { return crop_.get(); }
  [[nodiscard]] float GetFittedWidth() const { return fitted_.width; }
  [[nodiscard]] float GetFittedHeight() const { return fitted_.height; }
  [[nodiscard]] const plat::ImageRectF& GetFittedRect() const { return fitted_; }

  [[nodiscard]] const plat::ImageRectF& GetLeftStrip() const { return strips_[0]; }
  [[nodiscard]] const plat::ImageRectF& GetRightStrip() const { return strips_[1]; }
  [[nodiscard]] const plat::ImageRectF& GetTopStrip() const { return strips_[2]; }
  [[nodiscard]] const plat::ImageRectF& GetBottomStrip() const { return strips_[3]; }
  // The dimmed areas: left of, right of, above and below the frame.
  [[nodiscard]] const plat::ImageRectF& GetMask(int i) const { return masks_[i]; }

  [[nodiscard]] float GetScreenX() const { return screenX_; }
  [[nodiscard]] float GetScreenY() const { return screenY_; }
  [[nodiscard]] float GetScreenWidth() const { return screenW_; }
  [[nodiscard]] float GetScreenHeight() const { return screenH_; }
  [[nodiscard]] float GetOriginX() const { return originX_; }
  [[nodiscard]] float GetOriginY() const { return originY_; }

  // Fit mode only chooses the pen.
  void SetFitMode(bool on) { fitMode_ = on; }
  [[nodiscard]] bool IsFitMode() const { return fitMode_; }

  // Centres the frame, at the canvas scale, in the view (x, y, w, h);
  // places the hit strips and the masks; makes a new crop buffer.
  void Layout(float scale, float x, float y, float w, float h);
  // A drag of `handle` by (dx, dy) screen pixels at the canvas scale.
  void Resize(float dx, float dy, int handle, float scale);
  // The frame's size scaled into a box, keeping the aspect, never enlarged,
  // centred in it.
  void FitInto(float boxWidth, float boxHeight);
  // The outline, the dimmed surroundings and the size label.
  void DrawOverlay(plat::Bitmap& graphics) const;
  // Renders what lies under the frame, at output resolution: the whole
  // `picture` drawn at (pictureX - origin x, pictureY - origin y,
  // pictureWidth, pictureHeight) of a new crop buffer.
  void RenderCrop(const plat::Bitmap& picture, float pictureX, float pictureY, float pictureWidth,
                  float pictureHeight);

  // Colours, as alpha, red, green, blue.
  static constexpr std::uint32_t kNormalColour = 0xFF4682B4;  // steel blue
  static constexpr std::uint32_t kFitColour = 0xFFFF8C00;
  static constexpr std::uint32_t kMaximumColour = 0xFFFF0000;
  static constexpr std::uint32_t kMaskColour = 0x644682B4;    // steel blue, alpha 100
  static constexpr std::uint32_t kLabelColour = 0xFFFFFFFF;
  static constexpr float kPenWidth = 3.0f;

 private:
  void NewCropBuffer();
  [[nodiscard]] bool WidthAtMaximum() const;
  [[nodiscard]] bool HeightAtMaximum() const;

  plat::ImageRectF strips_[4];
  plat::ImageRectF masks_[4];
  CSelectionAdapter* owner_ = nullptr;
  plat::ui::Font font_;
  float handleHalf_ = 5.0f;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  float width_ = 0.0f;
  float height_ = 0.0f;
  float screenX_ = 0.0f;
  float screenY_ = 0.0f;
  float screenW_ = 0.0f;
  float screenH_ = 0.0f;
  bool fitMode_ = false;
  std::unique_ptr<plat::Bitmap> crop_;
  plat::ImageRectF fitted_;
};

// Integer pixel rectangle covering the float one (edges rounded), for fills.
[[nodiscard]] plat::ImageRect PixelRectOf(const plat::ImageRectF& r);

}  // namespace kvshx
