/*
 * Turns an encoded picture held in memory into a bitmap in two stages. ReadImageHeader picks the
 * format from the leading bytes and reads the pixel size; DecodeImage checks that size against the
 * limits and hands bytes and header to the decoder for the format. The bitmap is allocated from
 * the header's size, so the library-backed decoders compare it with what the library parsed before
 * writing a pixel. PNG and JPEG errors come back by longjmp into the helpers that call setjmp,
 * while the functions around them own the memory and release the library state on success and
 * failure alike.
 */
#include "platform/image/Decoders.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace plat {
namespace {

std::uint32_t ReadBe16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t ReadBe32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t ReadLe16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Offsets count from the signature: 8 bytes of it, 4 of chunk length, then the chunk name at 12,
// width at 16 and height at 20, which is why 24 bytes are needed. A zero side passes here and is
// refused in DecodeImage.
std::optional<ImageHeaderInfo> PngHeader(std::span<const std::uint8_t> b) {
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return ImageHeaderInfo{ImageFileType::Png, ReadBe32(b.data() + 16), ReadBe32(b.data() + 20)};
}

// The first frame header (SOF0 to SOF15 but DHT, JPG and DAC) found by
// walking the marker segments.
std::optional<ImageHeaderInfo> JpegHeader(std::span<const std::uint8_t> b) {
  // Starts past the two-byte start marker, which ReadImageHeader has already matched.
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone with no length field; reading one would take the next marker's
    // bytes for a length and lose the walk.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan before any frame
    // The length counts its own two bytes but not the marker's two, so a segment with length 16 at
    // offset 2 is followed by the next marker at 2 + 2 + 16 = 20.
    const std::uint32_t length = ReadBe16(b.data() + at + 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > b.size()) return std::nullopt;
      // After marker and length come one byte of sample precision, then height at 5 and width at
      // 7: height is stored first.
      return ImageHeaderInfo{ImageFileType::Jpeg, ReadBe16(b.data() + at + 7), ReadBe16(b.data() + at + 5)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageHeaderInfo> GifHeader(std::span<const std::uint8_t> b) {
  if (b.size() < 10) return std::nullopt;
  return ImageHeaderInfo{ImageFileType::Gif, ReadLe16(b.data() + 6), ReadLe16(b.data() + 8)};
}

// The BMP file header and an info header of 12 (core) or 40 bytes and more.
struct BmpLayout {
  std::uint32_t offset = 0;
  std::uint32_t headerSize = 0;
  // Held in 64 bits so that the unsigned core sizes and the signed ones of the longer header both
  // fit, and a height of -2147483648 can be negated.
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top-down rows
  std::uint32_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
};

std::optional<BmpLayout> ReadBmpLayout(std::span<const std::uint8_t> b) {
  // 14 bytes of file header and the 12 of the core header, the shortest layout accepted.
  if (b.size() < 26) return std::nullopt;
  BmpLayout l;
  l.offset = ReadLe32(b.data() + 10);
  l.headerSize = ReadLe32(b.data() + 14);
  // The core header has 16-bit unsigned sides and no compression or colour count; those fields
  // keep their 0, which DecodeBmp takes as uncompressed with a full palette.
  if (l.headerSize == 12) {
    l.width = ReadLe16(b.data() + 18);
    l.height = ReadLe16(b.data() + 20);
    l.bitCount = ReadLe16(b.data() + 24);
    return l;
  }
  if (l.headerSize < 40 || b.size() < 54) return std::nullopt;
  l.width = static_cast<std::int32_t>(ReadLe32(b.data() + 18));
  l.height = static_cast<std::int32_t>(ReadLe32(b.data() + 22));
  l.bitCount = ReadLe16(b.data() + 28);
  l.compression = ReadLe32(b.data() + 30);
  l.colorsUsed = ReadLe32(b.data() + 46);
  return l;
}

std::optional<ImageHeaderInfo> BmpHeader(std::span<const std::uint8_t> b) {
  const std::optional<BmpLayout> l = ReadBmpLayout(b);
  if (!l || l->width <= 0 || l->height == 0) return std::nullopt;
  const std::int64_t h = l->height < 0 ? -l->height : l->height;
  if (l->width > 0xFFFFFFFFLL || h > 0xFFFFFFFFLL) return std::nullopt;
  return ImageHeaderInfo{ImageFileType::Bmp, std::uint32_t(l->width), std::uint32_t(h)};
}

// A WBMP multi-byte integer: 7 bits a byte, high bit set on all but the
// last; at most 4 bytes (28 bits) are taken.
bool ReadWbmpInt(std::span<const std::uint8_t> b, std::size_t& at, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= b.size()) return false;
    const std::uint8_t c = b[at++];
    // The bytes 0x81 0x20 give (1 << 7) | 0x20 = 160. On return the position lies past the bytes
    // taken, so the next call reads the next number.
    value = (value << 7) | (c & 0x7F);
    if ((c & 0x80) == 0) return true;
  }
  return false;
}

// Type 0 only (the one type phones use): type 0, fixed header 0, width, height.
std::optional<ImageHeaderInfo> WbmpHeader(std::span<const std::uint8_t> b, std::size_t* dataStart = nullptr) {
  if (b.size() < 4 || b[0] != 0 || b[1] != 0) return std::nullopt;
  std::size_t at = 2;
  ImageHeaderInfo info{ImageFileType::Wbmp, 0, 0};
  if (!ReadWbmpInt(b, at, info.width) || !ReadWbmpInt(b, at, info.height)) return std::nullopt;
  if (info.width == 0 || info.height == 0) return std::nullopt;
  // The two sizes vary in length, so only this parse knows where the pixels begin.
  if (dataStart != nullptr) *dataStart = at;
  return info;
}

std::unique_ptr<Bitmap> DecodeWbmp(std::span<const std::uint8_t> b) {
  std::size_t at = 0;
  const std::optional<ImageHeaderInfo> info = WbmpHeader(b, &at);
  if (!info) return nullptr;
  const std::size_t rowBytes = (std::size_t(info->width) + 7) / 8;
  // Dividing the bytes left, rather than multiplying rows by height, cannot overflow. The row size
  // is at least 1 because the header refused a zero width.
  if ((b.size() - at) / rowBytes < info->height) return nullptr;
  auto bitmap = Bitmap::Create(info->width, info->height, PixelFormat::Rgb24);
  if (!bitmap) return nullptr;
  for (std::uint32_t y = 0; y < info->height; ++y) {
    const std::uint8_t* src = b.data() + at + y * rowBytes;
    std::uint8_t* dst = bitmap->Row(y);
    for (std::uint32_t x = 0; x < info->width; ++x) {
      // The leftmost pixel is the highest bit, and a set bit is white. Pixel 10 is bit 5 of byte
      // 1.
      const std::uint8_t v = (src[x / 8] >> (7 - x % 8)) & 1 ? 0xFF : 0x00;
      std::memset(dst + 3 * x, v, 3);
    }
  }
  return bitmap;
}

// Expects the header BmpHeader made from the same bytes, where the height is already positive; the
// row direction is taken from the layout, which still has the sign.
std::unique_ptr<Bitmap> DecodeBmp(std::span<const std::uint8_t> b, const ImageHeaderInfo& info) {
  const std::optional<BmpLayout> l = ReadBmpLayout(b);
  if (!l || l->compression != 0) return nullptr;  // uncompressed rows only
  const std::uint32_t bits = l->bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  // Sizes in 64 bits: a header may claim anything.
  const std::uint64_t stride = (std::uint64_t(info.width) * bits + 31) / 32 * 4;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes.
  const std::uint64_t pixelBytes = stride * info.height;
  // The offset is tested first, or the subtraction could wrap around. Once this passes, every row
  // read below lies inside the bytes.
  if (l->offset > b.size() || pixelBytes > b.size() - l->offset) return nullptr;
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    const std::uint32_t entrySize = l->headerSize == 12 ? 3 : 4;
    // A count of 0 means the full table, 256 entries for 8 bits; a larger claim is cut to what an
    // index can reach.
    std::uint64_t count = l->colorsUsed != 0 ? l->colorsUsed : (1u << bits);
    if (count > (1u << bits)) count = 1u << bits;
    const std::uint64_t start = 14 + std::uint64_t(l->headerSize);
    // The palette must end before the pixels start. As the offset is already known to lie within
    // the bytes, this bounds the entry reads too.
    if (start + count * entrySize > l->offset) return nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* e = b.data() + start + i * entrySize;
      // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
      palette.push_back(0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0]);
    }
  }
  auto bitmap = Bitmap::Create(info.width, info.height, PixelFormat::Rgb24);
  if (!bitmap) return nullptr;
  if (l->headerSize >= 40 && b.size() >= 46) {
    const auto perMetre = [&](std::size_t at) {
      return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                          std::uint32_t(b[at + 3]) << 24);
    };
    const std::int32_t x = perMetre(38), y = perMetre(42);
    // An inch is 0.0254 metres, so 3780 pixels per metre become about 96 dots per inch. Zero or
    // negative values leave the bitmap's resolution alone.
    if (x > 0 && y > 0) (void)bitmap->SetResolution(float(x * 0.0254), float(y * 0.0254));
  }
  const bool topDown = l->height < 0;
  for (std::uint32_t y = 0; y < info.height; ++y) {
    // Rows are normally stored from the bottom up: in a picture 10 high, row 0 is read from stored
    // row 9.
    const std::uint8_t* src = b.data() + l->offset + (topDown ? y : info.height - 1 - y) * stride;
    std::uint8_t* dst = bitmap->Row(y);
    for (std::uint32_t x = 0; x < info.width; ++x) {
      std::uint32_t argb = 0;
      if (bits == 24 || bits == 32) {
        const std::uint8_t* p = src + x * (bits / 8);
        argb = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
      } else {
        const std::uint32_t perByte = 8 / bits;
        // The first pixel sits in the highest bits. With 4 bits there are 2 pixels a byte: pixel 0
        // is shifted by 4, pixel 1 by 0. An index past a short palette becomes black.
        const std::uint32_t index =
            (src[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1u << bits) - 1);
        argb = index < palette.size() ? palette[index] : 0;
      }
      dst[3 * x] = std::uint8_t(argb);
      dst[3 * x + 1] = std::uint8_t(argb >> 8);
      dst[3 * x + 2] = std::uint8_t(argb >> 16);
    }
  }
  return bitmap;
}

