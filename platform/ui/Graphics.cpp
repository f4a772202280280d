/*
 * Paints fills, gradients, tiles, images and text through one QPainter, taking colours as 32-bit
 * ARGB values and areas as float rectangles. Pictures pass through BitmapImage, which presents a
 * bitmap's memory as a QImage. Measuring and drawing text both build their font in TextFont, so a
 * measured width fits what DrawString paints. Areas without width or height are skipped before
 * painting.
 */
#include "platform/ui/Graphics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace plat::ui {
namespace {

// Alpha is the top byte: 0x80FF0000 is red at alpha 128.
QColor ArgbColor(std::uint32_t argb) {
  return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

QRectF ToQRectF(const RectF& r) { return QRectF(r.x, r.y, r.width, r.height); }

// The blend factor at t: linear between the given points, the ends held.
float BlendFactorAt(const GradientBlend& blend, float t) {
  // Only indices present in both lists count, so extra factors or positions are ignored.
  const std::size_t n = std::min(blend.factors.size(), blend.positions.size());
  // Without points the factor is t itself, a plain linear blend. FillVerticalGradient relies on
  // this when it passes an empty blend.
  if (n == 0) return t;
  if (t <= blend.positions[0]) return blend.factors[0];
  // Positions must ascend. With positions 0, 0.5, 1 and factors 0, 1, 0, t = 0.75 lies halfway
  // through the second span and gives 0.5.
  for (std::size_t i = 1; i < n; ++i) {
    if (t <= blend.positions[i]) {
      const float span = blend.positions[i] - blend.positions[i - 1];
      const float f = span > 0 ? (t - blend.positions[i - 1]) / span : 1.0f;
      return blend.factors[i - 1] + f * (blend.factors[i] - blend.factors[i - 1]);
    }
  }
  return blend.factors[n - 1];
}

}  // namespace

// The QImage is built over the bitmap's own rows, so the bitmap must stay alive and unchanged
// while the image is in use. A null or zero-sized bitmap gives a null image.
QImage BitmapImage(const plat::Bitmap* bitmap) {
  if (bitmap == nullptr || bitmap->Width() == 0 || bitmap->Height() == 0) return {};
  const int w = static_cast<int>(bitmap->Width());
  const int h = static_cast<int>(bitmap->Height());
  const uchar* bits = bitmap->Row(0);
  switch (bitmap->Format()) {
    case plat::PixelFormat::Argb32: return QImage(bits, w, h, bitmap->Stride(), QImage::Format_ARGB32);
    // The rows are read with blue as the first byte of each pixel, which is what BGR888 means in
    // Qt.
    case plat::PixelFormat::Rgb24: return QImage(bits, w, h, bitmap->Stride(), QImage::Format_BGR888);
    case plat::PixelFormat::Indexed8: {
      QImage image(bits, w, h, bitmap->Stride(), QImage::Format_Indexed8);
      QList<QRgb> table;
      for (std::uint32_t entry : bitmap->Palette().entries) table.push_back(entry);
      image.setColorTable(table);
      return image;
    }
  }
  return {};
}

std::uint32_t BlendColorAt(std::uint32_t from, std::uint32_t to, const GradientBlend& blend, float t) {
  // Both clamps matter: a factor outside 0 to 1 could push a channel beyond 8 bits and into its
  // neighbours.
  const float f = std::clamp(BlendFactorAt(blend, std::clamp(t, 0.0f, 1.0f)), 0.0f, 1.0f);
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float((from >> shift) & 0xFF);
    const float b = float((to >> shift) & 0xFF);
    // Each byte, alpha included, is blended alone and rounded. From 0xFF000000 to 0xFFFFFFFF at
    // one half, 127.5 rounds to 128 and the result is 0xFF808080.
    result |= std::uint32_t(std::lround(a + (b - a) * f)) << shift;
  }
  return result;
}

void Graphics::ApplyInterpolation() {
  // Every mode except nearest neighbour turns on Qt's one smooth scaling.
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, interpolation_ != plat::InterpolationMode::NearestNeighbor);
}

void Graphics::FillRectangle(std::uint32_t argb, const RectF& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  painter_.fillRect(ToQRectF(rect), ArgbColor(argb));
}

void Graphics::FillVerticalGradient(const RectF& rect, std::uint32_t top, std::uint32_t bottom,
                                    const GradientBlend& blend) {
  if (rect.width <= 0 || rect.height <= 0) return;
  // The gradient runs in the painter's coordinates, not relative to the rectangle, so it starts at
  // rect.y.
  QLinearGradient gradient(QPointF(0, rect.y), QPointF(0, rect.y + rect.height));
  const std::size_t n = std::min(blend.factors.size(), blend.positions.size());
  if (n == 0) {
    gradient.setColorAt(0, ArgbColor(top));
    gradient.setColorAt(1, ArgbColor(bottom));
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      // The factor is passed as t with an empty blend, so 0.25 gives a colour a quarter of the way
      // from top to bottom. Qt blends linearly between stops and holds the end colours outside
      // them.
      gradient.setColorAt(std::clamp(blend.positions[i], 0.0f, 1.0f),
                          ArgbColor(BlendColorAt(top, bottom, GradientBlend{}, blend.factors[i])));
    }
  }
  painter_.fillRect(ToQRectF(rect), QBrush(gradient));
}

