#include "platform/image/Draw.h"

#include <algorithm>
#include <cmath>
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

// Taps for `outSize` target pixels covering [start, start + extent) of a
// source side whose usable pixels are [lo, hi). A tap past them is -1
// (transparent) under Clamp, mirrored under TileFlipXY.
AxisTaps MakeTaps(int outSize, float start, float extent, int lo, int hi, InterpolationMode mode, WrapMode wrap) {
  AxisTaps taps;
  taps.first.resize(outSize);
  taps.count.resize(outSize);
  const float scale = extent / float(outSize);
  const bool nearest = mode == InterpolationMode::NearestNeighbor;
  const bool cubic = mode == InterpolationMode::Bicubic || mode == InterpolationMode::HighQualityBicubic;
  const bool wide = mode == InterpolationMode::HighQualityBilinear || mode == InterpolationMode::HighQualityBicubic;
  const float filterScale = wide ? std::max(scale, 1.0f) : 1.0f;
  const float support = (cubic ? 2.0f : 1.0f) * filterScale;
  auto place = [&](int k) {
    if (k >= lo && k < hi) return k;
    return wrap == WrapMode::TileFlipXY ? Mirror(k, lo, hi) : -1;
  };
  for (int i = 0; i < outSize; ++i) {
    const float centre = start + (float(i) + 0.5f) * scale;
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
      const float d = (float(k) + 0.5f - centre) / filterScale;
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

struct Premultiplied {
  float b, g, r, a;
};

Premultiplied Load(std::uint32_t argb) {
  const float a = float(argb >> 24) / 255.0f;
  return {float(argb & 0xFF) / 255.0f * a, float((argb >> 8) & 0xFF) / 255.0f * a,
          float((argb >> 16) & 0xFF) / 255.0f * a, a};
}

std::uint8_t ToByte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

bool Finite(const ImageRectF& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

ColorMatrix ColorMatrix::Identity() {
  ColorMatrix c;
  for (int i = 0; i < 5; ++i) c.m[i][i] = 1.0f;
  return c;
}

ImageStatus DrawImage(Bitmap& target, const ImageRect& destination, const Bitmap& source, const ImageRectF& sourceRect,
                      const DrawOptions& options) {
  if (&target == &source) return target.Fail(ImageStatus::InvalidParameter);
  if (target.Format() == PixelFormat::Indexed8) return target.Fail(ImageStatus::InvalidParameter);
  if (target.IsLocked() || source.IsLocked()) return target.Fail(ImageStatus::WrongState);
  if (destination.width <= 0 || destination.height <= 0 || !Finite(sourceRect) || !(sourceRect.width > 0.0f) ||
      !(sourceRect.height > 0.0f) || !std::isfinite(options.gamma) || !(options.gamma > 0.0f))
    return target.Fail(ImageStatus::InvalidParameter);
  if (destination.width > (1 << 24) || destination.height > (1 << 24)) return target.Fail(ImageStatus::ValueOverflow);

  // The source pixels the rectangle touches; a rectangle wholly outside the
  // source draws nothing but transparency.
  const int sw = int(source.Width()), sh = int(source.Height());
  const int loX = std::clamp(int(std::floor(sourceRect.x)), 0, sw), hiX = std::clamp(int(std::ceil(sourceRect.x + sourceRect.width)), 0, sw);
  const int loY = std::clamp(int(std::floor(sourceRect.y)), 0, sh), hiY = std::clamp(int(std::ceil(sourceRect.y + sourceRect.height)), 0, sh);
  // Clip the destination to the target, keeping the mapping of the whole.
  const int x0 = std::max(destination.x, 0), y0 = std::max(destination.y, 0);
  const int x1 = int(std::min<long long>(static_cast<long long>(destination.x) + destination.width, target.Width()));
  const int y1 = int(std::min<long long>(static_cast<long long>(destination.y) + destination.height, target.Height()));
  if (x0 >= x1 || y0 >= y1) return ImageStatus::Ok;
  if (loX >= hiX || loY >= hiY) return ImageStatus::Ok;

  const AxisTaps tx = MakeTaps(destination.width, sourceRect.x, sourceRect.width, loX, hiX, options.interpolation, options.wrap);
  const AxisTaps ty = MakeTaps(destination.height, sourceRect.y, sourceRect.height, loY, hiY, options.interpolation, options.wrap);

  // Horizontal pass over the source rows the vertical taps use, for the
  // clipped columns only.
  const int cols = x1 - x0;
  std::vector<Premultiplied> rows;
  try {
    rows.assign(std::size_t(hiY - loY) * cols, Premultiplied{0, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    return target.Fail(ImageStatus::OutOfMemory);
  }
  std::vector<Premultiplied> sourceRow(std::size_t(hiX - loX));
  for (int y = loY; y < hiY; ++y) {
    for (int x = loX; x < hiX; ++x) sourceRow[x - loX] = Load(source.PixelArgb(std::uint32_t(x), std::uint32_t(y)));
    Premultiplied* out = rows.data() + std::size_t(y - loY) * cols;
    for (int c = 0; c < cols; ++c) {
      const int i = x0 + c - destination.x;
      Premultiplied sum{0, 0, 0, 0};
      for (int t = tx.first[i], end = tx.first[i] + tx.count[i]; t < end; ++t) {
        if (tx.index[t] < 0) continue;
        const Premultiplied& p = sourceRow[tx.index[t] - loX];
        const float w = tx.weight[t];
        sum.b += p.b * w;
        sum.g += p.g * w;
        sum.r += p.r * w;
        sum.a += p.a * w;
      }
      out[c] = sum;
    }
  }

  const bool adjust = options.matrix.has_value() || options.gamma != 1.0f;
  for (int y = y0; y < y1; ++y) {
    const int j = y - destination.y;
    for (int c = 0; c < cols; ++c) {
      Premultiplied s{0, 0, 0, 0};
      for (int t = ty.first[j], end = ty.first[j] + ty.count[j]; t < end; ++t) {
        if (ty.index[t] < 0) continue;
        const Premultiplied& p = rows[std::size_t(ty.index[t] - loY) * cols + c];
        const float w = ty.weight[t];
        s.b += p.b * w;
        s.g += p.g * w;
        s.r += p.r * w;
        s.a += p.a * w;
      }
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
      // Source over what the target holds.
      const Premultiplied d = Load(target.PixelArgb(std::uint32_t(x0 + c), std::uint32_t(y)));
      const float keep = 1.0f - s.a;
      const Premultiplied o{s.b + d.b * keep, s.g + d.g * keep, s.r + d.r * keep, s.a + d.a * keep};
      std::uint32_t argb = 0;
      if (o.a > 0.0f) {
        argb = (std::uint32_t(ToByte(o.a)) << 24) | (std::uint32_t(ToByte(o.r / o.a)) << 16) |
               (std::uint32_t(ToByte(o.g / o.a)) << 8) | ToByte(o.b / o.a);
      }
      // A target without alpha shows the colour over black.
      if (target.Format() == PixelFormat::Rgb24)
        argb = 0xFF000000u | (std::uint32_t(ToByte(o.r)) << 16) | (std::uint32_t(ToByte(o.g)) << 8) | ToByte(o.b);
      target.SetPixelArgb(std::uint32_t(x0 + c), std::uint32_t(y), argb);
    }
  }
  return ImageStatus::Ok;
}

ImageStatus FillRect(Bitmap& target, const ImageRect& rect, std::uint32_t argb) {
  if (target.IsLocked()) return target.Fail(ImageStatus::WrongState);
  if (rect.width <= 0 || rect.height <= 0) return target.Fail(ImageStatus::InvalidParameter);
  const long long x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, target.Width());
  const long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, target.Height());
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x) target.SetPixelArgb(std::uint32_t(x), std::uint32_t(y), argb);
  return ImageStatus::Ok;
}

}  // namespace plat