// --- PNG --------------------------------------------------------------------

struct PngSource {
  std::span<const std::uint8_t> bytes;
  // Never past the end of the bytes; the readers rely on this when they subtract it from the size.
  // The GIF reader uses the same cursor.
  std::size_t at = 0;
};

void PngReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when all the bytes asked for are there.
  if (n > src->bytes.size() - src->at) png_error(png, "cut short");
  std::memcpy(out, src->bytes.data() + src->at, n);
  src->at += n;
}

void PngQuietWarning(png_structp, png_const_charp) {}
// Failures are results, not lines on the terminal.
[[noreturn]] void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Kept apart from the setjmp frame: nothing with a destructor lives there.
bool PngDecodeInto(png_structp png, png_infop info, Bitmap& bitmap, png_bytep* rows, const DecodeLimits& limits) {
  // Every libpng error raised below lands here. The rows may be partly written by then, so the
  // caller must drop the bitmap on false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, limits.maxWidth, limits.maxHeight);
  // Caps the memory for a single ancillary chunk at 1 MiB, since the pixel limits say nothing
  // about text or profiles.
  png_set_chunk_malloc_max(png, 1u << 20);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > limits.maxWidth || height > limits.maxHeight) return false;
  png_uint_32 perMetreX = 0, perMetreY = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &perMetreX, &perMetreY, &unit) != 0 && unit == PNG_RESOLUTION_METER && perMetreX > 0 &&
      perMetreY > 0)
    (void)bitmap.SetResolution(float(perMetreX * 0.0254), float(perMetreY * 0.0254));
  // From here to the filler, each kind of PNG is brought to one layout: palette and low-depth grey
  // are expanded, 16-bit samples cut to 8, grey spread to three channels, red and blue swapped,
  // and an opaque fourth byte added where the file has no alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  (void)png_set_interlace_handling(png);
  // Applies the transformations to the info; only after this does the row size describe what
  // libpng will write.
  png_read_update_info(png, info);
  // The row pointers lead straight into the bitmap, so a longer row or another size would write
  // past its memory.
  if (png_get_rowbytes(png, info) != std::size_t(width) * 4) return false;
  if (bitmap.Width() != width || bitmap.Height() != height) return false;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file cut off after its last pixel row still fails.
  png_read_end(png, nullptr);
  return true;
}

