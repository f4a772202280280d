/*
 * Decodes a PNG file with libpng and copies its rows into a BitmapSection padded like a CDib row.
 * LoadPngFile owns the file and the libpng structures, while ReadWithLibpng makes the calls that
 * may end in a longjmp, apart from the objects with destructors. The decoded rows belong to the
 * info structure, so they are copied before it is destroyed.
 */
#include "phonemanager/data/picture/PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "phonemanager/data/picture/Dib.h"

namespace dravinsel {
namespace {

// The transformations the reader asks of libpng: 16-bit samples to 8,
// palette, low-depth grey and transparency expanded, pixels of less than a
// byte unpacked, red and blue swapped.
constexpr int kTransforms = PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_BGR;
// 1 + 4 + 16 + 128: strip, packing, expand, BGR.
static_assert(kTransforms == 149);

// Caps what libpng may allocate for one chunk, at 64 MiB.
constexpr png_alloc_size_t kMaxChunkBytes = 64u << 20;

// libpng reports errors by longjmp; nothing in this frame has a destructor.
bool ReadWithLibpng(std::FILE* file, png_structp png, png_infop info) {
  // A libpng error in the calls below comes back here with a non-zero value, so this must stand
  // before them. The caller still destroys the structures.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_init_io(png, file);
  // No signature bytes were read beforehand, so libpng checks the signature itself from the file's
  // start.
  png_set_sig_bytes(png, 0);
  png_read_png(png, info, kTransforms, nullptr);
  return true;
}

// Given to libpng in place of its default handler, which would print warnings to stderr.
void SilentWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<BitmapSection> LoadPngFile(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, SilentWarning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  std::optional<BitmapSection> result;
  if (ReadWithLibpng(file.get(), png, info)) {
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    if (rows != nullptr && width > 0 && height > 0 && channels >= 1 && channels <= 4) {
      BitmapSection section;
      section.width = static_cast<int>(width);
      section.height = static_cast<int>(height);
      section.bitsPerPixel = channels * 8;
      // 3 pixels of 3 channels fill 9 bytes, but rows lie 12 apart; only the 9 are copied and the
      // padding stays zero.
      section.stride = static_cast<std::size_t>(CDib::StrideFor(width, static_cast<std::uint32_t>(channels) * 8));
      section.bits.assign(section.stride * height, 0);
      const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
      for (png_uint_32 y = 0; y < height; ++y) std::memcpy(section.bits.data() + y * section.stride, rows[y], rowBytes);
      result = std::move(section);
    }
  }
  // Reached after a failed read too, so both structures are released on either path.
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

}  // namespace dravinsel
