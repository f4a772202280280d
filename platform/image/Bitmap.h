#pragma once
// Bitmaps in memory, as the picture code draws with them: 24-bit RGB (bytes
// blue, green, red), 32-bit ARGB (bytes blue, green, red, alpha) and 8-bit
// indexed pixels with a palette; locks that hand out rows with a stride,
// converting when the lock's format is not the bitmap's; resolution; quarter
// turns and flips.
//
// Status numbers and pixel-format numbers are those the picture code was
// written against (its traces print the format in hexadecimal), so they are
// kept as they stand.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace plat {

enum class PixelFormat : std::uint32_t {
  Indexed8 = 0x00030803,
  Rgb24 = 0x00021808,
  Argb32 = 0x0026200A,
};

// Bytes per pixel of a format: 1, 3 or 4.
int BytesPerPixel(PixelFormat format);

enum class ImageStatus : int {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
};

// Lock modes; a lock may be both.
inline constexpr unsigned kImageLockRead = 1;
inline constexpr unsigned kImageLockWrite = 2;

struct ImageRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A lock's view of the pixels. `scan0` is the first row of the locked
// rectangle; each next row is `stride` bytes on.
struct BitmapData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t stride = 0;
  PixelFormat format = PixelFormat::Rgb24;
  std::uint8_t* scan0 = nullptr;

  // The lock's own state: the bitmap fills it, UnlockBits reads it.
  unsigned mode = 0;
  ImageRect rect;
  std::vector<std::uint8_t> converted;
};

// A palette: flags (kPaletteHasAlpha and the like) and 32-bit ARGB entries.
inline constexpr std::uint32_t kPaletteHasAlpha = 1;
inline constexpr std::uint32_t kPaletteGrayScale = 2;
inline constexpr std::uint32_t kPaletteHalftone = 4;
struct ColorPalette {
  std::uint32_t flags = 0;
  std::vector<std::uint32_t> entries;
};

// The palette a new 8-bit bitmap starts with: the 16 basic colours at 0–15,
// black at 16–39, and the 6 × 6 × 6 colour cube at 40–255 (levels 0, 51,
// 102, 153, 204, 255; blue varying fastest, red slowest).
const ColorPalette& HalftonePalette();

// The halftone palette's cube entry for a colour: 40 + 36 q(red) + 6 q(green)
// + q(blue), q(x) = (x + 1) / 43, so each level covers its share of 0–255.
[[nodiscard]] inline std::uint8_t HalftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  auto q = [](unsigned c) { return (c + 1) / 43; };
  return std::uint8_t(40 + 36 * q(red) + 6 * q(green) + q(blue));
}

enum class RotateFlip {
  None,
  Rotate90,   // clockwise
  Rotate180,
  Rotate270,  // clockwise (90 counter-clockwise)
  FlipX,
  FlipY,
};

// Pixel memory: large buffers on huge pages where the system gives them
// (a 12-megapixel picture is 48 MB; its first touch page by page costs
// more than decoding it).
void* AllocatePixels(std::size_t bytes);
void FreePixels(void* pixels, std::size_t bytes) noexcept;

// An allocator whose resize leaves new bytes as they come (a bitmap's
// pixels are set by whoever asked for the bitmap; zeroing tens of
// megabytes first costs more than decoding them).
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  static_assert(sizeof(T) == 1);
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n)); }
  void deallocate(T* p, std::size_t n) noexcept { FreePixels(p, n); }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class Bitmap {
 public:
  // Null when a side is zero or the pixels would pass the allocation limit.
  // Every pixel starts at zero (transparent black; index 0).
  static std::unique_ptr<Bitmap> Create(std::uint32_t width, std::uint32_t height, PixelFormat format);
  // As Create, but the pixels start undefined (the rows' padding is zero):
  // for a writer that sets every pixel before any is read (a decoder, a
  // conversion, a copy).
  static std::unique_ptr<Bitmap> CreateForOverwrite(std::uint32_t width, std::uint32_t height, PixelFormat format);

  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  [[nodiscard]] std::uint32_t Width() const { return width_; }
  [[nodiscard]] std::uint32_t Height() const { return height_; }
  [[nodiscard]] PixelFormat Format() const { return format_; }
  [[nodiscard]] std::int32_t Stride() const { return stride_; }

  // Locks a rectangle (null: the whole bitmap) for reading, writing or both,
  // in `format`. A bitmap holds one lock at a time (a second gives
  // WrongState). In another format than the bitmap's, a read lock hands out
  // a converted copy and a write lock converts back at UnlockBits; writing
  // into an indexed bitmap through a colour lock takes the nearest palette
  // entry.
  ImageStatus LockBits(const ImageRect* rect, unsigned mode, PixelFormat format, BitmapData& data);
  ImageStatus UnlockBits(BitmapData& data);
  [[nodiscard]] bool IsLocked() const { return locked_; }

  [[nodiscard]] const ColorPalette& Palette() const { return palette_; }
  // Only an indexed bitmap has a palette; 1 to 256 entries.
  ImageStatus SetPalette(const ColorPalette& palette);

  // Dots per inch; a new bitmap has 96 × 96.
  [[nodiscard]] float HorizontalResolution() const { return dpiX_; }
  [[nodiscard]] float VerticalResolution() const { return dpiY_; }
  ImageStatus SetResolution(float dpiX, float dpiY);

  ImageStatus Rotate(RotateFlip how);

  // One pixel as ARGB (an indexed pixel through its palette); 0 outside.
  [[nodiscard]] std::uint32_t PixelArgb(std::uint32_t x, std::uint32_t y) const;
  void SetPixelArgb(std::uint32_t x, std::uint32_t y, std::uint32_t argb);

  // Direct rows, for the platform's own drawing and encoders.
  [[nodiscard]] const std::uint8_t* Row(std::uint32_t y) const { return pixels_.data() + std::size_t(y) * stride_; }
  [[nodiscard]] std::uint8_t* Row(std::uint32_t y) { return pixels_.data() + std::size_t(y) * stride_; }

  // The status of the last call that failed on this bitmap (Ok if none).
  [[nodiscard]] ImageStatus LastStatus() const { return lastStatus_; }
  ImageStatus Fail(ImageStatus status) const {
    if (status != ImageStatus::Ok) lastStatus_ = status;
    return status;
  }

  [[nodiscard]] std::unique_ptr<Bitmap> Clone() const;
  // A copy in another format (Clone for its own), with the resolution;
  // pixels go through ARGB, into Indexed8 as the nearest entry of the
  // halftone palette. Null past the allocation limit.
  [[nodiscard]] std::unique_ptr<Bitmap> ConvertedTo(PixelFormat format) const;

 private:
  Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat format, std::int32_t stride);

  std::uint32_t width_;
  std::uint32_t height_;
  PixelFormat format_;
  std::int32_t stride_;
  using PixelBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;
  static std::unique_ptr<Bitmap> Allocate(std::uint32_t width, std::uint32_t height, PixelFormat format, bool zero);

  PixelBuffer pixels_;
  ColorPalette palette_;
  float dpiX_ = 96.0f;
  float dpiY_ = 96.0f;
  bool locked_ = false;
  mutable ImageStatus lastStatus_ = ImageStatus::Ok;
};

// Pixel bytes a process's bitmaps may hold at once is unbounded; this limit
// bounds one bitmap (default 1 GiB), so a picture file claiming a huge size
// gives a clear failure instead of exhausting memory. Tests lower it to reach
// the allocation failures.
void SetBitmapAllocationLimit(std::size_t bytes);
[[nodiscard]] std::size_t BitmapAllocationLimit();

}  // namespace plat