std::unique_ptr<Bitmap> DecodePng(std::span<const std::uint8_t> b, const ImageHeaderInfo& info,
                                  const DecodeLimits& limits) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
  if (png == nullptr) return nullptr;
  png_infop pngInfo = png_create_info_struct(png);
  if (pngInfo == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  // libpng keeps only the pointer, so this must outlive every read.
  PngSource source{b, 0};
  png_set_read_fn(png, &source, PngReadBytes);
  // The bitmap is made at the size the header gave, already checked; the
  // decoder refuses any other size libpng reads.
  // png_read_image fills every row or the picture is refused.
  std::unique_ptr<Bitmap> bitmap = Bitmap::CreateForOverwrite(info.width, info.height, PixelFormat::Argb32);
  std::vector<png_bytep> rows;
  if (bitmap) {
    rows.resize(info.height);
    for (std::uint32_t y = 0; y < info.height; ++y) rows[y] = bitmap->Row(y);
  }
  const bool ok = bitmap != nullptr && PngDecodeInto(png, pngInfo, *bitmap, rows.data(), limits);
  // Reached after a longjmp too, since that lands inside PngDecodeInto, which then returns false
  // normally.
  png_destroy_read_struct(&png, &pngInfo, nullptr);
  if (!ok) return nullptr;
  return bitmap;
}

