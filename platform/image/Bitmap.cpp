/*
 * Holds pictures in memory in three pixel formats and locks, converts, turns and copies them. Both
 * creation calls go through Allocate, which checks the size against a process-wide limit before it
 * takes memory. Conversions pass each pixel through 32-bit ARGB, read by ReadPixel and stored by
 * WritePixel, apart from one direct loop in ConvertedTo. LockBits hands out either the bitmap's
 * own rows or a converted buffer kept in the caller's BitmapData, so the same BitmapData must come
 * back to UnlockBits for writes to be stored. Methods returning an ImageStatus record a failure
 * through Fail, while creation and copying answer with null.
 */
#include "platform/image/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace plat {

namespace {

// Atomic, so one thread may change it while another allocates. Bitmaps that already exist are not
// checked again.
std::atomic<std::size_t> g_allocationLimit{std::size_t(1) << 30};

std::uint32_t Argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Each channel is widened before its shift, since an alpha of 128 or more shifted by 24 would
  // not fit a signed int. Argb(255, 51, 0, 102) gives 0xFF330066.
  return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

ColorPalette MakeHalftone() {
  // The 16 basic colours: black, dark red, dark green, dark yellow, dark
  // blue, dark magenta, dark cyan, light grey, then grey and the bright ones.
  static const std::uint32_t basic[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                          0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                          0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
  ColorPalette p;
  p.flags = kPaletteHalftone;
  p.entries.assign(basic, basic + 16);
  // Black fills 16 to 39 so that the cube starts at 40, the base HalftoneIndex counts from. With
  // 216 cube colours the palette has exactly 256 entries.
  p.entries.resize(40, 0xFF000000);
  // The loop order fixes the index: r = 1, g = 2, b = 3 lands at 40 + 36 + 12 + 3 = 91 and holds
  // 0xFF336699.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p.entries.push_back(Argb(255, std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)));
  return p;
}

// Searches the whole palette for the smallest squared distance in red, green and blue; alpha plays
// no part. An empty palette gives 0.
std::uint8_t NearestEntry(const ColorPalette& palette, std::uint32_t argb) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < palette.entries.size(); ++i) {
    const std::uint32_t e = palette.entries[i];
    const long dr = int((e >> 16) & 0xFF) - r, dg = int((e >> 8) & 0xFF) - g, db = int(e & 0xFF) - b;
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win a tie. In the halftone palette white is
    // therefore 15, not the equal cube entry 255.
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return std::uint8_t(best);
}

std::uint32_t ReadPixel(const std::uint8_t* p, PixelFormat format, const ColorPalette& palette) {
  switch (format) {
    case PixelFormat::Rgb24:
      return Argb(255, p[2], p[1], p[0]);
    case PixelFormat::Argb32:
      return Argb(p[3], p[2], p[1], p[0]);
    case PixelFormat::Indexed8:
      // SetPalette accepts fewer than 256 entries and leaves the pixels alone, so an index may lie
      // past the end; it reads as opaque black.
      return p[0] < palette.entries.size() ? palette.entries[p[0]] : 0xFF000000;
  }
  return 0;
}

// Rgb24 drops the alpha without blending: 0x80FF0000 is stored as full red and reads back as
// 0xFFFF0000.
void WritePixel(std::uint8_t* p, PixelFormat format, const ColorPalette& palette, std::uint32_t argb) {
  switch (format) {
    case PixelFormat::Rgb24:
      p[0] = std::uint8_t(argb);
      p[1] = std::uint8_t(argb >> 8);
      p[2] = std::uint8_t(argb >> 16);
      break;
    case PixelFormat::Argb32:
      p[0] = std::uint8_t(argb);
      p[1] = std::uint8_t(argb >> 8);
      p[2] = std::uint8_t(argb >> 16);
      p[3] = std::uint8_t(argb >> 24);
      break;
    case PixelFormat::Indexed8:
      p[0] = NearestEntry(palette, argb);
      break;
  }
}

// The enum has a fixed underlying type, so a number cast to it can hold a value outside the three
// formats.
bool KnownFormat(PixelFormat f) {
  return f == PixelFormat::Rgb24 || f == PixelFormat::Argb32 || f == PixelFormat::Indexed8;
}

// Rows start on 4-byte boundaries, as the picture code's strides assume.
std::int32_t StrideOf(std::uint32_t width, PixelFormat format) {
  // Five Rgb24 pixels take 15 bytes and get a stride of 16. With the width limit in Allocate the
  // result is at most 536,870,908, which fits the signed return type.
  return std::int32_t((std::uint64_t(width) * BytesPerPixel(format) + 3) / 4 * 4);
}

}  // namespace

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::Indexed8:
      return 1;
    case PixelFormat::Rgb24:
      return 3;
    case PixelFormat::Argb32:
      return 4;
  }
  return 0;
}