void Graphics::FillTexture(const RectF& rect, const plat::Bitmap& picture, const RectF& source) {
  if (rect.width <= 0 || rect.height <= 0) return;
  const QImage whole = BitmapImage(&picture);
  // The source is widened to whole pixels, then cut to the picture: x 0.5 with width 2 covers
  // pixels 0 to 2. A source wholly outside leaves nothing to draw.
  const QRect piece = QRectF(source.x, source.y, source.width, source.height).toAlignedRect() & whole.rect();
  if (piece.isEmpty()) return;
  painter_.drawTiledPixmap(ToQRectF(rect), QPixmap::fromImage(whole.copy(piece)));
}

void Graphics::FillTiled(const RectF& rect, const plat::Bitmap& picture) {
  FillTexture(rect, picture, RectF{0, 0, float(picture.Width()), float(picture.Height())});
}

void Graphics::DrawImage(const plat::Bitmap& picture, const RectF& destination, const RectF& source) {
  if (destination.width <= 0 || destination.height <= 0) return;
  // The hint is set just before each scaled draw, so the current interpolation mode applies.
  ApplyInterpolation();
  painter_.drawImage(ToQRectF(destination), BitmapImage(&picture), ToQRectF(source));
}

void Graphics::DrawImage(const plat::Bitmap& picture, const RectF& destination) {
  DrawImage(picture, destination, RectF{0, 0, float(picture.Width()), float(picture.Height())});
}

void Graphics::DrawImageAt(const plat::Bitmap& picture, float x, float y) {
  // The picture keeps its own size here, so there is no scaling for the interpolation mode to
  // affect.
  painter_.drawImage(QPointF(x, y), BitmapImage(&picture));
}

namespace {

QFont TextFont(std::u16string_view face, float points, int style) {
  const QString family = QString::fromUtf16(face.data(), qsizetype(face.size()));
  QFont font(family);
  // An unknown family falls back to the system's general font, for measuring as well as drawing.
  if (!QFontDatabase::hasFamily(family)) font = QFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  // QFont does not accept a size of zero or less, so such a size becomes 1 point.
  font.setPointSizeF(points > 0 ? points : 1.0f);
  font.setBold((style & kFontStyleBold) != 0);
  font.setItalic((style & kFontStyleItalic) != 0);
  font.setUnderline((style & kFontStyleUnderline) != 0);
  font.setStrikeOut((style & kFontStyleStrikeout) != 0);
  return font;
}

}  // namespace

float TextLineSpacing(std::u16string_view face, float points, int style) {
  // This is the same spacing DrawString divides by to find how many lines fit.
  return float(QFontMetricsF(TextFont(face, points, style)).lineSpacing());
}

float TextWidth(std::u16string_view text, std::u16string_view face, float points, int style) {
  return float(QFontMetricsF(TextFont(face, points, style))
                   .horizontalAdvance(QString::fromUtf16(text.data(), qsizetype(text.size()))));
}

void Graphics::DrawString(std::u16string_view text, std::u16string_view face, float points, int style,
                          std::uint32_t argb, const RectF& layout, const StringFormat& format) {
  if (text.empty() || layout.width <= 0 || layout.height <= 0) return;
  const QFont font = TextFont(face, points, style);
  painter_.save();
  painter_.setFont(font);
  painter_.setPen(ArgbColor(argb));
  // Intersecting narrows a clip the caller has set instead of replacing it; restore() at the end
  // brings back clip, font and pen.
  painter_.setClipRect(ToQRectF(layout), Qt::IntersectClip);
  QString shown = QString::fromUtf16(text.data(), qsizetype(text.size()));
  const QFontMetricsF metrics(font);
  if (format.ellipsis && format.noWrap) shown = metrics.elidedText(shown, Qt::ElideRight, layout.width);
  int flags = 0;
  switch (format.horizontal) {
    case StringAlignment::Near: flags |= Qt::AlignLeft; break;
    case StringAlignment::Center: flags |= Qt::AlignHCenter; break;
    case StringAlignment::Far: flags |= Qt::AlignRight; break;
  }
  switch (format.vertical) {
    case StringAlignment::Near: flags |= Qt::AlignTop; break;
    case StringAlignment::Center: flags |= Qt::AlignVCenter; break;
    case StringAlignment::Far: flags |= Qt::AlignBottom; break;
  }
  if (!format.noWrap) flags |= Qt::TextWordWrap;
  if (format.ellipsis && !format.noWrap) {
    // Wrapped text cut at the last line that fits, that line ending in "…".
    const QRectF needed = metrics.boundingRect(ToQRectF(layout), flags, shown);
    if (needed.height() > layout.height) {
      // A height of 50 with a spacing of 16 gives 3 lines. At least one line is kept even when the
      // area is lower than that.
      const int lines = std::max(1, int(layout.height / metrics.lineSpacing()));
      QString kept;
      QTextLayout wrap(shown, font);
      wrap.beginLayout();
      int line = 0;
      for (QTextLine l = wrap.createLine(); l.isValid(); l = wrap.createLine(), ++line) {
        l.setLineWidth(layout.width);
        if (line == lines - 1) {
          // The last line takes all the remaining text, not just its own part, so that eliding has
          // something to cut and adds the "…".
          kept += metrics.elidedText(shown.mid(l.textStart()), Qt::ElideRight, layout.width);
          break;
        }
        // Earlier lines are kept whole, with their blanks, so drawText can wrap the joined text
        // again.
        kept += shown.mid(l.textStart(), l.textLength());
      }
      wrap.endLayout();
      shown = kept;
    }
  }
  painter_.drawText(ToQRectF(layout), flags, shown);
  painter_.restore();
}

}  // namespace plat::ui