// --- JPEG -------------------------------------------------------------------

struct JpegDecodeError {
  // Must stay the first member: libjpeg hands back a pointer to it, which JpegDecodeFail casts to
  // the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process.
void JpegDecodeFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegDecodeError*>(cinfo->err)->jump, 1); }
void JpegDecodeQuiet(j_common_ptr, int) {}

bool JpegDecodeInto(jpeg_decompress_struct& cinfo, JpegDecodeError& error, std::span<const std::uint8_t> b,
                    Bitmap& bitmap, const DecodeLimits& limits, std::uint8_t* rowBuffer) {
  // Set before the first libjpeg call, as even creating the decompressor can fail through the
  // error handler.
  if (setjmp(error.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, b.data(), static_cast<unsigned long>(b.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (cinfo.image_width > limits.maxWidth || cinfo.image_height > limits.maxHeight) return false;
  // A JFIF density in dots per inch (1) or per centimetre (2); 0 is an aspect ratio alone.
  if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
    if (cinfo.density_unit == 1) (void)bitmap.SetResolution(float(cinfo.X_density), float(cinfo.Y_density));
    // 38 dots per centimetre become 38 * 2.54 = 96.52 dots per inch.
    if (cinfo.density_unit == 2)
      (void)bitmap.SetResolution(float(cinfo.X_density * 2.54), float(cinfo.Y_density * 2.54));
  }
  if (cinfo.image_width != bitmap.Width() || cinfo.image_height != bitmap.Height()) return false;
  // libjpeg does not convert these colour spaces to RGB.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return false;
#ifdef JCS_EXTENSIONS
  // The bitmap's own byte order: the rows are decoded in place.
  cinfo.out_color_space = JCS_EXT_BGR;
#else
  cinfo.out_color_space = JCS_RGB;
#endif
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3 || cinfo.output_width != bitmap.Width()) return false;
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances the counter that also ends this
    // loop.
    const JDIMENSION y = cinfo.output_scanline;
    std::uint8_t* dst = bitmap.Row(y);
#ifdef JCS_EXTENSIONS
    JSAMPROW row = dst;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
    (void)rowBuffer;
#else
    JSAMPROW row = rowBuffer;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
    // Without the extension libjpeg delivers red first, while the bitmap stores blue first.
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      dst[3 * x] = rowBuffer[3 * x + 2];
      dst[3 * x + 1] = rowBuffer[3 * x + 1];
      dst[3 * x + 2] = rowBuffer[3 * x];
    }
#endif
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

std::unique_ptr<Bitmap> DecodeJpeg(std::span<const std::uint8_t> b, const ImageHeaderInfo& info,
                                   const DecodeLimits& limits) {
  // Every row is decoded or the picture is refused.
  auto bitmap = Bitmap::CreateForOverwrite(info.width, info.height, PixelFormat::Rgb24);
  if (!bitmap) return nullptr;
  // Owned here rather than in JpegDecodeInto, where a longjmp could skip its destructor.
  std::vector<std::uint8_t> row(std::size_t(info.width) * 3);
  jpeg_decompress_struct cinfo{};
  JpegDecodeError error{};
  // Fills in all the default handlers, so the two replacements must come after it; the error
  // manager must be in place before the decompressor is created.
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegDecodeFail;
  error.manager.emit_message = JpegDecodeQuiet;
  const bool ok = JpegDecodeInto(cinfo, error, b, *bitmap, limits, row.data());
  jpeg_destroy_decompress(&cinfo);
  if (!ok) return nullptr;
  return bitmap;
}

// --- GIF --------------------------------------------------------------------

int GifReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<PngSource*>(gif->UserData);
  const std::size_t left = src->bytes.size() - src->at;
  const std::size_t take = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), left);
  std::memcpy(out, src->bytes.data() + src->at, take);
  src->at += take;
  // A count below the one asked for is how giflib learns that the bytes have run out.
  return static_cast<int>(take);
}