const ColorPalette& HalftonePalette() {
  // Built on the first call, with initialisation guarded by the language against racing threads;
  // the reference stays valid until the program's static objects are destroyed.
  static const ColorPalette palette = MakeHalftone();
  return palette;
}

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Buffers from 8 MiB up take the huge-page path; smaller ones come from malloc.
constexpr std::size_t kHugeFrom = 4 * kHugePage;
}  // namespace

void* AllocatePixels(std::size_t bytes) {
  if (bytes >= kHugeFrom) {
    // aligned_alloc wants a size that is a multiple of the alignment, so 9 MiB becomes 10 MiB. The
    // advice to the kernel is optional, and its result is ignored.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (void* p = std::aligned_alloc(kHugePage, rounded)) {
      (void)madvise(p, rounded, MADV_HUGEPAGE);
      return p;
    }
    throw std::bad_alloc();
  }
  // malloc(0) may return null, so one byte is asked for instead and null can only mean failure.
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}

// Memory from aligned_alloc and from malloc is released by the same free, so the size is not
// needed.
void FreePixels(void* pixels, std::size_t) noexcept { std::free(pixels); }

void SetBitmapAllocationLimit(std::size_t bytes) { g_allocationLimit = bytes; }
std::size_t BitmapAllocationLimit() { return g_allocationLimit; }

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat format, std::int32_t stride)
    : width_(width), height_(height), format_(format), stride_(stride) {}

std::unique_ptr<Bitmap> Bitmap::Create(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  return Allocate(width, height, format, true);
}

std::unique_ptr<Bitmap> Bitmap::CreateForOverwrite(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  return Allocate(width, height, format, false);
}

// Shared by Create and CreateForOverwrite. Null is the only sign of failure, as there is no bitmap
// yet to keep a status.
std::unique_ptr<Bitmap> Bitmap::Allocate(std::uint32_t width, std::uint32_t height, PixelFormat format, bool zero) {
  if (width == 0 || height == 0 || !KnownFormat(format) || width > 0x7FFFFFF || height > 0x7FFFFFF) return nullptr;
  const std::uint64_t stride = std::uint64_t(StrideOf(width, format));
  if (stride > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return nullptr;
  const std::uint64_t bytes = stride * height;
  // A bitmap of exactly the limit passes: 16384 × 16384 in Argb32 is 1 GiB, equal to the default.
  if (bytes > g_allocationLimit.load() || bytes > std::numeric_limits<std::size_t>::max()) return nullptr;
  std::unique_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap(width, height, format, std::int32_t(stride)));
  if (!bitmap) return nullptr;
  try {
    // assign constructs each byte from 0, whereas resize uses the allocator's construct without
    // arguments, which leaves the bytes unset.
    if (zero)
      bitmap->pixels_.assign(std::size_t(bytes), 0);
    else
      bitmap->pixels_.resize(std::size_t(bytes));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The padding is written out by encoders that copy whole rows.
  const std::size_t used = std::size_t(width) * BytesPerPixel(format);
  // Only the bytes after the last pixel are cleared, such as the single spare byte per row of a
  // bitmap five Rgb24 pixels wide.
  if (!zero && used < std::size_t(stride))
    for (std::uint32_t y = 0; y < height; ++y)
      std::memset(bitmap->Row(y) + used, 0, std::size_t(stride) - used);
  if (format == PixelFormat::Indexed8) bitmap->palette_ = HalftonePalette();
  return bitmap;
}

// Checks everything before touching `data`, and sets the lock only at the end, so a failed call
// leaves the bitmap unlocked.
ImageStatus Bitmap::LockBits(const ImageRect* rect, unsigned mode, PixelFormat format, BitmapData& data) {
  if (locked_) return Fail(ImageStatus::WrongState);
  if ((mode & (kImageLockRead | kImageLockWrite)) == 0 || (mode & ~(kImageLockRead | kImageLockWrite)) != 0 ||
      !KnownFormat(format))
    return Fail(ImageStatus::InvalidParameter);
  ImageRect r{0, 0, int(width_), int(height_)};
  if (rect) {
    r = *rect;
    // The sums are made in 64 bits, because x + width could overflow an int. Signs are tested
    // first, as the casts would turn a negative value into a huge one.
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || std::uint64_t(r.x) + std::uint64_t(r.width) > width_ ||
        std::uint64_t(r.y) + std::uint64_t(r.height) > height_)
      return Fail(ImageStatus::InvalidParameter);
  }
  data.width = std::uint32_t(r.width);
  data.height = std::uint32_t(r.height);
  data.format = format;
  data.mode = mode;
  data.rect = r;
  data.converted.clear();
  const int bpp = BytesPerPixel(format_);
  if (format == format_) {
    data.stride = stride_;
    // No copy here: writes reach the bitmap at once. In an Rgb24 bitmap with stride 300, a
    // rectangle at x = 10, y = 2 starts at byte 2 × 300 + 10 × 3 = 630.
    data.scan0 = pixels_.data() + std::size_t(r.y) * stride_ + std::size_t(r.x) * bpp;
  } else {
    const std::int32_t stride = StrideOf(data.width, format);
    try {
      // A lock for writing only sees zeros, not the old pixels. UnlockBits stores the whole
      // rectangle, so such a caller must set every pixel in it.
      data.converted.assign(std::size_t(stride) * data.height, 0);
    } catch (const std::bad_alloc&) {
      return Fail(ImageStatus::OutOfMemory);
    }
    data.stride = stride;
    data.scan0 = data.converted.data();
    if (mode & kImageLockRead) {
      const int outBpp = BytesPerPixel(format);
      for (std::uint32_t y = 0; y < data.height; ++y) {
        const std::uint8_t* in = Row(std::uint32_t(r.y) + y) + std::size_t(r.x) * bpp;
        std::uint8_t* out = data.scan0 + std::size_t(y) * stride;
        for (std::uint32_t x = 0; x < data.width; ++x)
          WritePixel(out + std::size_t(x) * outBpp, format, palette_, ReadPixel(in + std::size_t(x) * bpp, format_, palette_));
      }
    }
  }
  locked_ = true;
  return ImageStatus::Ok;
}

