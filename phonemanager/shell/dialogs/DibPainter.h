#pragma once
// CDibPainter: draws the phone manager's device-independent bitmaps (CDib)
// on the user-interface layer's painter, so the phone status panel, the
// options sheet and printing can show them on the screen, in a memory
// picture or on a printed page. BitmapSourceOf turns a picture of the
// user-interface layer into what CDib::FromBitmap reads.
//
//   QPainter painter(&widget);
//   plat::ui::DeviceContext dc(painter);
//   CDibPainter canvas(dc);
//   dib.DrawScaled(canvas, 10, 10, 64, 64);
//
// Drawing: SRCCOPY stretches the source rectangle (top-down coordinates,
// cut to the picture) into the destination; BLACKNESS and WHITENESS fill
// the destination. Any other raster operation draws nothing and answers 0,
// as does a source rectangle outside the picture.
#include <QImage>

#include "phonemanager/data/picture/Dib.h"
#include "phonemanager/data/picture/DibCanvas.h"
#include "platform/ui/DeviceContext.h"

namespace dravinsel {

class CDibPainter : public DibCanvas {
 public:
  explicit CDibPainter(plat::ui::DeviceContext& dc) : dc_(dc) {}

  int StretchDib(const DibRect& dest, const DibRect& source, const CDib& dib, std::uint32_t rasterOp) override;
  int FillRect(const DibRect& dest, std::uint32_t rasterOp) override;
  [[nodiscard]] std::uint32_t ButtonFaceColor() const override;

  // The part `source` of the picture as an RGB picture (nothing when it
  // lies outside).
  [[nodiscard]] static QImage ToImage(const CDib& dib, const DibRect& source);

 private:
  plat::ui::DeviceContext& dc_;
};

// The picture as FromBitmap reads it: an indexed picture with its depth and
// colour table, any other as 32-bit colour. The source is read while
// FromBitmap runs; it must outlive that call.
[[nodiscard]] BitmapSource BitmapSourceOf(const QImage& image);

}  // namespace dravinsel
