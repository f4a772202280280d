#pragma once
// Drawing one bitmap into another: a source rectangle scaled onto a
// destination rectangle with the interpolation the caller names, what lies
// past the source's edges (transparent, or the source mirrored tile by tile),
// an optional 5 × 5 colour matrix and a gamma, composed over what the target
// holds (source over).
//
// Resampling is separable. Bilinear uses the triangle filter, bicubic the
// cubic with a = -0.5; the high-quality modes widen the filter by the
// shrinking factor, so a reduced picture averages every source pixel under
// a target pixel instead of sampling a few of them. Sample positions are
// pixel centres: target pixel i of an n-pixel side samples the source at
// x + (i + 0.5) × width / n.
#include <array>
#include <optional>

#include "platform/image/Bitmap.h"

namespace plat {

enum class InterpolationMode {
  NearestNeighbor,
  Bilinear,
  Bicubic,
  HighQualityBilinear,
  HighQualityBicubic,
};

enum class WrapMode {
  // Past the source's edges lies transparent black, which blends into the
  // border of a scaled picture.
  Clamp,
  // Past the edges the source repeats mirrored, so edge pixels keep their
  // own colour.
  TileFlipXY,
};

// Row-vector convention: [r g b a 1] × m, components from 0 to 1; the fifth
// row holds the translations.
struct ColorMatrix {
  std::array<std::array<float, 5>, 5> m{};
  static ColorMatrix Identity();
};

struct ImageRectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct DrawOptions {
  InterpolationMode interpolation = InterpolationMode::Bilinear;
  WrapMode wrap = WrapMode::Clamp;
  std::optional<ColorMatrix> matrix;
  // Applied after the matrix: each colour component c becomes c^gamma
  // (above 1 darker, below 1 lighter); 1 changes nothing.
  float gamma = 1.0f;
};

// Draws `sourceRect` of `source` onto `destination` of `target`. The parts of
// the destination outside the target are clipped. An indexed target cannot
// be drawn on (InvalidParameter), nor a locked bitmap (WrongState), nor an
// empty or non-finite rectangle (InvalidParameter). `source` and `target`
// may not be the same bitmap.
//
// Only the target pixels the destination covers after clipping are
// resampled, and only the source rows and columns their filters reach are
// read, one row at a time: the working memory is that of the clipped
// destination, however large the destination or the source.
ImageStatus DrawImage(Bitmap& target, const ImageRect& destination, const Bitmap& source, const ImageRectF& sourceRect,
                      const DrawOptions& options = {});

// The same onto a destination with fractional position and size: a target
// pixel is drawn when its centre lies inside the destination, and samples
// the source where its centre falls. Sides or positions beyond 2^24 give
// ValueOverflow.
ImageStatus DrawImageAt(Bitmap& target, const ImageRectF& destination, const Bitmap& source, const ImageRectF& sourceRect,
                      const DrawOptions& options = {});

// Fills a rectangle of the target (clipped) with one ARGB colour, replacing
// what was there.
ImageStatus FillRect(Bitmap& target, const ImageRect& rect, std::uint32_t argb);

// Fills a rectangle of the target (clipped) with one ARGB colour composed
// over what was there (a translucent colour dims or tints it).
ImageStatus FillRectOver(Bitmap& target, const ImageRect& rect, std::uint32_t argb);

}  // namespace plat