ImageStatus Bitmap::UnlockBits(BitmapData& data) {
  if (!locked_) return Fail(ImageStatus::WrongState);
  // Only a converted write lock has anything to carry back. The format, mode and rectangle that
  // LockBits stored in `data` steer the copy, so the caller must leave them as they are.
  if (data.format != format_ && (data.mode & kImageLockWrite) && !data.converted.empty()) {
    const int bpp = BytesPerPixel(format_), inBpp = BytesPerPixel(data.format);
    for (std::uint32_t y = 0; y < data.height; ++y) {
      const std::uint8_t* in = data.converted.data() + std::size_t(y) * data.stride;
      std::uint8_t* out = Row(std::uint32_t(data.rect.y) + y) + std::size_t(data.rect.x) * bpp;
      for (std::uint32_t x = 0; x < data.width; ++x)
        WritePixel(out + std::size_t(x) * bpp, format_, palette_, ReadPixel(in + std::size_t(x) * inBpp, data.format, palette_));
    }
  }
  data.converted.clear();
  data.converted.shrink_to_fit();
  data.scan0 = nullptr;
  locked_ = false;
  return ImageStatus::Ok;
}

// Replaces the colours but not the indices, so existing pixels change their look. 256 is the most
// an 8-bit index can reach.
ImageStatus Bitmap::SetPalette(const ColorPalette& palette) {
  if (format_ != PixelFormat::Indexed8) return Fail(ImageStatus::InvalidParameter);
  if (palette.entries.empty() || palette.entries.size() > 256) return Fail(ImageStatus::InvalidParameter);
  palette_ = palette;
  return ImageStatus::Ok;
}

ImageStatus Bitmap::SetResolution(float dpiX, float dpiY) {
  // Written as negated comparisons so that NaN, which compares false with everything, is refused
  // too.
  if (!(dpiX > 0.0f) || !(dpiY > 0.0f) || !std::isfinite(dpiX) || !std::isfinite(dpiY))
    return Fail(ImageStatus::InvalidParameter);
  dpiX_ = dpiX;
  dpiY_ = dpiY;
  return ImageStatus::Ok;
}

