#include "platform/image/Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace plat {

namespace {

// One target pixel's taps along one axis: the first source index and the
// weights of the taps that follow it (indices already wrapped).
struct AxisTaps {
  std::vector<int> index;     // per tap
  std::vector<float> weight;  // per tap; taps of one target pixel follow each other
  std::vector<int> first;     // per target pixel: its first tap
  std::vector<int> count;     // per target pixel: its number of taps
};

float Triangle(float x) {
  x = std::fabs(x);
  return x < 1.0f ? 1.0f - x : 0.0f;
}

float Cubic(float x) {
  constexpr float a = -0.5f;
  x = std::fabs(x);
  if (x < 1.0f) return ((a + 2.0f) * x - (a + 3.0f)) * x * x + 1.0f;
  if (x < 2.0f) return (((x - 5.0f) * x + 8.0f) * x - 4.0f) * a;
  return 0.0f;
}

// Mirrored repetition of [lo, hi): ... hi-1 .. lo | lo .. hi-1 | hi-1 .. lo ...
int Mirror(int k, int lo, int hi) {
  const int n = hi - lo;
  if (n <= 1) return lo;
  int t = (k - lo) % (2 * n);
  if (t < 0) t += 2 * n;
  return lo + (t < n ? t : 2 * n - 1 - t);
}

// Taps for `count` target pixels, the first of which lies `first` pixels
// into the destination, covering [start, start + extent) of a source side
// whose usable pixels are [lo, hi) scaled onto a destination side of
// `destExtent` pixels. Target pixel k (counted from the destination's edge)
// samples the source at start + (k + 0.5) × extent / destExtent. A tap past
// the usable pixels is -1 (transparent) under Clamp, mirrored under
// TileFlipXY.
AxisTaps MakeTaps(int count, double first, double destExtent, double start, double extent, int lo, int hi,
                  InterpolationMode mode, WrapMode wrap) {
  AxisTaps taps;
  taps.first.resize(std::size_t(count));
  taps.count.resize(std::size_t(count));
  const double scale = extent / destExtent;
  const bool nearest = mode == InterpolationMode::NearestNeighbor;
  const bool cubic = mode == InterpolationMode::Bicubic || mode == InterpolationMode::HighQualityBicubic;
  const bool wide = mode == InterpolationMode::HighQualityBilinear || mode == InterpolationMode::HighQualityBicubic;
  const double filterScale = wide ? std::max(scale, 1.0) : 1.0;
  const double support = (cubic ? 2.0 : 1.0) * filterScale;
  auto place = [&](int k) {
    if (k >= lo && k < hi) return k;
    return wrap == WrapMode::TileFlipXY ? Mirror(k, lo, hi) : -1;
  };
  for (int i = 0; i < count; ++i) {
    const double centre = start + (first + double(i) + 0.5) * scale;
    taps.first[i] = int(taps.index.size());
    if (nearest) {
      taps.index.push_back(place(int(std::floor(centre))));
      taps.weight.push_back(1.0f);
      taps.count[i] = 1;
      continue;
    }
    const int from = int(std::floor(centre - support));
    const int to = int(std::ceil(centre + support));
    float total = 0.0f;
    const int begin = int(taps.index.size());
    for (int k = from; k <= to; ++k) {
      const float d = float((double(k) + 0.5 - centre) / filterScale);
      const float w = cubic ? Cubic(d) : Triangle(d);
      if (w == 0.0f) continue;
      taps.index.push_back(place(k));
      taps.weight.push_back(w);
      total += w;
    }
    if (taps.index.size() == std::size_t(begin)) {  // no tap reached: take the nearest
      taps.index.push_back(place(int(std::floor(centre))));
      taps.weight.push_back(1.0f);
      total = 1.0f;
    }
    for (std::size_t t = begin; t < taps.index.size(); ++t) taps.weight[t] /= total;
    taps.count[i] = int(taps.index.size()) - begin;
  }
  return taps;
}

// The lowest and one past the highest source index the taps reach (both 0
// when they reach none).
std::pair<int, int> TapSpan(const AxisTaps& taps) {
  int lo = INT32_MAX, hi = INT32_MIN;
  for (int index : taps.index) {
    if (index < 0) continue;
    lo = std::min(lo, index);
    hi = std::max(hi, index + 1);
  }
  return lo < hi ? std::pair{lo, hi} : std::pair{0, 0};
}

struct Premultiplied {
  float b, g, r, a;
};

Premultiplied Load(std::uint32_t argb) {
  const float a = float(argb >> 24) / 255.0f;
  return {float(argb & 0xFF) / 255.0f * a, float((argb >> 8) & 0xFF) / 255.0f * a,
          float((argb >> 16) & 0xFF) / 255.0f * a, a};
}

// Rounded to the nearest level, halves up (the values are never negative).
std::uint8_t ToByte(float v) { return std::uint8_t(int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

bool Finite(const ImageRectF& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

ColorMatrix ColorMatrix::Identity() {
  ColorMatrix c;
  for (int i = 0; i < 5; ++i) c.m[i][i] = 1.0f;
  return c;
}

namespace {

void LoadSourceRow(const Bitmap& source, int y, int from, int to, Premultiplied* out) {
  if (source.Format() == PixelFormat::Argb32) {
    const std::uint8_t* p = source.Row(std::uint32_t(y)) + std::size_t(from) * 4;
    for (int x = from; x < to; ++x, p += 4) {
      const float a = float(p[3]) * (1.0f / 255.0f);
      const float k = a * (1.0f / 255.0f);
      *out++ = {float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, a};
    }
    return;
  }
  if (source.Format() == PixelFormat::Rgb24) {
    const std::uint8_t* p = source.Row(std::uint32_t(y)) + std::size_t(from) * 3;
    for (int x = from; x < to; ++x, p += 3)
      *out++ = {float(p[0]) * (1.0f / 255.0f), float(p[1]) * (1.0f / 255.0f), float(p[2]) * (1.0f / 255.0f), 1.0f};
    return;
  }
  for (int x = from; x < to; ++x) *out++ = Load(source.PixelArgb(std::uint32_t(x), std::uint32_t(y)));
}

// A destination of the source rectangle's own size at whole positions,
// without colour changes: every filter samples each pixel at its centre,
// where its weight is 1 and its neighbours' 0, so the draw is a copy.
bool DrawsPixelForPixel(const ImageRectF& destination, const ImageRectF& sourceRect, const DrawOptions& options) {
  auto whole = [](float v) { return std::floor(v) == v && std::fabs(v) < float(1 << 24); };
  return !options.matrix && options.gamma == 1.0f && destination.width == sourceRect.width &&
         destination.height == sourceRect.height && whole(destination.x) && whole(destination.y) &&
         whole(destination.width) && whole(destination.height) && whole(sourceRect.x) && whole(sourceRect.y);
}

// Target pixel (x, y) takes source pixel (x - shiftX, y - shiftY) composed
// over it; source pixels outside [lo, hi) are transparent, as under Clamp,
// or mirrored, which a whole-pixel copy never reaches inside the rectangle.
void CopyPixelForPixel(Bitmap& target, int x0, int y0, int x1, int y1, const Bitmap& source, int shiftX, int shiftY,
                       int loX, int hiX, int loY, int hiY) {
  const bool argb = target.Format() == PixelFormat::Argb32 && source.Format() == PixelFormat::Argb32;
  // An opaque source over anything is the source's colour: rows of 24-bit
  // pixels, and opaque 32-bit pixels into a 24-bit target, are copied
  // byte for byte (what the composition below gives them, without its
  // floating point; a photo's GIF export draws twelve million of them twice).
  const bool fromRgb = source.Format() == PixelFormat::Rgb24 &&
                       (target.Format() == PixelFormat::Rgb24 || target.Format() == PixelFormat::Argb32);
  const bool argbToRgb = source.Format() == PixelFormat::Argb32 && target.Format() == PixelFormat::Rgb24;
  for (int y = std::max(y0, loY + shiftY); y < std::min(y1, hiY + shiftY); ++y) {
    const int from = std::max(x0, loX + shiftX), to = std::min(x1, hiX + shiftX);
    if (from >= to) continue;
    const std::uint32_t sy = std::uint32_t(y - shiftY);
    if (fromRgb) {
      const std::uint8_t* s = source.Row(sy) + std::size_t(from - shiftX) * 3;
      std::uint8_t* d = target.Row(std::uint32_t(y));
      if (target.Format() == PixelFormat::Rgb24) {
        std::copy_n(s, std::size_t(to - from) * 3, d + std::size_t(from) * 3);
      } else {
        d += std::size_t(from) * 4;
        for (int x = from; x < to; ++x, s += 3, d += 4) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 255;
        }
      }
      continue;
    }
    if (argbToRgb) {
      const std::uint8_t* s = source.Row(sy) + std::size_t(from - shiftX) * 4;
      std::uint8_t* d = target.Row(std::uint32_t(y)) + std::size_t(from) * 3;
      int x = from;
      for (; x < to && s[3] == 255; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      // The first translucent pixel: the rest of the row is composed.
      if (x == to) continue;
    }
    for (int x = from; x < to; ++x) {
      const std::uint32_t sx = std::uint32_t(x - shiftX), sy = std::uint32_t(y - shiftY);
      if (argb) {
        const std::uint8_t* s = source.Row(sy) + std::size_t(sx) * 4;
        std::uint8_t* d = target.Row(std::uint32_t(y)) + std::size_t(x) * 4;
        if (s[3] == 255) {
          std::copy_n(s, 4, d);
          continue;
        }
      }
      const Premultiplied sp = Load(source.PixelArgb(sx, sy));
      if (sp.a >= 1.0f && target.Format() == PixelFormat::Rgb24) {
        target.SetPixelArgb(std::uint32_t(x), std::uint32_t(y), source.PixelArgb(sx, sy) | 0xFF000000u);
        continue;
      }
      const Premultiplied dp = Load(target.PixelArgb(std::uint32_t(x), std::uint32_t(y)));
      const float keep = 1.0f - sp.a;
      const Premultiplied o{sp.b + dp.b * keep, sp.g + dp.g * keep, sp.r + dp.r * keep, sp.a + dp.a * keep};
      std::uint32_t out = 0;
      if (o.a > 0.0f)
        out = (std::uint32_t(ToByte(o.a)) << 24) | (std::uint32_t(ToByte(o.r / o.a)) << 16) |
              (std::uint32_t(ToByte(o.g / o.a)) << 8) | ToByte(o.b / o.a);
      if (target.Format() == PixelFormat::Rgb24)
        out = 0xFF000000u | (std::uint32_t(ToByte(o.r)) << 16) | (std::uint32_t(ToByte(o.g)) << 8) | ToByte(o.b);
      target.SetPixelArgb(std::uint32_t(x), std::uint32_t(y), out);
    }
  }
}

}  // namespace

ImageStatus DrawImage(Bitmap& target, const ImageRect& destination, const Bitmap& source, const ImageRectF& sourceRect,
                      const DrawOptions& options) {
  if (destination.width <= 0 || destination.height <= 0) return target.Fail(ImageStatus::InvalidParameter);
  if (destination.width > (1 << 24) || destination.height > (1 << 24)) return target.Fail(ImageStatus::ValueOverflow);
  return DrawImageAt(target,
                   ImageRectF{float(destination.x), float(destination.y), float(destination.width), float(destination.height)},
                   source, sourceRect, options);
}

ImageStatus DrawImageAt(Bitmap& target, const ImageRectF& destination, const Bitmap& source, const ImageRectF& sourceRect,
                      const DrawOptions& options) {
  if (&target == &source) return target.Fail(ImageStatus::InvalidParameter);
  if (target.Format() == PixelFormat::Indexed8) return target.Fail(ImageStatus::InvalidParameter);
  if (target.IsLocked() || source.IsLocked()) return target.Fail(ImageStatus::WrongState);
  if (!Finite(destination) || !(destination.width > 0.0f) || !(destination.height > 0.0f) || !Finite(sourceRect) ||
      !(sourceRect.width > 0.0f) || !(sourceRect.height > 0.0f) || !std::isfinite(options.gamma) ||
      !(options.gamma > 0.0f))
    return target.Fail(ImageStatus::InvalidParameter);
  constexpr float kLargest = float(1 << 24);
  if (destination.width > kLargest || destination.height > kLargest || std::fabs(destination.x) > kLargest ||
      std::fabs(destination.y) > kLargest)
    return target.Fail(ImageStatus::ValueOverflow);

  // The source pixels the rectangle touches; a rectangle wholly outside the
  // source draws nothing but transparency.
  const int sw = int(source.Width()), sh = int(source.Height());
  const int loX = std::clamp(int(std::floor(double(sourceRect.x))), 0, sw), hiX = std::clamp(int(std::ceil(double(sourceRect.x) + sourceRect.width)), 0, sw);
  const int loY = std::clamp(int(std::floor(double(sourceRect.y))), 0, sh), hiY = std::clamp(int(std::ceil(double(sourceRect.y) + sourceRect.height)), 0, sh);
  // The target pixels whose centres lie inside the destination, clipped to
  // the target; only those are resampled, so a huge enlargement of which a
  // window shows a corner costs what the corner costs.
  const double dx = destination.x, dy = destination.y, dw = destination.width, dh = destination.height;
  const int x0 = int(std::max(0.0, std::ceil(dx - 0.5))), y0 = int(std::max(0.0, std::ceil(dy - 0.5)));
  const int x1 = int(std::min(double(target.Width()), std::ceil(dx + dw - 0.5)));
  const int y1 = int(std::min(double(target.Height()), std::ceil(dy + dh - 0.5)));
  if (x0 >= x1 || y0 >= y1) return ImageStatus::Ok;
  if (loX >= hiX || loY >= hiY) return ImageStatus::Ok;
  const bool insideSource = sourceRect.x >= 0.0f && sourceRect.y >= 0.0f && double(sourceRect.x) + sourceRect.width <= sw &&
                            double(sourceRect.y) + sourceRect.height <= sh;
  if (insideSource && DrawsPixelForPixel(destination, sourceRect, options)) {
    CopyPixelForPixel(target, x0, y0, x1, y1, source, int(dx) - int(sourceRect.x), int(dy) - int(sourceRect.y), loX,
                      hiX, loY, hiY);
    return ImageStatus::Ok;
  }

  const int cols = x1 - x0, lines = y1 - y0;
  std::vector<Premultiplied> sums;
  AxisTaps tx, ty;
  try {
    tx = MakeTaps(cols, x0 - dx, dw, sourceRect.x, sourceRect.width, loX, hiX, options.interpolation, options.wrap);
    ty = MakeTaps(lines, y0 - dy, dh, sourceRect.y, sourceRect.height, loY, hiY, options.interpolation, options.wrap);
    sums.assign(std::size_t(cols), Premultiplied{0, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    return target.Fail(ImageStatus::OutOfMemory);
  }
  // Plain names, not a structured binding: the lambda below captures them,
  // which clang 14 (the sanitizer build's compiler) does not allow of bindings.
  const auto span = TapSpan(tx);
  const int fromX = span.first;
  const int toX = span.second;

  // Each target line sums the horizontally filtered source rows its taps
  // name. Filtered rows are kept in a ring as long as the lines that follow
  // may still use them, so each source row is read and filtered about once
  // and the working memory is a few rows, whatever the sizes.
  int ringRows = 1;
  for (int j = 0; j < lines; ++j) ringRows = std::max(ringRows, ty.count[std::size_t(j)]);
  ringRows *= 2;
  std::vector<Premultiplied> ring;
  std::vector<int> ringHolds(static_cast<std::size_t>(ringRows), -1);
  std::vector<Premultiplied> sourceRow(static_cast<std::size_t>(toX - fromX));
  try {
    ring.resize(std::size_t(ringRows) * cols);
  } catch (const std::bad_alloc&) {
    return target.Fail(ImageStatus::OutOfMemory);
  }
  auto filteredRow = [&](int y) -> const Premultiplied* {
    const std::size_t slot = std::size_t(y % ringRows);
    Premultiplied* out = ring.data() + slot * cols;
    if (ringHolds[slot] == y) return out;
    ringHolds[slot] = y;
    LoadSourceRow(source, y, fromX, toX, sourceRow.data());
    for (int c = 0; c < cols; ++c) {
      Premultiplied sum{0, 0, 0, 0};
      for (int t = tx.first[c], end = tx.first[c] + tx.count[c]; t < end; ++t) {
        if (tx.index[t] < 0) continue;
        const Premultiplied& p = sourceRow[std::size_t(tx.index[t] - fromX)];
        const float w = tx.weight[t];
        sum.b += p.b * w;
        sum.g += p.g * w;
        sum.r += p.r * w;
        sum.a += p.a * w;
      }
      out[c] = sum;
    }
    return out;
  };

  const bool adjust = options.matrix.has_value() || options.gamma != 1.0f;
  const bool argbTarget = target.Format() == PixelFormat::Argb32;
  for (int y = y0; y < y1; ++y) {
    const int j = y - y0;
    std::fill(sums.begin(), sums.end(), Premultiplied{0, 0, 0, 0});
    for (int t = ty.first[j], end = ty.first[j] + ty.count[j]; t < end; ++t) {
      if (ty.index[t] < 0) continue;
      const Premultiplied* row = filteredRow(ty.index[t]);
      const float w = ty.weight[t];
      for (int c = 0; c < cols; ++c) {
        sums[std::size_t(c)].b += row[c].b * w;
        sums[std::size_t(c)].g += row[c].g * w;
        sums[std::size_t(c)].r += row[c].r * w;
        sums[std::size_t(c)].a += row[c].a * w;
      }
    }
    const Premultiplied* line = sums.data();
    for (int c = 0; c < cols; ++c) {
      Premultiplied s = line[c];
      s.a = std::clamp(s.a, 0.0f, 1.0f);
      if (adjust && s.a > 0.0f) {
        // The matrix and gamma work on straight (not premultiplied) colour.
        float v[4] = {s.r / s.a, s.g / s.a, s.b / s.a, s.a};
        if (options.matrix) {
          const auto& m = options.matrix->m;
          float o[4];
          for (int k = 0; k < 4; ++k) o[k] = v[0] * m[0][k] + v[1] * m[1][k] + v[2] * m[2][k] + v[3] * m[3][k] + m[4][k];
          for (int k = 0; k < 4; ++k) v[k] = std::clamp(o[k], 0.0f, 1.0f);
        }
        if (options.gamma != 1.0f)
          for (int k = 0; k < 3; ++k) v[k] = std::pow(std::clamp(v[k], 0.0f, 1.0f), options.gamma);
        s = {v[2] * v[3], v[1] * v[3], v[0] * v[3], v[3]};
      }
      std::uint8_t* px = argbTarget ? target.Row(std::uint32_t(y)) + std::size_t(x0 + c) * 4 : nullptr;
      // Source over what the target holds.
      Premultiplied o = s;
      if (s.a < 1.0f) {
        const Premultiplied d = px != nullptr ? Load((std::uint32_t(px[3]) << 24) | (std::uint32_t(px[2]) << 16) |
                                                     (std::uint32_t(px[1]) << 8) | px[0])
                                              : Load(target.PixelArgb(std::uint32_t(x0 + c), std::uint32_t(y)));
        const float keep = 1.0f - s.a;
        o = {s.b + d.b * keep, s.g + d.g * keep, s.r + d.r * keep, s.a + d.a * keep};
      }
      std::uint32_t argb = 0;
      if (o.a >= 1.0f) {  // opaque: the premultiplied colour is the colour
        argb = 0xFF000000u | (std::uint32_t(ToByte(o.r)) << 16) | (std::uint32_t(ToByte(o.g)) << 8) | ToByte(o.b);
      } else if (o.a > 0.0f) {
        const float unpremultiply = 1.0f / o.a;
        argb = (std::uint32_t(ToByte(o.a)) << 24) | (std::uint32_t(ToByte(o.r * unpremultiply)) << 16) |
               (std::uint32_t(ToByte(o.g * unpremultiply)) << 8) | ToByte(o.b * unpremultiply);
      }
      if (px != nullptr) {
        px[0] = std::uint8_t(argb);
        px[1] = std::uint8_t(argb >> 8);
        px[2] = std::uint8_t(argb >> 16);
        px[3] = std::uint8_t(argb >> 24);
        continue;
      }
      // A target without alpha shows the colour over black.
      if (target.Format() == PixelFormat::Rgb24)
        argb = 0xFF000000u | (std::uint32_t(ToByte(o.r)) << 16) | (std::uint32_t(ToByte(o.g)) << 8) | ToByte(o.b);
      target.SetPixelArgb(std::uint32_t(x0 + c), std::uint32_t(y), argb);
    }
  }
  return ImageStatus::Ok;
}

ImageStatus FillRectOver(Bitmap& target, const ImageRect& rect, std::uint32_t argb) {
  if (target.Format() == PixelFormat::Indexed8) return target.Fail(ImageStatus::InvalidParameter);
  if (target.IsLocked()) return target.Fail(ImageStatus::WrongState);
  if (rect.width <= 0 || rect.height <= 0) return target.Fail(ImageStatus::InvalidParameter);
  const long long x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, target.Width());
  const long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, target.Height());
  const Premultiplied s = Load(argb);
  const float keep = 1.0f - s.a;
  // Over an opaque pixel each channel's result depends on that channel
  // alone: a table per channel gives what the general composition gives.
  std::uint8_t overOpaque[3][256];
  const float own[3] = {s.b, s.g, s.r};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) overOpaque[c][v] = ToByte(own[c] + float(v) / 255.0f * keep);
  const bool tables = target.Format() == PixelFormat::Argb32 && ToByte(s.a + keep) == 255;
  for (long long y = y0; tables && y < y1; ++y) {
    std::uint8_t* p = target.Row(std::uint32_t(y)) + x0 * 4;
    for (long long x = x0; x < x1; ++x, p += 4) {
      if (p[3] != 255) {
        const Premultiplied d = Load((std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]);
        const Premultiplied o{s.b + d.b * keep, s.g + d.g * keep, s.r + d.r * keep, s.a + d.a * keep};
        const std::uint32_t out = o.a > 0.0f ? (std::uint32_t(ToByte(o.a)) << 24) | (std::uint32_t(ToByte(o.r / o.a)) << 16) |
                                                   (std::uint32_t(ToByte(o.g / o.a)) << 8) | ToByte(o.b / o.a)
                                             : 0;
        target.SetPixelArgb(std::uint32_t(x), std::uint32_t(y), out);
        continue;
      }
      p[0] = overOpaque[0][p[0]];
      p[1] = overOpaque[1][p[1]];
      p[2] = overOpaque[2][p[2]];
    }
  }
  if (tables) return ImageStatus::Ok;
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x) {
      const Premultiplied d = Load(target.PixelArgb(std::uint32_t(x), std::uint32_t(y)));
      const Premultiplied o{s.b + d.b * keep, s.g + d.g * keep, s.r + d.r * keep, s.a + d.a * keep};
      std::uint32_t out = 0;
      if (o.a > 0.0f)
        out = (std::uint32_t(ToByte(o.a)) << 24) | (std::uint32_t(ToByte(o.r / o.a)) << 16) |
              (std::uint32_t(ToByte(o.g / o.a)) << 8) | ToByte(o.b / o.a);
      target.SetPixelArgb(std::uint32_t(x), std::uint32_t(y), out);
    }
  return ImageStatus::Ok;
}

ImageStatus FillRect(Bitmap& target, const ImageRect& rect, std::uint32_t argb) {
  if (target.IsLocked()) return target.Fail(ImageStatus::WrongState);
  if (rect.width <= 0 || rect.height <= 0) return target.Fail(ImageStatus::InvalidParameter);
  const long long x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, target.Width());
  const long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, target.Height());
  if (target.Format() == PixelFormat::Argb32) {
    const std::uint8_t bytes[4] = {std::uint8_t(argb), std::uint8_t(argb >> 8), std::uint8_t(argb >> 16), std::uint8_t(argb >> 24)};
    for (long long y = y0; y < y1; ++y) {
      std::uint8_t* p = target.Row(std::uint32_t(y)) + x0 * 4;
      for (long long x = x0; x < x1; ++x, p += 4) std::copy_n(bytes, 4, p);
    }
    return ImageStatus::Ok;
  }
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x) target.SetPixelArgb(std::uint32_t(x), std::uint32_t(y), argb);
  return ImageStatus::Ok;
}

}  // namespace plat