// The first frame onto the logical screen (transparent where it does not
// cover it, or where its transparent index is).
bool GifDecodeFirstFrame(GifFileType* gif, Bitmap& bitmap, const DecodeLimits& limits) {
  // No palette index is negative, so -1 matches none.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
      while (block != nullptr) {
        // The block starts with its length; bit 0 of the next byte says whether the transparent
        // index at 4 applies.
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 1) != 0) transparent = block[4];
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        // Only the first block of the extension holds the fields; clearing the code keeps later
        // ones from being read as such.
        code = 0;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0 || std::uint32_t(d.Width) > limits.maxWidth ||
        std::uint32_t(d.Height) > limits.maxHeight)
      return false;
    // The frame's own palette takes precedence over the one shared by the screen.
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr) return false;
    std::vector<GifPixelType> line(std::size_t(d.Width));
    auto put = [&](int row) {
      // The line is decoded even when it falls outside the screen, because the compressed data can
      // only be read in sequence.
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
      const int y = d.Top + row;
      if (y < 0 || std::uint32_t(y) >= bitmap.Height()) return true;
      for (int x = 0; x < d.Width; ++x) {
        const int bx = d.Left + x;
        if (bx < 0 || std::uint32_t(bx) >= bitmap.Width()) continue;
        const int index = line[std::size_t(x)];
        // Skipped pixels keep what the bitmap was created with; an index past the palette is
        // treated like the transparent one.
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        bitmap.SetPixelArgb(std::uint32_t(bx), std::uint32_t(y),
                            0xFF000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue);
      }
      return true;
    };
    if (d.Interlace) {
      // Lines arrive in four passes. For a height of 10 they are 0, 8, then 4, then 2, 6, then 1,
      // 3, 5, 7, 9.
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
          if (!put(row)) return false;
        }
      }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (!put(row)) return false;
      }
    }
    return true;
  }
}

std::unique_ptr<Bitmap> DecodeGif(std::span<const std::uint8_t> b, const ImageHeaderInfo& info,
                                  const DecodeLimits& limits) {
  if (info.width == 0 || info.height == 0) return nullptr;
  PngSource source{b, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifReadBytes, &error);
  if (gif == nullptr) return nullptr;
  std::unique_ptr<Bitmap> bitmap;
  if (std::uint32_t(gif->SWidth) == info.width && std::uint32_t(gif->SHeight) == info.height) {
    // Not CreateForOverwrite as for PNG, since the frame may leave pixels unwritten.
    bitmap = Bitmap::Create(info.width, info.height, PixelFormat::Argb32);
  }
  const bool ok = bitmap != nullptr && GifDecodeFirstFrame(gif, *bitmap, limits);
  DGifCloseFile(gif, &error);
  if (!ok) return nullptr;
  return bitmap;
}

}  // namespace

std::optional<ImageHeaderInfo> ReadImageHeader(std::span<const std::uint8_t> bytes, bool allowWbmp) {
  // A matching signature settles the type: if the rest of the header is bad the result is empty,
  // and no other format is tried.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return PngHeader(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return JpegHeader(bytes);
  if (bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0))
    return GifHeader(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return BmpHeader(bytes);
  // Tried last, because two zero bytes and a pair of sizes are all that mark this format.
  if (allowWbmp) return WbmpHeader(bytes);
  return std::nullopt;
}

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  DecodedImage result;
  // Comes before any parsing, so this refusal leaves the result's header empty; the later ones
  // fill it in.
  if (limits.maxBytes != 0 && bytes.size() > limits.maxBytes) {
    result.status = DecodeStatus::TooLarge;
    return result;
  }
  const std::optional<ImageHeaderInfo> header = ReadImageHeader(bytes, limits.allowWbmp);
  if (!header) {
    result.status = DecodeStatus::UnknownFormat;
    return result;
  }
  result.header = *header;
  // The PNG, JPEG and GIF header readers let a zero side through; it stops here.
  if (header->width == 0 || header->height == 0) {
    result.status = DecodeStatus::Corrupt;
    return result;
  }
  // Unlike the byte limit, 0 here does not mean unlimited: limits left at 0 refuse every picture.
  if (header->width > limits.maxWidth || header->height > limits.maxHeight) {
    result.status = DecodeStatus::TooLarge;
    return result;
  }
  switch (header->type) {
    case ImageFileType::Png: result.bitmap = DecodePng(bytes, *header, limits); break;
    case ImageFileType::Jpeg: result.bitmap = DecodeJpeg(bytes, *header, limits); break;
    case ImageFileType::Gif: result.bitmap = DecodeGif(bytes, *header, limits); break;
    case ImageFileType::Bmp: result.bitmap = DecodeBmp(bytes, *header); break;
    case ImageFileType::Wbmp: result.bitmap = DecodeWbmp(bytes); break;
    case ImageFileType::Unknown: break;
  }
  result.status = result.bitmap ? DecodeStatus::Ok : DecodeStatus::Corrupt;
  return result;
}

}  // namespace plat
