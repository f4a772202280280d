/*
 * Runs the editing pane of a phone picture: it turns mouse, zoom, rotation, colour and fit
 * commands into changes of the canvas's picture and crop frame, then repaints the canvas and the
 * preview. Hovering picks a drag mode and object, a press records the starting point, and each
 * move hands the distance since the last point to the canvas, which is rescaled, laid out and
 * painted in that order. Mouse input and nudges are ignored unless IsEditingAllowed holds. Code
 * that changes the bitmap in place must call BitmapChanged before the next paint, and the view is
 * reset after a zoom or a turn.
 */
#include "kvshx/media/picture/editor/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "kvshx/media/picture/editor/ColorMatrixBuilder.h"
#include "kvshx/media/picture/editor/ColorSettingsDlg.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/image/Draw.h"
#include "platform/ui/Cursor.h"

namespace kvshx {

namespace {

// Side of one zoom icon in pixels; icon n begins at x = 32·n of the strip.
constexpr int kZoomIconSide = 32;

// The right and bottom edges are outside, so two strips that touch do not both claim a point, and
// a strip without width or height is never hit.
bool StripHit(const plat::ImageRectF& r, float x, float y) {
  return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// A format may use just the first number; printf evaluates and ignores surplus arguments. Text
// beyond 255 characters is cut.
std::string FormatStatus(const char* format, int a, int b) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Brightness, contrast, saturation, gamma: colours_ is read by index in this same order.
std::array<float, 4> ColourDefaults() {
  return {CColorSettingsDlg::GetSliderDefault(CColorSettingsDlg::kBrightness),
          CColorSettingsDlg::GetSliderDefault(CColorSettingsDlg::kContrast),
          CColorSettingsDlg::GetSliderDefault(CColorSettingsDlg::kSaturation),
          CColorSettingsDlg::GetSliderDefault(CColorSettingsDlg::kGamma)};
}

// Sides too large for an int count as the largest one.
int TruncatedSide(double side) {
  // Written as a negated comparison so that NaN, for which every comparison is false, gives 0 as
  // well. Converting a double out of int's range would be undefined behaviour, hence both bounds.
  if (!(side > -2147483648.0)) return 0;
  return side >= 2147483647.0 ? 2147483647 : int(side);
}

}  // namespace

std::array<float, 4> CPictures::DefaultColourSettings() { return ColourDefaults(); }

void CPictures::FocusHost() {
  if (GetHost() != nullptr) GetHost()->SetFocusToList();
}

void CPictures::SetPhone(int screenWidth, int screenHeight, int maxWidth, int maxHeight, int previewWidth,
                         int previewHeight) {
  canvas_.set_ScreenResWidth(screenWidth);
  canvas_.set_ScreenResHeight(screenHeight);
  canvas_.set_MaxResWidth(maxWidth);
  canvas_.set_MaxResHeight(maxHeight);
  previewWidth_ = previewWidth;
  previewHeight_ = previewHeight;
  // Dropped first, so that a preview size of 0 leaves no surface and the preview painting then
  // does nothing. Nothing is repainted here.
  previewSurface_.reset();
  if (previewWidth > 0 && previewHeight > 0)
    previewSurface_ = plat::Bitmap::Create(std::uint32_t(previewWidth), std::uint32_t(previewHeight), plat::PixelFormat::Argb32);
}

void CPictures::SetEditWindowSize(int width, int height) {
  // Negative sizes count as 0, which leaves the pane without a canvas surface; the view still
  // follows the new size.
  clientWidth_ = std::max(width, 0);
  clientHeight_ = std::max(height, 0);
  canvasSurface_.reset();
  if (clientWidth_ > 0 && clientHeight_ > 0)
    canvasSurface_ = plat::Bitmap::Create(std::uint32_t(clientWidth_), std::uint32_t(clientHeight_), plat::PixelFormat::Argb32);
  ResetView();
}

void CPictures::ResetView() { canvas_.SetViewRect(0, 0, clientWidth_, clientHeight_); }

void CPictures::LoadForEditing(const std::filesystem::path& path) {
  // The state flags are put back before the load because IsEditingAllowed, asked further down,
  // depends on them as well as on pictureShown_.
  modified_ = false;
  enabled_.cancelAll = false;
  readOnly_ = deleted_ = openElsewhere_ = false;
  editable_ = true;
  SetCursor(Cursor::Arrow);
  dragMode_ = kModeNone;
  dragObject_ = kNothing;
  lastX_ = lastY_ = 0;
  colours_ = ColourDefaults();
  autoFit_ = false;
  canvas_.GetFrame().SetFitMode(false);
  canvas_.LoadPicture(path);
  // The bitmap is asked, not HasPicture, which is true even for a file that could not be decoded.
  pictureShown_ = canvas_.GetPicture().GetBitmap() != nullptr;
  // Loading into the holder leaves its zoom as it is, so the pane takes the value from there
  // instead of assuming 1.
  zoom_ = canvas_.GetPicture().GetZoom();
  ResetView();
  const bool allowed = IsEditingAllowed();
  enabled_.rotateLeft = enabled_.rotateRight = enabled_.zoomSlider = enabled_.colourSettings = enabled_.autoFit = allowed;
  SyncZoomControls(zoom_);
  Repaint();
  UpdateStatusTexts(-1, -1);
}

// The zoom is set directly rather than through SetZoomLevel, so it need not be one of the table's
// levels and the picture is not marked as modified, though cancelling becomes possible.
void CPictures::RestoreView(float zoom, float offsetX, float offsetY, float frameWidth, float frameHeight) {
  zoom_ = zoom;
  CPictureHolder& picture = canvas_.GetPicture();
  picture.SetZoom(zoom);
  picture.SetOffsetX(offsetX);
  picture.SetOffsetY(offsetY);
  canvas_.GetFrame().SetWidth(frameWidth);
  canvas_.GetFrame().SetHeight(frameHeight);
  ResetView();
  enabled_.cancelAll = true;
  SyncZoomControls(zoom_);
  Repaint();
}

bool CPictures::IsEditingAllowed() const { return pictureShown_ && !openElsewhere_ && editable_ && !readOnly_; }

// The host hears of the change only in the import wizard, and only when the caller asks for it.
void CPictures::SetModified(bool modified, bool notifyHost) {
  modified_ = modified;
  EnableCancelAll();
  if (notifyHost && InImportWizard() && GetHost() != nullptr) GetHost()->OnPictureModified();
}

// The exact float comparison works for values copied from the table. A zoom brought in by a load
// or by RestoreView may match none, which gives -1.
int CPictures::FindZoomIndex(float value) {
  for (int i = 0; i < kZoomLevelCount; ++i)
    if (kZoomLevels[std::size_t(i)] == value) return i;
  return -1;
}

void CPictures::SetZoomLevel(int index) {
  // Choosing the current level again returns here, so it neither marks the picture as modified nor
  // repaints.
  if (index < 0 || index >= kZoomLevelCount || kZoomLevels[std::size_t(index)] == zoom_) return;
  modified_ = true;
  EnableCancelAll();
  zoom_ = kZoomLevels[std::size_t(index)];
  canvas_.GetPicture().SetZoom(zoom_);
  ResetView();
  PaintCanvas();
  // The slider and its icon are not moved by this method; callers do that through SyncZoomControls
  // or ShowZoomIndex.
  FocusHost();
}

void CPictures::ZoomIn() {
  const int index = FindZoomIndex(zoom_);
  // From a zoom outside the table there is no next level, so the step does nothing, as it does at
  // the last one.
  if (index < 0 || index + 1 >= kZoomLevelCount) return;
  SetZoomLevel(index + 1);
  SyncZoomControls(zoom_);
}

void CPictures::ZoomOut() {
  const int index = FindZoomIndex(zoom_);
  // Covers both a zoom outside the table (-1) and the first level (0).
  if (index < 1) return;
  SetZoomLevel(index - 1);
  SyncZoomControls(zoom_);
}

void CPictures::ShowZoomIndex(int index) {
  // Two neighbouring levels share an icon: 6 and 7 both show icon 3, cut from x = 96 of the strip.
  // The icon bitmap is rebuilt only when this number changes, the slider position every time.
  const int icon = index / 2;
  if (icon != zoomIcon_) {
    zoomIcon_ = icon;
    zoomIconBitmap_.reset();
    if (zoomStrip_ != nullptr) {
      zoomIconBitmap_ = plat::Bitmap::Create(kZoomIconSide, kZoomIconSide, plat::PixelFormat::Argb32);
      if (zoomIconBitmap_)
        plat::DrawImage(*zoomIconBitmap_, {0, 0, kZoomIconSide, kZoomIconSide}, *zoomStrip_,
                        {float(icon * kZoomIconSide), 0, float(kZoomIconSide), float(kZoomIconSide)},
                        {plat::InterpolationMode::NearestNeighbor, plat::WrapMode::Clamp, {}, 1.0f});
    }
  }
  sliderPosition_ = index;
}

// Without `apply` only the slider and the icon move, and the picture keeps its zoom.
void CPictures::SetZoomIndex(int index, bool apply) {
  if (index < 0 || index >= kZoomLevelCount) return;
  ShowZoomIndex(index);
  if (apply) SetZoomLevel(index);
}

void CPictures::SyncZoomControls(float value) {
  const int index = FindZoomIndex(value);
  // A zoom outside the table is shown at position 8; the zoom itself stays as it is.
  ShowZoomIndex(index < 0 ? 8 : index);
}

void CPictures::Rotate(plat::RotateFlip how) {
  SetModified(true, true);
  const Cursor before = cursor_;
  SetCursor(Cursor::Wait);
  captured_ = true;
  if (plat::Bitmap* bitmap = canvas_.GetPicture().GetBitmap()) {
    bitmap->Rotate(how);
    // The holder's reduced copies still show the old orientation, and below zoom 1 the picture
    // would go on being drawn from them.
    canvas_.GetPicture().BitmapChanged();
    // Comes after the bitmap is turned, because the fitted case reads the picture's new width and
    // height.
    TurnFrameWithPicture(how == plat::RotateFlip::Rotate90);
  }
  SetCursor(before);
  captured_ = false;
  ResetView();
  Repaint();
  FocusHost();
}

// Without fit, width and height change places and the pan offset turns by the same quarter. With y
// pointing down, an offset of (10, 0) to the right becomes (0, 10), downwards, when turned
// clockwise.
void CPictures::TurnFrameWithPicture(bool clockwise) {
  CSelectionFrame& frame = canvas_.GetFrame();
  CPictureHolder& picture = canvas_.GetPicture();
  const float w = frame.GetWidth(), h = frame.GetHeight();
  const float ox = picture.GetOffsetX(), oy = picture.GetOffsetY();
  if (!autoFit_) {
    // The frame turns with the picture: the part it held stays inside it,
    // and a landscape crop of a picture turned upright becomes upright too.
    frame.SetWidth(h);
    frame.SetHeight(w);
    picture.SetOffsetX(clockwise ? -oy : oy);
    picture.SetOffsetY(clockwise ? ox : -ox);
    return;
  }
  // Fitted to the phone's screen the frame keeps its shape; it shrinks to
  // stay inside the turned picture, over the picture's middle.
  const float pw = float(picture.GetZoomedWidth()), ph = float(picture.GetZoomedHeight());
  // One scale for both sides keeps the shape. A 360 x 240 frame over a picture now 300 x 400 gets
  // min(300/360, 400/240) = 0.833 and becomes 300 x 200; a frame that already fits keeps its size.
  if (w > 0 && h > 0 && (w > pw || h > ph)) {
    const float scale = std::min(pw / w, ph / h);
    frame.SetWidth(w * scale);
    frame.SetHeight(h * scale);
  }
  picture.SetOffsetX(0.0f);
  picture.SetOffsetY(0.0f);
}

void CPictures::RotateLeft() { Rotate(plat::RotateFlip::Rotate270); }

void CPictures::RotateRight() { Rotate(plat::RotateFlip::Rotate90); }

// The dialog previews on the crop alone, but what is accepted is applied to the whole picture. It
// starts from the settings last applied, and any result other than 1 leaves picture and settings
// alone.
void CPictures::AdjustColours(plat::ui::Window* parent) {
  const plat::Bitmap* crop = canvas_.GetFrame().GetCropBuffer();
  if (crop != nullptr) {
    CColorSettingsDlg dialog(parent);
    dialog.SetSourcePicture(*crop, 0, 0, TruncatedSide(canvas_.GetFrame().GetWidth()),
                            TruncatedSide(canvas_.GetFrame().GetHeight()));
    dialog.brightness = colours_[0];
    dialog.contrast = colours_[1];
    dialog.saturation = colours_[2];
    dialog.gamma = colours_[3];
    if (dialog.DoModal() == 1) ApplyColourSettings(dialog.brightness, dialog.contrast, dialog.saturation, dialog.gamma);
  }
  Repaint();
}

// The bitmap itself is altered and no untouched copy is kept here, so a second application works
// on the result of the first.
void CPictures::ApplyColourSettings(float brightness, float contrast, float saturation, float gamma) {
  colours_ = {AdjustedBrightness(brightness, contrast), contrast, saturation, gamma};
  if (plat::Bitmap* bitmap = canvas_.GetPicture().GetBitmap()) {
    // Drawn from a copy into the cleared picture, so the adjusted pixels
    // replace the old ones (translucent ones are not composed over themselves).
    if (std::unique_ptr<plat::Bitmap> plain = bitmap->Clone()) {
      const int w = int(bitmap->Width()), h = int(bitmap->Height());
      plat::FillRect(*bitmap, {0, 0, w, h}, 0);
      plat::DrawImage(*bitmap, {0, 0, w, h}, *plain, {0, 0, float(w), float(h)},
                      MakeColorAdjustment(colours_[0], colours_[1], colours_[2], colours_[3]));
      // Without this a picture zoomed below 1 would still be drawn from a reduced copy with the
      // old colours.
      canvas_.GetPicture().BitmapChanged();
    }
  }
  SetModified(true, true);
  Repaint();
}

void CPictures::ToggleAutoFit() {
  autoFit_ = !autoFit_;
  CSelectionFrame& frame = canvas_.GetFrame();
  // Switching off only frees the frame; it keeps the size the fit gave it.
  if (!autoFit_) {
    frame.SetFitMode(false);
    PaintCanvas();
    FocusHost();
    return;
  }
  const double W = canvas_.get_ScreenResWidth(), H = canvas_.get_ScreenResHeight();
  const double w = frame.GetWidth(), h = frame.GetHeight();
  // Without a screen size there is no aspect to follow: the frame stays.
  if (W > 0 && H > 0 && w > 0 && h > 0) {
    double width = w, height = h;
    // The frame is wider in proportion than the screen, so its height leads and the width follows
    // from it, which cannot exceed the old width. For a 240 x 320 screen, a 300 x 200 frame
    // becomes 150 x 200 at once, since 200 is not above 320. From 900 x 601 the height 601 gives
    // the width 450.75, so the next one is tried, and 600 x 240 / 320 = 450 ends the search.
    if (W / H < w / h) {
      // The height is kept, shrunk a pixel at a time while it is taller than
      // the screen and the width it gives is not whole.
      for (double i = 0;; ++i) {
        height = std::trunc(h) - i;
        width = W * height / H;
        if (height <= H || std::fabs(std::floor(width) - width) <= 0.0000001) break;
      }
    } else {
      // The same search led by the width: with that screen a 401 x 900 frame goes through 401 and
      // 400, whose heights are fractions, to 399 x 532.
      for (double i = 0;; ++i) {
        width = std::trunc(w) - i;
        height = H * width / W;
        if (width <= W || std::fabs(std::floor(height) - height) <= 0.0000001) break;
      }
    }
    frame.SetHeight(float(height));
    frame.SetWidth(float(width));
  }
  frame.SetFitMode(true);
  ResetView();
  Repaint();
  FocusHost();
  SetModified(true, true);
  UpdateStatusTexts(-1, -1);
}

void CPictures::SetCursor(Cursor cursor) {
  // The desktop's cursor numbers of the pane's cursors, in their order.
  static constexpr std::uint32_t kCursorIds[] = {32512, 32642, 32645, 32643, 32644, 32646, 32514};
  // The previous cursor tells a real entry into or exit from waiting. Setting Wait twice therefore
  // does not overwrite the saved shape with the waiting one.
  const Cursor previous = std::exchange(cursor_, cursor);
  // Waiting shows over every window while the work lasts; the shapes of
  // the hover show over the edit window until the pointer moves on.
  if (cursor == Cursor::Wait && previous != Cursor::Wait)
    waitRestore_ = std::uint32_t(plat::ui::SetCursor(plat::ui::CursorShape::Wait));
  if (cursor != Cursor::Wait && previous == Cursor::Wait)
    (void)plat::ui::SetCursor(plat::ui::CursorShape(waitRestore_));
  if (const NSWindowHandle edit = GetEditWindow())
    (void)NSSetWindowCursor(edit, kCursorIds[static_cast<std::size_t>(cursor)]);
}

void CPictures::OnLButtonDown(unsigned keys, int x, int y) {
  // The comparison is exact: a press with another button or a modifier key reported along with it
  // starts no drag.
  if (keys != kLeftButton || !IsEditingAllowed()) return;
  // A zoom, a turn or a fit since the last hover moved the picture and the
  // frame under a pointer that stayed still: what is dragged is what lies
  // under the press now.
  HoverAt(x, y);
  lastX_ = x;
  lastY_ = y;
  captured_ = true;
  SetModified(true, true);
}

void CPictures::HoverAt(int x, int y) {
  const CSelectionFrame& frame = canvas_.GetFrame();
  const float px = float(x), py = float(y);
  const bool left = StripHit(frame.GetLeftStrip(), px, py), right = StripHit(frame.GetRightStrip(), px, py);
  const bool top = StripHit(frame.GetTopStrip(), px, py), bottom = StripHit(frame.GetBottomStrip(), px, py);
  const bool inside = canvas_.GetPicture().HitTest(px, py);
  int mode = kModeNone;
  // A fitted frame has no handles, so then only the picture can be picked up.
  if (!autoFit_) {
    // A corner is where two strips overlap, so corners are tested before plain edges. On a frame
    // so small that opposite strips overlap, this order decides: bottom with right wins over
    // bottom with left.
    if (left && top)
      mode = CSelectionFrame::kTopLeft;
    else if (bottom)
      mode = right ? CSelectionFrame::kBottomRight
             : left ? CSelectionFrame::kBottomLeft
             : top  ? CSelectionFrame::kTop
                    : CSelectionFrame::kBottom;
    else if (right)
      mode = top ? CSelectionFrame::kTopRight : CSelectionFrame::kRight;
    else if (left)
      mode = CSelectionFrame::kLeft;
    else if (top)
      mode = CSelectionFrame::kTop;
  }
  if (mode == kModeNone && inside) mode = kModeMove;
  // Indexed by the handle's mode, so the handle values must lie from 0 to 7 and below kModeMove,
  // and kModeNone above it. Opposite handles, four entries apart, share a shape.
  static constexpr Cursor kHandleCursors[8] = {Cursor::SizeNWSE, Cursor::SizeNS, Cursor::SizeNESW, Cursor::SizeWE,
                                               Cursor::SizeNWSE, Cursor::SizeNS, Cursor::SizeNESW, Cursor::SizeWE};
  dragMode_ = mode;
  dragObject_ = mode < kModeMove ? kTheFrame : mode == kModeMove ? kThePicture : kNothing;
  SetCursor(mode < kModeMove ? kHandleCursors[mode] : mode == kModeMove ? Cursor::SizeAll : Cursor::Arrow);
}

// Takes a distance, not a position; the drag mode and object must have been chosen before.
void CPictures::ApplyDrag(int dx, int dy) {
  canvas_.Drag(float(dx), float(dy), dragObject_, dragMode_);
  // The scale first, then the layout at that scale, so that the crop is
  // rendered from the place the picture is drawn at.
  canvas_.ComputeFitZoom();
  canvas_.Layout();
  PaintCanvas();
  PaintPreview();
  FocusHost();
}

void CPictures::DragTo(int x, int y) {
  if (autoFit_) {
    // Outside the picture the last point is not advanced. A drag that leaves at x = 100 and comes
    // back at x = 140 then moves the picture by the whole 40.
    if (!canvas_.GetPicture().HitTest(float(x), float(y))) {
      UpdateStatusTexts(x, y);
      return;
    }
    dragMode_ = kModeMove;
    dragObject_ = kThePicture;
    SetCursor(Cursor::SizeAll);
  }
  ApplyDrag(x - lastX_, y - lastY_);
  lastX_ = x;
  lastY_ = y;
}

void CPictures::OnMouseMove(unsigned keys, int x, int y) {
  if (!IsEditingAllowed()) return;
  if ((keys & kLeftButton) == 0) {
    HoverAt(x, y);
    UpdateStatusTexts(x, y);
    return;
  }
  // While the button is held the pointer is not tested against the strips again, so a handle stays
  // gripped even when the pointer runs ahead of it.
  DragTo(x, y);
}

void CPictures::OnLButtonUp(unsigned /*keys*/, int x, int y) {
  if (!IsEditingAllowed()) return;
  // The release adds the distance since the last move; a fitted picture stays where the last move
  // left it.
  if (!autoFit_) {
    ApplyDrag(x - lastX_, y - lastY_);
    lastX_ = x;
    lastY_ = y;
  }
  captured_ = false;
}

void CPictures::NudgePicture(int dx, int dy) {
  if (!IsEditingAllowed()) return;
  SetModified(true, true);
  // The move is presented as a drag of the picture from the middle of the window, whatever the
  // pointer was over; the next hover or press chooses the object anew.
  const int cx = clientWidth_ / 2, cy = clientHeight_ / 2;
  lastX_ = cx;
  lastY_ = cy;
  dragMode_ = kModeMove;
  dragObject_ = kThePicture;
  ApplyDrag(dx, dy);
  lastX_ = cx + dx;
  lastY_ = cy + dy;
}

void CPictures::UpdateStatusTexts(int mouseX, int mouseY) {
  if (!IsEditingAllowed()) {
    // A picture shown that cannot be edited still has its own size.
    if (pictureShown_ && canvas_.GetPicture().GetWidth() > 0)
      pictureSizeText_ = FormatStatus(": %d x %d ", TruncatedSide(canvas_.GetPicture().GetWidth()),
                                      TruncatedSide(canvas_.GetPicture().GetHeight()));
    ShowPaneState();
    return;
  }
  const CPictureHolder& picture = canvas_.GetPicture();
  // A text is assigned only when it differs from the one held.
  auto set = [](std::string& field, std::string text) {
    if (field != text) field = std::move(text);
  };
  set(pictureSizeText_, FormatStatus(": %d x %d ", TruncatedSide(picture.GetWidth()), TruncatedSide(picture.GetHeight())));
  // -1 in either coordinate means no pointer position, and the last one shown stays.
  if (mouseX != -1 && mouseY != -1) set(mouseText_, FormatStatus(": %d,%d ", mouseX, mouseY));
  set(frameSizeText_, FormatStatus(": %d x %d ", TruncatedSide(canvas_.GetFrame().GetWidth()),
                                   TruncatedSide(canvas_.GetFrame().GetHeight())));
  set(zoomText_, FormatStatus(": %d %%", TruncatedSide(double(picture.GetZoom()) * 100.0), 0));
  ShowPaneState();
}

void CPictures::PaintCanvasSurface() {
  if (canvasSurface_) canvas_.Paint(*canvasSurface_);
}

void CPictures::PaintPreviewSurface() {
  if (!previewSurface_) return;
  // A read-only picture still gets its preview; one that is open elsewhere or not editable gets a
  // black area.
  if (!openElsewhere_ && editable_) {
    canvas_.PaintPreview(*previewSurface_, 0, 0, float(previewWidth_), float(previewHeight_));
    return;
  }
  plat::FillRect(*previewSurface_, {0, 0, previewWidth_, previewHeight_}, 0xFF000000);
}

void CPictures::Repaint() {
  PaintCanvas();
  PaintPreview();
}

}  // namespace kvshx
