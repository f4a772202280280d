/*
 * Runs a dialog with four sliders whose values recolour a copy of the chosen part of a picture,
 * shown as a live preview. SetSourcePicture has to come before the dialog opens, because
 * initialisation sizes the preview from the rectangle it stores. After that a slider message leads
 * to Compute, which reads the sliders into the four values and rebuilds the adjusted bitmap, and
 * then to a repaint, where the background handler draws that bitmap.
 */
#include "kvshx/media/picture/editor/ColorSettingsDlg.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "kvshx/media/picture/editor/ColorMatrixBuilder.h"
#include "kvshx/media/picture/editor/PictureHolder.h"
#include "kvshx/media/picture/editor/TrackBarHelpers.h"
#include "kvshx/shell/window/NSDialog.h"
#include "ui_ColorSettingsDlg.h"
#include "platform/image/Draw.h"
#include "platform/ui/DeviceContext.h"

namespace kvshx {

namespace {

// Positions are whole steps of 0.05: contrast and gamma run from 4 to 80, so 0.2 to 4.0, with 20
// as the neutral 1.0; brightness runs from -20 to 20, so -1.0 to 1.0.
constexpr ColorSliderRow kColorSliderRows[] = {
    {CColorSettingsDlg::kBrightness, 1035, -20, 20, 0, 0.05f, 2},
    {CColorSettingsDlg::kContrast, 1038, 4, 80, 20, 0.05f, 2},
    {CColorSettingsDlg::kSaturation, 1042, 0, 60, 20, 0.05f, 2},
    {CColorSettingsDlg::kGamma, 502, 4, 80, 20, 0.05f, 2},
};

// The bitmap's pixels as a Qt image (a copy).
QImage ColorDialogImage(const plat::Bitmap& bitmap) {
  // The pixels are read as 32-bit ARGB, so a bitmap passed in must have that layout. The inner
  // QImage only borrows them; copy() makes one that owns its pixels.
  return QImage(bitmap.Row(0), int(bitmap.Width()), int(bitmap.Height()), bitmap.Stride(), QImage::Format_ARGB32)
      .copy();
}

// A copy of `source`'s rectangle, 32-bit ARGB; null when it is empty or
// cannot be allocated.
std::unique_ptr<plat::Bitmap> CloneColorRect(const plat::Bitmap& source, const plat::ImageRect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return nullptr;
  auto copy = plat::Bitmap::Create(std::uint32_t(rect.width), std::uint32_t(rect.height), plat::PixelFormat::Argb32);
  if (!copy) return nullptr;
  // The coordinates are not checked here, so the caller must pass a rectangle that lies inside the
  // source.
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x)
      copy->SetPixelArgb(std::uint32_t(x), std::uint32_t(y),
                         source.PixelArgb(std::uint32_t(rect.x + x), std::uint32_t(rect.y + y)));
  return copy;
}

void TileColorImage(QPainter& painter, const QImage& image, const QRect& area) {
  // An image without width or height would give a step of 0, and the loops below would not end.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
  for (int y = area.top(); y <= area.bottom(); y += image.height())
    for (int x = area.left(); x <= area.right(); x += image.width()) painter.drawImage(QPoint(x, y), image);
}

}  // namespace

CColorSettingsDlg::CColorSettingsDlg(plat::ui::Window* parent)
    : Dialog(Template(), parent) {
  // The trackbar that moved is named by lParam.
  messageMap().OnMessage(plat::WM_HSCROLL, [this](plat::WParam, plat::LParam lParam) -> plat::LResult {
    if (FindSliderRow(int(lParam)) != nullptr) OnSliderMoved(int(lParam));
    return 0;
  });
  messageMap().OnCommand(kNeutral, [this] { OnNeutral(); });
  // Both buttons just end the dialog. The four values keep what Compute last stored whichever one
  // was used, so the caller has to go by the result, 1 or 2.
  messageMap().OnCommand(1, [this] { EndDialog(1); });
  messageMap().OnCommand(2, [this] { EndDialog(2); });
}

CColorSettingsDlg::~CColorSettingsDlg() = default;

plat::ui::DialogTemplate CColorSettingsDlg::Template() {
  return LanguageDialogTemplate(plat::ui::UiTemplate<Ui::ColorSettingsDlg>(kTemplateId));
}

