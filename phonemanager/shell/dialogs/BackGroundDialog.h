#pragma once
// A dialog base that paints a bitmap as its background, once at the
// top-left corner or tiled over the whole window (the last row and column
// cut at the window's edge), and draws its static texts over it in the text
// colour 255 (red) with a transparent background. With the solid-brush flag
// the dialog's background is the owned brush's colour instead. When no
// bitmap could be loaded, the dialog paints and colours as any other.
#include <QImage>
#include <cstdint>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class CBackGroundDialog : public plat::ui::Dialog {
 public:
  static constexpr plat::ui::Color kBrushColor = 255;

  CBackGroundDialog(plat::ui::DialogTemplate dialogTemplate, plat::ui::Window* parent);

  // Loads the bitmap resource; false (and nothing changes) when it is missing.
  bool SetBackgroundBitmap(std::uint32_t bitmapId);
  // The same with a picture at hand.
  bool SetBackgroundImage(const QImage& image);

  int m_bSolidBrush = 0;
  int m_bBitmap = 0;
  int m_bTile = 0;

 protected:
  bool OnEraseBackground(plat::ui::DeviceContext& dc) override;
  std::optional<plat::ui::StaticColors> OnCtlColorStatic(int controlId) override;

 private:
  QImage background_;
};

}  // namespace dravinsel
