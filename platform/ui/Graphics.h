#pragma once
// GDI+-style drawing over a QPainter, as the explorer's owner-drawn controls
// use it: solid and vertical gradient fills whose blend gives factors at
// positions (linear in between), tiled texture brushes cut from a picture,
// pictures drawn scaled or unscaled with an interpolation mode, and text in
// a layout rectangle with a string format (alignment, no-wrap, ellipsis).
// Colours are 32-bit ARGB (0xAARRGGBB). Pictures are the platform's bitmaps,
// shown to Qt without a copy (BitmapImage).
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/image/Bitmap.h"
#include "platform/image/Draw.h"

namespace plat::ui {

struct RectF {
  float x = 0, y = 0, width = 0, height = 0;
};

// A blend: factors[i] of the end colour at positions[i] (0 … 1), as
// LinearGradientBrush::SetBlend.
struct GradientBlend {
  std::vector<float> factors;
  std::vector<float> positions;
};

enum class StringAlignment { Near, Center, Far };

struct StringFormat {
  StringAlignment horizontal = StringAlignment::Near;
  StringAlignment vertical = StringAlignment::Near;
  bool noWrap = false;
  bool ellipsis = false;  // trimming by character with "…"
};

// GDI+ font style bits.
inline constexpr int kFontStyleBold = 1, kFontStyleItalic = 2, kFontStyleUnderline = 4, kFontStyleStrikeout = 8;

// The bitmap's pixels as a QImage that shares them (valid while the bitmap
// lives and is not locked or resized); a null image for a null bitmap.
[[nodiscard]] QImage BitmapImage(const plat::Bitmap* bitmap);

class Graphics {
 public:
  explicit Graphics(QPainter& painter) : painter_(painter) {}
  [[nodiscard]] QPainter& painter() { return painter_; }

  void SetInterpolationMode(plat::InterpolationMode mode) { interpolation_ = mode; }

  void FillRectangle(std::uint32_t argb, const RectF& rect);
  // A vertical gradient over `rect` from `top` to `bottom`; an empty blend is linear.
  void FillVerticalGradient(const RectF& rect, std::uint32_t top, std::uint32_t bottom, const GradientBlend& blend);
  // `rect` filled with copies of the picture's piece `source` (picture
  // coordinates) laid from the rectangle's own origin.
  void FillTexture(const RectF& rect, const plat::Bitmap& picture, const RectF& source);
  // A picture tiled from the rectangle's origin (a texture of the whole picture).
  void FillTiled(const RectF& rect, const plat::Bitmap& picture);
  // `source` of the picture stretched into `destination`.
  void DrawImage(const plat::Bitmap& picture, const RectF& destination, const RectF& source);
  void DrawImage(const plat::Bitmap& picture, const RectF& destination);
  // At natural size.
  void DrawImageAt(const plat::Bitmap& picture, float x, float y);
  // Text in `layout` with "face" (the sans-serif family when the machine
  // lacks it), a size in points and style bits.
  void DrawString(std::u16string_view text, std::u16string_view face, float points, int style,
                  std::uint32_t argb, const RectF& layout, const StringFormat& format);

 private:
  void ApplyInterpolation();
  QPainter& painter_;
  plat::InterpolationMode interpolation_ = plat::InterpolationMode::Bilinear;
};

// The height in pixels of one line of DrawString's text in that face, size
// and style, for placing texts one under another.
[[nodiscard]] float TextLineSpacing(std::u16string_view face, float points, int style);
// The width in pixels DrawString's text takes on one line in that face, size and style.
[[nodiscard]] float TextWidth(std::u16string_view text, std::u16string_view face, float points, int style);

// The colour of a blend at position t (0 … 1) between two ARGB colours.
[[nodiscard]] std::uint32_t BlendColorAt(std::uint32_t from, std::uint32_t to, const GradientBlend& blend, float t);

}  // namespace plat::ui