const ColorSliderRow* CColorSettingsDlg::FindSliderRow(int trackbarId) {
  for (const ColorSliderRow& row : kColorSliderRows)
    if (row.trackbarId == trackbarId) return &row;
  return nullptr;
}

float CColorSettingsDlg::GetSliderValue(plat::ui::Window& dialog, int trackbarId) {
  const ColorSliderRow* row = FindSliderRow(trackbarId);
  return row == nullptr ? 0.0f : float(GetTrackBarPos(dialog, trackbarId)) * row->factor;
}

float CColorSettingsDlg::GetSliderDefault(int trackbarId) {
  const ColorSliderRow* row = FindSliderRow(trackbarId);
  return row == nullptr ? 0.0f : float(row->defaultPosition) * row->factor;
}

std::string CColorSettingsDlg::FormatSliderValue(int trackbarId, float value) {
  const ColorSliderRow* row = FindSliderRow(trackbarId);
  if (row == nullptr) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%0.*f", row->decimals, double(value));
  return text;
}

// Fits the rectangle into the area with its proportions kept. The longer side is filled first, and
// when the other side then sticks out, that one is filled instead: 400 × 300 in 200 × 100 would
// need a height of 150, so the height becomes 100 and the width 133.
plat::ui::Size CColorSettingsDlg::PreviewAreaFor(int rectWidth, int rectHeight, int areaWidth, int areaHeight) {
  if (rectWidth <= 0 || rectHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return {areaWidth, areaHeight};
  const double rw = rectWidth, rh = rectHeight, aw = areaWidth, ah = areaHeight;
  double w = aw, h = ah;
  if (rh > rw) {
    w = rw / (rh / ah);
    if (w > aw) {
      w = aw;
      h = rh / (rw / aw);
    }
  } else {
    h = rh / (rw / aw);
    // The wide case checked like the tall one, so the preview never leaves its area.
    if (h > ah) {
      h = ah;
      w = rw / (rh / ah);
    }
  }
  return {int(w), int(h)};
}

void CColorSettingsDlg::SetSourcePicture(const plat::Bitmap& picture, int left, int top, int right, int bottom) {
  working_ = CloneColorRect(picture, {0, 0, int(picture.Width()), int(picture.Height())});
  // Kept within the picture, so a rectangle past its edges reads nothing outside.
  left = std::clamp(left, 0, int(picture.Width()));
  // Each far edge is clamped after its near edge, which is its lower bound. In a picture 100 wide,
  // 120 to 150 becomes 100 to 100: an empty rectangle, for which Compute makes no preview.
  right = std::clamp(right, left, int(picture.Width()));
  top = std::clamp(top, 0, int(picture.Height()));
  bottom = std::clamp(bottom, top, int(picture.Height()));
  sourceRect_ = {left, top, right - left, bottom - top};
}

void CColorSettingsDlg::SetImages(const plat::Bitmap* background, const plat::Bitmap* header,
                                  const plat::Bitmap* logo) {
  // Only the pointers are kept, so the three bitmaps must stay alive as long as the dialog paints;
  // a null one is skipped there.
  background_ = background;
  header_ = header;
  logo_ = logo;
}

bool CColorSettingsDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (QWidget* area = FindControl(kPreviewArea)) {
    const plat::ui::Size size = PreviewAreaFor(sourceRect_.width, sourceRect_.height, area->width(), area->height());
    area->resize(size.cx, size.cy);
  }
  for (const ColorSliderRow& row : kColorSliderRows) {
    SetTrackBarRange(*this, row.trackbarId, row.low, row.high);
    SetTrackBarPos(*this, row.trackbarId, row.defaultPosition);
  }
  SetToDefaults();
  // SetToDefaults moves the sliders but leaves these values alone. They must be read before
  // Compute, which overwrites them from the sliders.
  const float stored[4] = {brightness, contrast, saturation, gamma};
  const int ids[4] = {kBrightness, kContrast, kSaturation, kGamma};
  for (int i = 0; i < 4; ++i) {
    const ColorSliderRow* row = FindSliderRow(ids[i]);
    // Rounds to the nearest step, also below zero: -0.35 is position -7, and floor(-6.5) gives
    // that where a plain cast would give -6. A value between steps snaps, so 1.02 becomes position
    // 20 and Compute stores 1.00.
    SetTrackBarPos(*this, ids[i], int(std::floor(stored[i] / row->factor + 0.5f)));
    WriteValueText(ids[i]);
  }
  Compute();
  return true;
}

