/*
 * Paints a dialog's background from a picture or a solid colour and colours its static texts to
 * match. The setters store the picture and raise the bitmap flag, which the paint and colour
 * handlers read on each call; with neither flag set both handlers decline.
 */
#include "phonemanager/shell/dialogs/BackGroundDialog.h"

#include "platform/ui/DeviceContext.h"
#include "platform/ui/ResourceImages.h"

namespace dravinsel {

CBackGroundDialog::CBackGroundDialog(plat::ui::DialogTemplate dialogTemplate, plat::ui::Window* parent)
    : Dialog(std::move(dialogTemplate), parent) {}

bool CBackGroundDialog::SetBackgroundBitmap(std::uint32_t bitmapId) {
  return SetBackgroundImage(plat::ui::LoadBitmapResource(bitmapId));
}

bool CBackGroundDialog::SetBackgroundImage(const QImage& image) {
  if (image.isNull()) return false;
  background_ = image;
  m_bBitmap = 1;
  Invalidate();
  return true;
}

bool CBackGroundDialog::OnEraseBackground(plat::ui::DeviceContext& dc) {
  dc.SetBkMode(plat::ui::TRANSPARENT);
  const plat::ui::Rect client = GetClientRect();
  // The picture takes precedence: the brush colour is used only while no bitmap is set.
  if (m_bBitmap == 0) {
    if (m_bSolidBrush == 0) return false;
    dc.FillSolidRect(client, kBrushColor);
    return true;
  }
  if (m_bTile == 0) {
    dc.DrawImage(0, 0, background_);
    return true;
  }
  // The steps are the picture's size, so tiling needs a real picture; raising m_bBitmap by hand
  // without one would leave a step of 0.
  for (int y = 0; y < client.bottom; y += background_.height()) {
    for (int x = 0; x < client.right; x += background_.width()) dc.DrawImage(x, y, background_);
  }
  return true;
}

std::optional<plat::ui::StaticColors> CBackGroundDialog::OnCtlColorStatic(int) {
  if (m_bSolidBrush == 0 && m_bBitmap == 0) return std::nullopt;
  return plat::ui::StaticColors{kBrushColor, true};
}

}  // namespace dravinsel