ImageStatus Bitmap::Rotate(RotateFlip how) {
  // A same-format lock points straight into pixels_, and the swap below would leave that pointer
  // on freed memory.
  if (locked_) return Fail(ImageStatus::WrongState);
  if (how == RotateFlip::None) return ImageStatus::Ok;
  const bool turns = how == RotateFlip::Rotate90 || how == RotateFlip::Rotate270;
  const std::uint32_t w = turns ? height_ : width_, h = turns ? width_ : height_;
  const std::int32_t stride = StrideOf(w, format_);
  PixelBuffer out;
  try {
    out.assign(std::size_t(stride) * h, 0);
  } catch (const std::bad_alloc&) {
    return Fail(ImageStatus::OutOfMemory);
  }
  const int bpp = BytesPerPixel(format_);
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint8_t* in = Row(y);
    for (std::uint32_t x = 0; x < width_; ++x) {
      std::uint32_t nx = x, ny = y;
      switch (how) {
        // In a picture 3 wide and 2 high, the top left pixel (0, 0) moves to (1, 0), the top right
        // corner of the new 2 × 3 picture.
        case RotateFlip::Rotate90:
          nx = height_ - 1 - y;
          ny = x;
          break;
        case RotateFlip::Rotate180:
          nx = width_ - 1 - x;
          ny = height_ - 1 - y;
          break;
        // The same pixel goes to (0, 2) here, the bottom left corner.
        case RotateFlip::Rotate270:
          nx = y;
          ny = width_ - 1 - x;
          break;
        case RotateFlip::FlipX:
          nx = width_ - 1 - x;
          break;
        case RotateFlip::FlipY:
          ny = height_ - 1 - y;
          break;
        case RotateFlip::None:
          break;
      }
      // Raw bytes are moved, so indices and alpha survive and the palette still fits.
      std::memcpy(out.data() + std::size_t(ny) * stride + std::size_t(nx) * bpp, in + std::size_t(x) * bpp, bpp);
    }
  }
  // The members change only once the new buffer is complete, so running out of memory leaves the
  // picture as it was. The old pixels are freed with `out`.
  pixels_.swap(out);
  width_ = w;
  height_ = h;
  stride_ = stride;
  // A quarter turn exchanges the axes, and the resolution has to follow them.
  if (turns) std::swap(dpiX_, dpiY_);
  return ImageStatus::Ok;
}

std::uint32_t Bitmap::PixelArgb(std::uint32_t x, std::uint32_t y) const {
  // Outside the bitmap the answer is 0, the same value a transparent black pixel gives.
  if (x >= width_ || y >= height_) return 0;
  return ReadPixel(Row(y) + std::size_t(x) * BytesPerPixel(format_), format_, palette_);
}

void Bitmap::SetPixelArgb(std::uint32_t x, std::uint32_t y, std::uint32_t argb) {
  // Writes outside are ignored and set no status.
  if (x >= width_ || y >= height_) return;
  WritePixel(Row(y) + std::size_t(x) * BytesPerPixel(format_), format_, palette_, argb);
}

std::unique_ptr<Bitmap> Bitmap::Clone() const {
  std::unique_ptr<Bitmap> copy = CreateForOverwrite(width_, height_, format_);
  if (!copy) return nullptr;
  // Same size and format mean the same stride, so one copy covers all rows with their padding. The
  // lock and the last status are not carried over.
  std::memcpy(copy->pixels_.data(), pixels_.data(), pixels_.size());
  copy->palette_ = palette_;
  copy->dpiX_ = dpiX_;
  copy->dpiY_ = dpiY_;
  return copy;
}

std::unique_ptr<Bitmap> Bitmap::ConvertedTo(PixelFormat format) const {
  if (format == format_) return Clone();
  std::unique_ptr<Bitmap> copy = CreateForOverwrite(width_, height_, format);
  if (!copy) return nullptr;
  copy->dpiX_ = dpiX_;
  copy->dpiY_ = dpiY_;
  const int inBpp = BytesPerPixel(format_), outBpp = BytesPerPixel(format);
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint8_t* in = Row(y);
    std::uint8_t* out = copy->Row(y);
    // Gives the same bytes as the general path below, where ReadPixel also supplies alpha 255 for
    // Rgb24.
    if (format_ == PixelFormat::Rgb24 && format == PixelFormat::Argb32) {
      // The decoders' usual hand-over, kept to a plain loop the compiler widens.
      for (std::uint32_t x = 0; x < width_; ++x) {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 0xFF;
      }
      continue;
    }
    // Writing uses the copy's palette and reading uses this bitmap's; into Indexed8 each pixel
    // costs a search through the halftone palette.
    for (std::uint32_t x = 0; x < width_; ++x)
      WritePixel(out + std::size_t(x) * outBpp, format, copy->palette_, ReadPixel(in + std::size_t(x) * inBpp, format_, palette_));
  }
  return copy;
}

}  // namespace plat
