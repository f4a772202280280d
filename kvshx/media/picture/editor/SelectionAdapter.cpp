/*
 * Turns a loaded picture, a view rectangle and the phone's limits into a canvas, a phone-screen
 * preview and the final screen picture. Loading picks the picture's zoom and the frame's first
 * size, then the canvas scale is fitted to the frame, and Layout hands that scale to both picture
 * and frame. The crop buffer inside the frame links the outputs: Layout and a frame resize clear
 * it, Paint fills it from the picture, and PaintPreview and MakeScreenImage read it. After a
 * change the order is therefore Layout, Paint, then preview or screen picture.
 */
#include "kvshx/media/picture/editor/SelectionAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "commserver/frameworklib/Log.h"
#include "kvshx/shell/AppDatas.h"
#include "platform/image/Draw.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Unicode.h"
#include "platform/ui/BitmapText.h"

namespace kvshx {

namespace {

// The adapter's traces: verbose lines of the application's log.
void TraceSelection(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats only when the log takes the level; a line longer than the buffer is cut at 1023
// characters.
void TraceSelection(const char* format, ...) {
  if (!System::Diagnostics::FLog::Enabled(3, 1)) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  System::Diagnostics::FLog::Put(3, 1, "APP", "-", line);
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// `bitmap` made (or kept, when it has the size) as an opaque bitmap of
// w × h in the background colour; null for an empty size.
plat::Bitmap* MakeComposeBitmap(std::unique_ptr<plat::Bitmap>& bitmap, float w, float h, std::uint32_t background) {
  // The negated comparisons also turn away NaN, which `w < 1.0f` would let through. The upper
  // bound keeps the casts to unsigned and to int below within range.
  if (!(w >= 1.0f) || !(h >= 1.0f) || w >= 2147483648.0f || h >= 2147483648.0f) {
    bitmap.reset();
    return nullptr;
  }
  if (!bitmap || bitmap->Width() != std::uint32_t(w) || bitmap->Height() != std::uint32_t(h))
    bitmap = plat::Bitmap::Create(std::uint32_t(w), std::uint32_t(h), plat::PixelFormat::Argb32);
  // Filled on every call, because a bitmap kept from the last paint still holds that paint.
  if (bitmap) plat::FillRect(*bitmap, {0, 0, int(bitmap->Width()), int(bitmap->Height())}, background);
  return bitmap.get();
}

// Puts `source` at (x, y) of the target as it is.
void CopyComposed(plat::Bitmap& target, int x, int y, const plat::Bitmap& source) {
  // Rows are copied byte for byte with the clipping done by hand, so `source` must have four bytes
  // per pixel, as the compose bitmaps do. With x = -5, a source 100 wide and a target 80 wide,
  // columns 0 to 79 are filled from source column 5 on.
  if (target.Format() == plat::PixelFormat::Argb32 && !target.IsLocked()) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = int(std::min<long long>(static_cast<long long>(x) + source.Width(), target.Width()));
    const int y1 = int(std::min<long long>(static_cast<long long>(y) + source.Height(), target.Height()));
    for (int row = y0; row < y1; ++row)
      std::copy_n(source.Row(std::uint32_t(row - y)) + std::size_t(x0 - x) * 4, std::size_t(x1 - x0) * 4,
                  target.Row(std::uint32_t(row)) + std::size_t(x0) * 4);
    return;
  }
  plat::DrawImage(target, {x, y, int(source.Width()), int(source.Height())}, source,
                  {0, 0, float(source.Width()), float(source.Height())});
}

// The language's text first: the editor's own table holds the French one.
std::string NoDecoderText() {
  const CAppDatas* context = CAppDatas::PeekInstance();
  const std::u16string text =
      context != nullptr ? context->LoadStringOrOwn(CSelectionAdapter::kNoDecoderTextId) : std::u16string();
  if (!text.empty()) return plat::WideToUtf8(std::u16string_view(text).substr(0, 256));
  if (auto own = plat::LoadResourceString(CSelectionAdapter::kNoDecoderTextId)) return own->substr(0, 256);
  // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
  // and the "c" of the next word is one.
  return "Il n'y a pas de d\xC3\xA9" "codeur permettant de lire ce type de fichier.";
}

}  // namespace

int PreviewDrawnSide(float fittedSide, float ratio) {
  // Rounding up at the third decimal keeps a product just short of a whole number from losing a
  // pixel: 119.9999 becomes 120, not 119. An odd result goes up by one, so 102 at ratio 0.5 gives
  // 51, then 52.
  const double scaled = std::ceil(double(fittedSide) * ratio * 1000.0) * 0.001;
  if (!std::isfinite(scaled) || scaled <= 0.0) return 0;
  // The cap is even, so the increment below cannot overflow.
  int side = scaled >= 2147483646.0 ? 2147483646 : int(scaled);
  if (side % 2 != 0) ++side;
  return side;
}

// The frame keeps this pointer and reads the margin at once for its label font, later the minimum
// and maximum sizes. The margin has its value by then, since member initialisers run before this
// body.
CSelectionAdapter::CSelectionAdapter() { frame_.AttachOwner(this); }

CSelectionAdapter::~CSelectionAdapter() = default;

void CSelectionAdapter::set_ScreenResHeight(int value) {
  screenResHeight_ = value;
  TraceSelection("CSelectionAdapter::set_ScreenResHeight - value=%d", value);
}

void CSelectionAdapter::set_ScreenResWidth(int value) {
  screenResWidth_ = value;
  TraceSelection("CSelectionAdapter::set_ScreenResWidth - value=%d", value);
}

// Storing a maximum rescales nothing already loaded: the zoom follows at the next AdaptImageOnNew,
// and the frame's size at its next resize.
void CSelectionAdapter::set_MaxResHeight(int value) {
  maxResHeight_ = value;
  TraceSelection("CSelectionAdapter::set_MaxResHeight - value=%d", value);
}

void CSelectionAdapter::set_MaxResWidth(int value) {
  maxResWidth_ = value;
  TraceSelection("CSelectionAdapter::set_MaxResWidth - value=%d", value);
}

void CSelectionAdapter::SetViewRect(int x, int y, int width, int height) {
  view_ = {float(x), float(y), float(width), float(height)};
  // Must come before Layout, which passes on the scale computed here.
  ComputeFitZoom();
  Layout();
}

bool CSelectionAdapter::LoadPicture(const std::filesystem::path& path) {
  holder_.Load(path);
  // Sets the zoom that the zoomed sizes below depend on. Layout is not run here, so the caller has
  // to run it before painting.
  AdaptImageOnNew();
  frame_.SetHeight(float(holder_.GetZoomedHeight()));
  frame_.SetWidth(float(holder_.GetZoomedWidth()));
  ComputeFitZoom();
  return true;
}

// Needs the maxima set first: while they are still 0, a picture with a size gets zoom 0.
void CSelectionAdapter::AdaptImageOnNew() {
  const double w = holder_.GetWidth(), h = holder_.GetHeight();
  const bool heightTooBig = h > maxResHeight_, widthTooBig = w > maxResWidth_;
  TraceSelection(
      "CSelectionAdapter::AdaptImageOnNew - Height? %s (Irh=%f ; MaxResHeight=%d) - Width? %s (Irw=%f ; MaxResWidth=%d)",
      TrueFalse(heightTooBig), h, maxResHeight_, TrueFalse(widthTooBig), w, maxResWidth_);
  float zoom = 1.0f;
  if (heightTooBig && widthTooBig) {
    // Tests whether the width would still be too large once the height is brought to its maximum.
    // For 800 × 600 in 240 × 320 that width is 426.7, so the width decides: zoom 0.3, giving 240 ×
    // 180. Equal proportions go by the height.
    if ((w / h) * maxResHeight_ - maxResWidth_ >= 0.001) {
      zoom = float(maxResWidth_ / w);
      TraceSelection("CSelectionAdapter::AdaptImageOnNew - Adapt HW with w - Iaw=%f, ZoomI=%f", w, zoom);
    } else {
      zoom = float(maxResHeight_ / h);
      TraceSelection("CSelectionAdapter::AdaptImageOnNew - Adapt HW with h - Iah=%f, ZoomI=%f", h, zoom);
    }
  } else if (heightTooBig) {
    zoom = float(maxResHeight_ / h);
    TraceSelection("CSelectionAdapter::AdaptImageOnNew - Adapt H- Iah=%f, ZoomI=%f", h, zoom);
  } else if (widthTooBig) {
    zoom = float(maxResWidth_ / w);
    TraceSelection("CSelectionAdapter::AdaptImageOnNew - Adapt W - Iaw=%f, ZoomI=%f", w, zoom);
  }
  // A negative maximum (a phone record gone wrong) shrinks nothing below 0.
  holder_.SetZoom(std::max(zoom, 0.0f));
  holder_.SetOffsetX(0.0f);
  holder_.SetOffsetY(0.0f);
  TraceSelection("OUT CSelectionAdapter::AdaptImageOnNew");
}

void CSelectionAdapter::ComputeFitZoom() {
  const float frameW = frame_.GetWidth(), frameH = frame_.GetHeight();
  // A frame without size has nothing to fit; a view narrower than its two
  // margins fits the frame into one pixel rather than into a negative room,
  // so the scale stays positive and every division by it finite.
  if (!(frameW > 0.0f) || !(frameH > 0.0f)) {
    scale_ = 1.0f;
    return;
  }
  const float availW = std::max(view_.width - 2 * margin_, 1.0f);
  const float availH = std::max(view_.height - 2 * margin_, 1.0f);
  // A frame too high takes the height's scale only if its width then fits as well. A view of 640 ×
  // 480 leaves 600 × 440 inside the margins; a frame of 800 × 600 would be 586.7 wide at that
  // height, so the scale is 440 / 600.
  if (frameH > availH) {
    if (frameW <= availW || frame_.GetAspect() * availH < availW)
      scale_ = availH / frameH;
    else
      scale_ = availW / frameW;
  } else {
    scale_ = frameW <= availW ? 1.0f : availW / frameW;
  }
}

void CSelectionAdapter::Drag(float dx, float dy, int mode, int handle) {
  if (mode == 1) holder_.Pan(dx, dy, handle, scale_);
  // The frame stays centred, so a move counts twice and is divided by the scale: 10 pixels on the
  // right edge at scale 0.5 add 40 to the width, before the limits apply.
  if (mode == 2) frame_.Resize(dx, dy, handle, scale_);
}

void CSelectionAdapter::Layout() {
  // Picture and frame must get the same scale and view, because Paint subtracts their positions to
  // find the crop.
  holder_.Layout(scale_, view_.x, view_.y, view_.width, view_.height);
  frame_.Layout(scale_, view_.x, view_.y, view_.width, view_.height);
}

void CSelectionAdapter::Paint(plat::Bitmap& target) {
  if (!holder_.HasPicture()) return;
  plat::Bitmap* compose = MakeComposeBitmap(canvasCompose_, view_.width, view_.height, 0xFF000000);
  if (compose == nullptr) return;
  if (holder_.Draw(*compose) != plat::ImageStatus::Ok) {
    plat::ui::Font font;
    font.CreatePointFont(140, "Verdana");
    // Shortened before it is measured, so that the centring uses the text really drawn.
    const std::string text = plat::ui::ElideBitmapText(NoDecoderText(), font, int(compose->Width()));
    const plat::ui::Size extent = plat::ui::MeasureBitmapText(text, font);
    plat::ui::DrawBitmapText(*compose, text, (int(compose->Width()) - extent.cx) / 2,
                             (int(compose->Height()) - extent.cy) / 2, font, 0xFFFFFFFF);
  } else {
    frame_.DrawOverlay(*compose);
    // The crop is drawn from the picture's own bitmap, not from the canvas, so masks and outline
    // never get into it. Dividing by the scale brings the drawn position into the frame's units:
    // at scale 0.5, a picture at 20 and a frame at 70 become 40 and 140, and the crop starts 100
    // pixels into the picture.
    if (const plat::Bitmap* source = holder_.GetRenderSource())
      frame_.RenderCrop(*source, holder_.GetDrawnX() / scale_, holder_.GetDrawnY() / scale_,
                        float(holder_.GetZoomedWidth()), float(holder_.GetZoomedHeight()));
  }
  CopyComposed(target, int(view_.x), int(view_.y), *compose);
}

void CSelectionAdapter::SetPreview(float x, float y, float w, float h) {
  preview_ = {x, y, w, h};
  // A phone without a screen size shows nothing rather than dividing by 0.
  ratioX_ = screenResWidth_ != 0 ? w / float(screenResWidth_) : 0.0f;
  ratioY_ = screenResHeight_ != 0 ? h / float(screenResHeight_) : 0.0f;
  TraceSelection("CSelectionAdapter::SetPreview - x=%f, y=%f, w=%f, h=%f, RatioX=%f, RatioX=%f", x, y, w, h, ratioX_,
                 ratioY_);
}

void CSelectionAdapter::PaintPreview(plat::Bitmap& target, float x, float y, float w, float h) {
  // Comes first because the ratios used below are computed there, in preview pixels per phone
  // pixel: 120 over a 240 wide screen gives 0.5.
  SetPreview(x, y, w, h);
  const plat::Bitmap* crop = frame_.GetCropBuffer();
  if (crop == nullptr) return;
  plat::Bitmap* compose = MakeComposeBitmap(previewCompose_, w, h, kPreviewBackground);
  if (compose == nullptr) return;
  // Fitted in phone pixels first, then scaled to the preview. A crop of 480 × 320 for a 240 × 320
  // screen becomes 240 × 160, and at ratio 0.5 is drawn 120 × 80. A smaller crop is not enlarged
  // to fill the screen.
  frame_.FitInto(float(screenResWidth_), float(screenResHeight_));
  const int drawnW = PreviewDrawnSide(frame_.GetFittedWidth(), ratioX_);
  const int drawnH = PreviewDrawnSide(frame_.GetFittedHeight(), ratioY_);
  if (drawnW > 0 && drawnH > 0) {
    // Centred from the drawn sides rather than the frame's fitted position, since evening the
    // sides may have changed them.
    const int offsetX = int((w - float(drawnW)) * 0.5f), offsetY = int((h - float(drawnH)) * 0.5f);
    plat::DrawImage(*compose, {offsetX, offsetY, drawnW, drawnH}, *crop,
                    {0, 0, float(crop->Width()), float(crop->Height())}, PictureDrawOptions());
  }
  CopyComposed(target, 0, 0, *compose);
}

void CSelectionAdapter::MakeScreenImage(std::unique_ptr<plat::Bitmap>& out) {
  // Cleared first, so that each early return leaves the caller with null and not an older picture.
  out.reset();
  const plat::Bitmap* crop = frame_.GetCropBuffer();
  if (crop == nullptr) return;
  // The result has the fitted size, without borders up to the screen's: a 480 × 320 crop for 240 ×
  // 320 gives a 240 × 160 bitmap. A screen size still at 0 fits to 0 and yields null.
  frame_.FitInto(float(screenResWidth_), float(screenResHeight_));
  const float fw = frame_.GetFittedWidth(), fh = frame_.GetFittedHeight();
  if (!(fw >= 1.0f) || !(fh >= 1.0f)) return;
  out = plat::Bitmap::Create(std::uint32_t(fw), std::uint32_t(fh), plat::PixelFormat::Argb32);
  if (!out) return;
  plat::DrawImage(*out, {0, 0, int(out->Width()), int(out->Height())}, *crop,
                  {0, 0, float(crop->Width()), float(crop->Height())}, PictureDrawOptions());
}

}  // namespace kvshx
