#include "kvshx/media/picture/editor/SelectionFrame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kvshx/media/picture/editor/PictureHolder.h"
#include "kvshx/media/picture/editor/SelectionAdapter.h"
#include "platform/ui/BitmapText.h"

namespace kvshx {

namespace {

// The outline of `r` with a pen `width` wide centred on its edges.
void StrokeFrameRect(plat::Bitmap& graphics, const plat::ImageRectF& r, float width, std::uint32_t argb) {
  const float half = width * 0.5f;
  const plat::ImageRectF bars[4] = {{r.x - half, r.y - half, r.width + width, width},
                                    {r.x - half, r.y + r.height - half, r.width + width, width},
                                    {r.x - half, r.y - half, width, r.height + width},
                                    {r.x + r.width - half, r.y - half, width, r.height + width}};
  for (const plat::ImageRectF& bar : bars) {
    const plat::ImageRect pixels = PixelRectOf(bar);
    if (pixels.width > 0 && pixels.height > 0) plat::FillRect(graphics, pixels, argb);
  }
}

}  // namespace

plat::ImageRect PixelRectOf(const plat::ImageRectF& r) {
  // Far beyond any canvas: kept inside int so the rounding cannot overflow.
  auto clampToCanvas = [](double v) { return std::clamp(v, -1.0e8, 1.0e8); };
  const double x0 = std::round(clampToCanvas(r.x)), y0 = std::round(clampToCanvas(r.y));
  const double x1 = std::round(clampToCanvas(double(r.x) + r.width)), y1 = std::round(clampToCanvas(double(r.y) + r.height));
  return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

CSelectionFrame::CSelectionFrame() = default;

CSelectionFrame::~CSelectionFrame() = default;

void CSelectionFrame::AttachOwner(CSelectionAdapter* owner) {
  owner_ = owner;
  if (owner_ == nullptr) return;
  // Bold "Arial" at 0.9 × the margin, in pixels.
  font_.CreateFont(-int(std::lround(0.9f * owner_->GetMargin())), 700, false, "Arial");
}

void CSelectionFrame::NewCropBuffer() {
  // A buffer of the same size is cleared rather than made again: the same
  // empty buffer, without a fresh allocation on every step of a drag.
  const bool sized = width_ > 0.0f && height_ > 0.0f && width_ < 2147483648.0f && height_ < 2147483648.0f;
  if (crop_ && sized && crop_->Width() == std::uint32_t(width_) && crop_->Height() == std::uint32_t(height_)) {
    plat::FillRect(*crop_, {0, 0, int(crop_->Width()), int(crop_->Height())}, 0);
    return;
  }
  crop_.reset();
  // A side beyond what a bitmap can have gets no buffer (as a failed allocation).
  if (width_ > 0.0f && height_ > 0.0f && width_ < 2147483648.0f && height_ < 2147483648.0f)
    crop_ = plat::Bitmap::Create(std::uint32_t(width_), std::uint32_t(height_), plat::PixelFormat::Argb32);
}

void CSelectionFrame::Layout(float scale, float x, float y, float w, float h) {
  screenW_ = scale * width_;
  screenH_ = scale * height_;
  screenX_ = w / 2.0f - screenW_ / 2.0f;
  screenY_ = h / 2.0f - screenH_ / 2.0f;
  originX_ = screenX_ / scale;
  originY_ = screenY_ / scale;
  const float hs = handleHalf_;
  const float fx = screenX_, fy = screenY_, sw = screenW_, sh = screenH_;
  strips_[0] = {fx - hs, fy - hs, 2 * hs, sh + 2 * hs};
  strips_[1] = {fx + sw - hs, fy - hs, 2 * hs, sh + 2 * hs};
  strips_[2] = {fx - hs, fy - hs, sw + 2 * hs, 2 * hs};
  strips_[3] = {fx - hs, fy + sh - hs, sw + 2 * hs, 2 * hs};
  masks_[0] = {x, fy + y, fx, sh};
  masks_[1] = {fx + sw + x, fy + y, w - fx - sw, sh};
  masks_[2] = {x, y, w, fy};
  masks_[3] = {x, fy + sh + y, w, h - fy - sh};
  NewCropBuffer();
}

void CSelectionFrame::Resize(float dx, float dy, int handle, float scale) {
  float maxW = 0, maxH = 0, minW = 0, minH = 0;
  if (owner_ != nullptr) {
    maxW = float(owner_->get_MaxResWidth());
    maxH = float(owner_->get_MaxResHeight());
    minW = owner_->GetMinWidth();
    minH = owner_->GetMinHeight();
  }
  auto clampSide = [](float side, float low, float high) {
    if (side > high) side = high;
    if (side < low) side = low;
    return side;
  };
  float h = height_;
  if (handle == kTopLeft || handle == kTop || handle == kTopRight) h = height_ - 2 * dy / scale;
  if (handle == kBottomRight || handle == kBottom || handle == kBottomLeft) h = height_ + 2 * dy / scale;
  float w = width_;
  if (handle == kLeft || handle == kTopLeft || handle == kBottomLeft) w = width_ - 2 * dx / scale;
  if (handle == kRight || handle == kTopRight || handle == kBottomRight) w = width_ + 2 * dx / scale;
  // A scale of 0 (an empty view) gives no finite size: the frame keeps its own.
  if (std::isfinite(h)) height_ = clampSide(h, minH, maxH);
  if (std::isfinite(w)) width_ = clampSide(w, minW, maxW);
  // Whole parts stay even, so the centred frame has a whole middle.
  if (std::int64_t(height_) % 2 != 0) height_ += 1.0f;
  if (std::int64_t(width_) % 2 != 0) width_ += 1.0f;
  NewCropBuffer();
}

void CSelectionFrame::FitInto(float boxWidth, float boxHeight) {
  fitted_.width = width_;
  fitted_.height = height_;
  if (height_ > boxHeight) {
    fitted_.height = boxHeight;
    fitted_.width = boxHeight / height_ * width_;
    if (fitted_.width > boxWidth) {
      fitted_.width = boxWidth;
      fitted_.height = boxWidth / width_ * height_;
    }
  } else if (width_ > boxWidth) {
    fitted_.width = boxWidth;
    fitted_.height = boxWidth / width_ * height_;
  }
  fitted_.x = (boxWidth - fitted_.width) * 0.5f;
  fitted_.y = (boxHeight - fitted_.height) * 0.5f;
}

bool CSelectionFrame::WidthAtMaximum() const {
  return owner_ != nullptr && width_ >= float(owner_->get_MaxResWidth());
}

bool CSelectionFrame::HeightAtMaximum() const {
  return owner_ != nullptr && height_ >= float(owner_->get_MaxResHeight());
}

void CSelectionFrame::DrawOverlay(plat::Bitmap& graphics) const {
  const bool wideMax = WidthAtMaximum(), highMax = HeightAtMaximum();
  const std::uint32_t pen = fitMode_ ? kFitColour : (wideMax || highMax) ? kMaximumColour : kNormalColour;
  StrokeFrameRect(graphics, {screenX_, screenY_, screenW_, screenH_}, kPenWidth, pen);
  for (const plat::ImageRectF& mask : masks_) {
    const plat::ImageRect pixels = PixelRectOf(mask);
    if (pixels.width > 0 && pixels.height > 0) plat::FillRectOver(graphics, pixels, kMaskColour);
  }
  if (!font_.valid()) return;  // no owner: no label font
  const std::string pieces[3] = {std::to_string(std::int64_t(width_)), " x ", std::to_string(std::int64_t(height_))};
  const std::uint32_t colours[3] = {wideMax ? kMaximumColour : kLabelColour, kLabelColour,
                                    highMax ? kMaximumColour : kLabelColour};
  const float top = screenY_ - (owner_ != nullptr ? owner_->GetMargin() : 5 * handleHalf_);
  float x = screenX_;
  for (int i = 0; i < 3; ++i) {
    plat::ui::DrawBitmapText(graphics, pieces[i], int(std::lround(x)), int(std::lround(top)), font_, colours[i]);
    x += float(plat::ui::MeasureBitmapText(pieces[i], font_).cx);
  }
}

void CSelectionFrame::RenderCrop(const plat::Bitmap& picture, float pictureX, float pictureY, float pictureWidth,
                                 float pictureHeight) {
  if (width_ == 0.0f || height_ == 0.0f) return;
  NewCropBuffer();
  if (!crop_) return;
  // The place is a difference of scaled positions: a few thousandths off a
  // whole pixel are rounding, and taken as the whole pixel, where the
  // picture is copied rather than resampled.
  auto snap = [](float v) {
    const float whole = std::round(v);
    return std::fabs(v - whole) < 0.001f ? whole : v;
  };
  const plat::ImageRectF whole{0, 0, float(picture.Width()), float(picture.Height())};
  plat::DrawImageAt(*crop_, {snap(pictureX - originX_), snap(pictureY - originY_), snap(pictureWidth), snap(pictureHeight)},
                    picture, whole, PictureDrawOptions());
}

}  // namespace kvshx