void CColorSettingsDlg::SetToDefaults() {
  for (const ColorSliderRow& row : kColorSliderRows) {
    SetTrackBarPos(*this, row.trackbarId, row.defaultPosition);
    WriteValueText(row.trackbarId);
  }
  if (FindControl(kNeutral) != nullptr) GetDlgItem(kNeutral)->EnableWindow(false);
}

void CColorSettingsDlg::WriteValueText(int trackbarId) {
  const ColorSliderRow* row = FindSliderRow(trackbarId);
  if (row == nullptr) return;
  SetDlgItemText(row->valueTextId, FormatSliderValue(trackbarId, GetSliderValue(*this, trackbarId)));
}

void CColorSettingsDlg::OnSliderMoved(int trackbarId) {
  WriteValueText(trackbarId);
  Compute();
  RedrawPreview();
  GetDlgItem(kNeutral)->EnableWindow(true);
}

void CColorSettingsDlg::OnNeutral() {
  SetToDefaults();
  Compute();
  RedrawPreview();
}

void CColorSettingsDlg::Compute() {
  // Dropped first, so a failure below leaves no preview instead of an outdated one.
  adjusted_.reset();
  if (!working_) return;
  // Starts from the untouched working copy each time, so successive slider moves do not add up.
  adjusted_ = CloneColorRect(*working_, sourceRect_);
  if (!adjusted_) return;
  brightness = GetSliderValue(*this, kBrightness);
  contrast = GetSliderValue(*this, kContrast);
  saturation = GetSliderValue(*this, kSaturation);
  gamma = GetSliderValue(*this, kGamma);
  // The adjusted pixels replace the plain ones (composing the picture over
  // itself would thicken its translucent parts).
  const std::unique_ptr<plat::Bitmap> plain = adjusted_->Clone();
  if (!plain) return;
  const int w = int(adjusted_->Width()), h = int(adjusted_->Height());
  plat::FillRect(*adjusted_, {0, 0, w, h}, 0);
  plat::DrawImage(*adjusted_, {0, 0, w, h}, *plain, {0, 0, float(w), float(h)},
                  MakeColorAdjustment(brightness, contrast, saturation, gamma));
}

void CColorSettingsDlg::RedrawPreview() { Invalidate(false); }

bool CColorSettingsDlg::OnEraseBackground(plat::ui::DeviceContext& dc) {
  QPainter& painter = dc.painter();
  const QWidget* self = dialogWidget();
  if (self == nullptr) return false;
  const QRect client = self->rect();
  painter.fillRect(client, QColor(94, 159, 193));
  if (background_ != nullptr) TileColorImage(painter, ColorDialogImage(*background_), client);
  int headerHeight = 0;
  if (header_ != nullptr) {
    headerHeight = int(header_->Height());
    TileColorImage(painter, ColorDialogImage(*header_), QRect(0, 0, client.width(), headerHeight));
  }
  if (logo_ != nullptr) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Centres the logo in the header, then lifts it 2 pixels: header 60 and logo 40 give 8. The
    // floor matters when the logo is taller: 20 and 31 give -8, where integer division would give
    // -7.
    const int y = int(std::floor((headerHeight - int(logo_->Height())) / 2.0)) - 2;
    painter.drawImage(QPoint(5, y), ColorDialogImage(*logo_));
  }
  const QWidget* area = FindControl(kPreviewArea);
  // PreviewAreaFor rounds down, so a very flat rectangle can come out with height 0, as 10000 × 10
  // does in 200 × 150; nothing is drawn for a side of 0.
  if (adjusted_ && area != nullptr && area->width() > 0 && area->height() > 0) {
    auto shown = plat::Bitmap::Create(std::uint32_t(area->width()), std::uint32_t(area->height()), plat::PixelFormat::Argb32);
    if (shown) {
      plat::DrawImage(*shown, {0, 0, area->width(), area->height()}, *adjusted_,
                      {0, 0, float(adjusted_->Width()), float(adjusted_->Height())}, PictureDrawOptions());
      painter.drawImage(area->pos(), ColorDialogImage(*shown));
    }
  }
  return true;
}

}  // namespace kvshx
