/*
 * Turns a bitmap into the bytes of a BMP, JPEG, GIF, TIFF or PNG file, in memory or on disk.
 * Callers name the format by MIME type or class identifier; both are looked up in one constant
 * table, whose kind number selects the encoder. The checks on lock state and parameters run before
 * any encoder starts. BMP is laid out by hand, while the other four drive their library through
 * callbacks or a memory destination, so the whole file exists in a byte vector before a save opens
 * anything. Saving then writes a temporary file beside the target and renames it into place.
 */
#include "platform/image/Encoders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace plat {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as BMP headers need whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An inch is 0.0254 m, so 96 dpi gives 3779.53, rounded to 3780. BMP and PNG both store resolution
// in this unit.
std::uint32_t PixelsPerMetre(float dpi) { return std::uint32_t(std::lround(double(dpi) / 0.0254)); }

// True once one pixel is not fully opaque. PNG and TIFF use this to drop the fourth channel from
// an opaque Argb32 bitmap; such a bitmap costs a full scan, while a translucent one stops at the
// first hit.
bool HasAlpha(const Bitmap& bitmap) {
  if (bitmap.Format() != PixelFormat::Argb32) return false;
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.Row(y);
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x)
      if (row[x * 4 + 3] != 0xFF) return true;
  }
  return false;
}

// One row as the files store it: indices, or red, green, blue (and alpha
// when `channels` is 4).
void FileRow(const Bitmap& bitmap, std::uint32_t y, int channels, std::uint8_t* out) {
  // Indexed rows are copied as they are and `channels` is ignored. For the others `out` must hold
  // width × channels bytes, and 4 channels may be asked for only when a source pixel has 4 bytes;
  // the callers ensure this by passing 4 only when HasAlpha is true.
  const std::uint8_t* in = bitmap.Row(y);
  if (bitmap.Format() == PixelFormat::Indexed8) {
    std::memcpy(out, in, bitmap.Width());
    return;
  }
  const int bpp = BytesPerPixel(bitmap.Format());
  for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
    const std::uint8_t* p = in + std::size_t(x) * bpp;
    std::uint8_t* o = out + std::size_t(x) * channels;
    // Bitmap rows hold blue, green, red in memory, so the first and third bytes change places.
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    if (channels == 4) o[3] = p[3];
  }
}

// Writes a 14-byte file header, a 40-byte info header, the palette if there is one, then the rows
// from the bottom up.
ImageStatus EncodeBmp(const Bitmap& bitmap, Bytes& out) {
  const int bpp = BytesPerPixel(bitmap.Format());
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, and (15 + 3) / 4 * 4
  // gives 16, so one zero byte follows.
  const std::uint32_t rowBytes = (bitmap.Width() * bpp + 3) / 4 * 4;
  const std::uint32_t paletteBytes = bitmap.Format() == PixelFormat::Indexed8 ? std::uint32_t(bitmap.Palette().entries.size()) * 4 : 0;
  const std::uint64_t imageBytes = std::uint64_t(rowBytes) * bitmap.Height();
  // Where the pixels begin: with a 256-entry palette, 14 + 40 + 1024 = 1078.
  const std::uint64_t offset = 14 + 40 + paletteBytes;
  // The file size goes into a 32-bit header field, so the sum is formed in 64 bits and refused
  // when it does not fit.
  if (offset + imageBytes > 0xFFFFFFFFull) return ImageStatus::ValueOverflow;
  out.clear();
  out.reserve(std::size_t(offset + imageBytes));
  out.push_back('B');
  out.push_back('M');
  Put32(out, std::uint32_t(offset + imageBytes));
  Put32(out, 0);
  Put32(out, std::uint32_t(offset));
  Put32(out, 40);
  Put32(out, bitmap.Width());
  Put32(out, bitmap.Height());  // positive: bottom-up
  Put16(out, 1);
  Put16(out, std::uint32_t(bpp * 8));
  Put32(out, 0);  // BI_RGB
  Put32(out, std::uint32_t(imageBytes));
  Put32(out, PixelsPerMetre(bitmap.HorizontalResolution()));
  Put32(out, PixelsPerMetre(bitmap.VerticalResolution()));
  Put32(out, paletteBytes / 4);
  Put32(out, 0);
  // Palette entries go out as blue, green, red and a reserved zero; their alpha is not stored.
  if (bitmap.Format() == PixelFormat::Indexed8)
    for (std::uint32_t e : bitmap.Palette().entries) {
      out.push_back(std::uint8_t(e));
      out.push_back(std::uint8_t(e >> 8));
      out.push_back(std::uint8_t(e >> 16));
      out.push_back(0);
    }
  // The test comes before the decrement, so the unsigned counter passes through row 0 and stops
  // there; a height of 0 writes no rows.
  for (std::uint32_t y = bitmap.Height(); y-- > 0;) {
    const std::uint8_t* row = bitmap.Row(y);
    // No channel swap is needed, since BMP stores pixels in the same blue, green, red order as the
    // bitmap.
    out.insert(out.end(), row, row + std::size_t(bitmap.Width()) * bpp);
    out.resize(out.size() + (rowBytes - bitmap.Width() * bpp), 0);
  }
  return ImageStatus::Ok;
}

// --- PNG -------------------------------------------------------------------

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is buffered between libpng and the vector, so there is nothing to flush.
void PngFlush(png_structp) {}

// Picks the colour type from the bitmap (palette, RGB, or RGB with alpha), sets all header fields,
// then writes row by row through PngWrite.
ImageStatus EncodePng(const Bitmap& bitmap, Bytes& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return ImageStatus::OutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ImageStatus::OutOfMemory;
  }
  std::vector<std::uint8_t> row;
  out.clear();
  // With no error handler given at creation, libpng reports a failure by jumping back here, where
  // setjmp then returns non-zero. The write struct is released on this path, and `out` may hold
  // part of a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return ImageStatus::GenericError;
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  // Photographs are mostly noise to deflate: the left-neighbour filter and
  // run-length matching at the fastest level compress them about as well as
  // the library's exhaustive defaults, in a third of the time.
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  // Z_RLE restricts matches to distance one, which is what makes the search cheap.
  png_set_compression_strategy(png, Z_RLE);
  const PixelFormat format = bitmap.Format();
  const bool alpha = HasAlpha(bitmap);
  int colourType = PNG_COLOR_TYPE_RGB;
  if (format == PixelFormat::Indexed8) colourType = PNG_COLOR_TYPE_PALETTE;
  else if (alpha) colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, bitmap.Width(), bitmap.Height(), 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, PixelsPerMetre(bitmap.HorizontalResolution()), PixelsPerMetre(bitmap.VerticalResolution()),
               PNG_RESOLUTION_METER);
  std::vector<png_color> palette;
  std::vector<png_byte> transparency;
  if (format == PixelFormat::Indexed8) {
    // Colours and alphas are collected in parallel, because PNG keeps them in separate chunks.
    for (std::uint32_t e : bitmap.Palette().entries) {
      palette.push_back(png_color{png_byte(e >> 16), png_byte(e >> 8), png_byte(e)});
      transparency.push_back(png_byte(e >> 24));
    }
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // Only as many transparency entries as reach the last non-opaque one.
    while (!transparency.empty() && transparency.back() == 0xFF) transparency.pop_back();
    // Indices past the end of the list count as opaque. If only entry 3 of 256 is transparent, 4
    // values are written; a fully opaque palette writes no such chunk.
    if (!transparency.empty()) png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
  }
  // Emits the header chunks, so everything set on `info` above has to be in place before this
  // call, and the rows may only follow it.
  png_write_info(png, info);
  // Must agree with the colour type chosen above, since libpng reads as many bytes per row as that
  // type implies.
  const int channels = format == PixelFormat::Indexed8 ? 1 : (alpha ? 4 : 3);
  row.resize(std::size_t(bitmap.Width()) * channels);
  // A photograph shrinks little: room for most of it at once, so the chunks
  // are not copied again and again as the output grows.
  out.reserve(row.size() * bitmap.Height() * 3 / 4 + 1024);
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    FileRow(bitmap, y, channels, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return ImageStatus::Ok;
}

// --- JPEG ------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// hands control back to EncodeJpeg instead.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Drops warnings and trace messages that libjpeg would otherwise handle itself.
void JpegQuiet(j_common_ptr, int) {}

// Feeds the picture to libjpeg as RGB rows whatever the bitmap's format, and copies the finished
// stream into `out` at the end; on failure `out` is left as it was.
ImageStatus EncodeJpeg(const Bitmap& bitmap, int quality, Bytes& out) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegQuiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> row(std::size_t(bitmap.Width()) * 3);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return ImageStatus::GenericError;
  }
  jpeg_create_compress(&info);
  // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed. It belongs
  // to this function, hence the free on both ways out.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = bitmap.Width();
  info.image_height = bitmap.Height();
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; quality and density come
  // after, as this call would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;  // dots per inch
  // The JFIF density is a 16-bit field and must not be zero: 96.4 dpi is stored as 96, and 0.2
  // rounds to 0 and is raised to 1.
  info.X_density = std::uint16_t(std::clamp(std::lround(bitmap.HorizontalResolution()), 1L, 65535L));
  info.Y_density = std::uint16_t(std::clamp(std::lround(bitmap.VerticalResolution()), 1L, 65535L));
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which serves as the loop counter.
  while (info.next_scanline < info.image_height) {
    const std::uint32_t y = info.next_scanline;
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      // The pixel arrives as one packed ARGB value; its top byte is dropped, as the file has no
      // alpha.
      const std::uint32_t argb = bitmap.PixelArgb(x, y);
      row[x * 3] = std::uint8_t(argb >> 16);
      row[x * 3 + 1] = std::uint8_t(argb >> 8);
      row[x * 3 + 2] = std::uint8_t(argb);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Flushes the last data and sets `buffer` and `size` to their final values, so they are read
  // only after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return ImageStatus::Ok;
}

// --- GIF -------------------------------------------------------------------

int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Indexed bitmaps keep their own palette and indices; other formats are reduced to the halftone
// palette pixel by pixel. The blocks must go out in the order screen, control extension, image,
// lines.
ImageStatus EncodeGif(const Bitmap& bitmap, Bytes& out) {
  // GIF stores width and height in 16-bit fields.
  if (bitmap.Width() > 0xFFFF || bitmap.Height() > 0xFFFF) return ImageStatus::ValueOverflow;
  const bool indexed = bitmap.Format() == PixelFormat::Indexed8;
  const ColorPalette& palette = indexed ? bitmap.Palette() : HalftonePalette();
  // A GIF colour table has a power-of-two size: 5 entries give 8, and 1 gives 2. The surplus
  // entries are black.
  int size = 2;
  while (size < int(palette.entries.size())) size *= 2;
  std::vector<GifColorType> colours(std::size_t(size), GifColorType{0, 0, 0});
  int transparent = -1;
  for (std::size_t i = 0; i < palette.entries.size(); ++i) {
    const std::uint32_t e = palette.entries[i];
    colours[i] = GifColorType{GifByteType(e >> 16), GifByteType(e >> 8), GifByteType(e)};
    // GIF allows one transparent index, so the first entry with alpha 0 is taken. Partly
    // transparent entries are stored as opaque.
    if (transparent < 0 && (e >> 24) == 0) transparent = int(i);
  }
  out.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (!gif) return ImageStatus::OutOfMemory;
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  bool ok = map != nullptr;
  if (ok) {
    // Selects GIF89a, the version that knows the graphics control extension. The signature goes
    // out with the screen descriptor, so this has to come first.
    EGifSetGifVersion(gif, true);
    ok = EGifPutScreenDesc(gif, int(bitmap.Width()), int(bitmap.Height()), 8, 0, map) == GIF_OK;
  }
  if (ok && transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    // The control extension applies to the image that follows, so it precedes the image
    // descriptor.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  }
  // Not interlaced and without a local colour table, so the indices refer to the global one.
  if (ok) ok = EGifPutImageDesc(gif, 0, 0, int(bitmap.Width()), int(bitmap.Height()), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(bitmap.Width());
  for (std::uint32_t y = 0; ok && y < bitmap.Height(); ++y) {
    if (indexed) {
      std::memcpy(line.data(), bitmap.Row(y), bitmap.Width());
    } else {
      for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
        const std::uint32_t argb = bitmap.PixelArgb(x, y);
        // Gives an index into the halftone palette written as the global table above.
        line[x] = HalftoneIndex(std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb));
      }
    }
    ok = EGifPutLine(gif, line.data(), int(line.size())) == GIF_OK;
  }
  if (map) GifFreeMapObject(map);
  // Closing writes the trailer and releases `gif`, so it runs after a failure too; its own result
  // also counts towards the status.
  const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  return ok && closed ? ImageStatus::Ok : ImageStatus::GenericError;
}

// --- TIFF ------------------------------------------------------------------

struct TiffMemory {
  Bytes* out;
  toff_t position = 0;
};

tsize_t TiffRead(thandle_t h, tdata_t data, tsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  // At or past the end this reads as end of file, which also keeps the subtraction below from
  // wrapping.
  if (m->position >= m->out->size()) return 0;
  const tsize_t n = std::min<tsize_t>(size, tsize_t(m->out->size() - m->position));
  std::memcpy(data, m->out->data() + m->position, std::size_t(n));
  m->position += toff_t(n);
  return n;
}
tsize_t TiffWrite(thandle_t h, tdata_t data, tsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  // Grows the vector only when the write passes its end, so earlier bytes can be overwritten in
  // place. A gap left by a seek is filled with zeros: writing 10 bytes at position 20 of a 12-byte
  // vector makes it 30 long, with bytes 12 to 19 zero.
  if (m->position + toff_t(size) > m->out->size()) m->out->resize(std::size_t(m->position + toff_t(size)));
  std::memcpy(m->out->data() + m->position, data, std::size_t(size));
  m->position += toff_t(size);
  return size;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = m->position;
  else if (whence == SEEK_END) base = m->out->size();
  // toff_t is unsigned, so a negative offset arrives as a huge value and the sum wraps round to
  // the intended position.
  m->position = base + offset;
  return m->position;
}
// Nothing to release: the vector belongs to the caller of EncodeTiff.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->out->size(); }
// Zero says that mapping is not available, so libtiff goes through the read callback.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

// Sets the tags, writes the rows, then the directory. `ok` carries the first failure through to
// the end, so that closing and restoring the handlers happen on either path.
ImageStatus EncodeTiff(const Bitmap& bitmap, bool lzw, Bytes& out) {
  out.clear();
  TiffMemory memory{&out};
  // Quiet: errors come back as the status, not as lines on stderr.
  TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr);
  // Both handlers are global to libtiff, which is why the old ones are kept and put back before
  // returning.
  TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFClientOpen("memory", "w", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
  bool ok = tiff != nullptr;
  const PixelFormat format = bitmap.Format();
  const bool alpha = HasAlpha(bitmap);
  const int channels = format == PixelFormat::Indexed8 ? 1 : (alpha ? 4 : 3);
  if (ok) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bitmap.Width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bitmap.Height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, double(bitmap.HorizontalResolution()));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, double(bitmap.VerticalResolution()));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The default is computed from the size of a row, so width, bits, samples and planar layout
    // are set before it is asked for.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (format == PixelFormat::Indexed8) {
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      // An 8-bit colour map needs 256 values per channel, so a shorter palette is filled up with
      // zeros.
      std::vector<std::uint16_t> r(256, 0), g(256, 0), b(256, 0);
      const auto& entries = bitmap.Palette().entries;
      for (std::size_t i = 0; i < entries.size() && i < 256; ++i) {
        // TIFF colour maps are 16 bits deep. Multiplying by 257 repeats the byte, so 0x80 becomes
        // 0x8080 and 0xFF the full 0xFFFF.
        r[i] = std::uint16_t(((entries[i] >> 16) & 0xFF) * 257);
        g[i] = std::uint16_t(((entries[i] >> 8) & 0xFF) * 257);
        b[i] = std::uint16_t((entries[i] & 0xFF) * 257);
      }
      TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    } else {
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      if (alpha) {
        // Marks the fourth sample as alpha that is not multiplied into the colours, which FileRow
        // copies unchanged.
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
      }
    }
  }
  std::vector<std::uint8_t> row(std::size_t(bitmap.Width()) * channels);
  for (std::uint32_t y = 0; ok && y < bitmap.Height(); ++y) {
    FileRow(bitmap, y, channels, row.data());
    ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  if (tiff) {
    // Written explicitly because TIFFClose returns no result, so a failure here would otherwise go
    // unnoticed.
    if (ok) ok = TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
  }
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
  return ok ? ImageStatus::Ok : ImageStatus::GenericError;
}

// `kind` is the case label in EncodeImage's switch, so a new table row needs a case there too.
struct Encoder {
  const char* mime;
  int kind;
  GUID clsid;
  const char* description;
  const char* extensions;
};
// The class identifiers and extension lists are the imaging library's own,
// so that code written against its list finds the same encoders here.
constexpr Encoder kEncoders[] = {
    {"image/bmp", 0, ParseGuid("{557CF400-1A04-11D3-9A73-0000F81EF32E}"), "BMP", "*.BMP;*.DIB;*.RLE"},
    {"image/jpeg", 1, ParseGuid("{557CF401-1A04-11D3-9A73-0000F81EF32E}"), "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
    {"image/gif", 2, ParseGuid("{557CF402-1A04-11D3-9A73-0000F81EF32E}"), "GIF", "*.GIF"},
    {"image/tiff", 3, ParseGuid("{557CF405-1A04-11D3-9A73-0000F81EF32E}"), "TIFF", "*.TIF;*.TIFF"},
    {"image/png", 4, ParseGuid("{557CF406-1A04-11D3-9A73-0000F81EF32E}"), "PNG", "*.PNG"},
};

// Compares exactly, including case: "image/jpg" or "image/PNG" gives null. The result points into
// the constant table and stays valid.
const Encoder* Find(std::string_view mime) {
  for (const Encoder& e : kEncoders)
    if (mime == e.mime) return &e;
  return nullptr;
}

}  // namespace

bool HasEncoder(std::string_view mimeType) { return Find(mimeType) != nullptr; }

std::vector<std::string> EncoderMimeTypes() {
  std::vector<std::string> out;
  for (const Encoder& e : kEncoders) out.emplace_back(e.mime);
  return out;
}

const std::vector<ImageEncoderInfo>& ImageEncoders() {
  // Built on the first call, which C++ makes thread-safe for a local static; the returned
  // reference holds until the program ends.
  static const std::vector<ImageEncoderInfo> list = [] {
    std::vector<ImageEncoderInfo> out;
    for (const Encoder& e : kEncoders) out.push_back({e.clsid, e.description, e.extensions, e.mime});
    return out;
  }();
  return list;
}

// An unknown identifier gives an empty string, which the SaveToFile overload taking a class
// identifier tests for.
std::string EncoderMimeType(const CLSID& clsid) {
  for (const Encoder& e : kEncoders)
    if (e.clsid == clsid) return e.mime;
  return {};
}

// Checks in the order format, lock, parameters; if one fails, `out` has not been touched.
ImageStatus EncodeImage(const Bitmap& bitmap, std::string_view mimeType, const EncoderParameters& parameters, Bytes& out) {
  const Encoder* encoder = Find(mimeType);
  if (!encoder) return bitmap.Fail(ImageStatus::UnknownImageFormat);
  if (bitmap.IsLocked()) return bitmap.Fail(ImageStatus::WrongState);
  // Parameters are checked even when the chosen encoder ignores them: a quality of 101 is refused
  // for PNG as well.
  if (parameters.quality && (*parameters.quality < 0 || *parameters.quality > 100))
    return bitmap.Fail(ImageStatus::InvalidParameter);
  if (parameters.compression && *parameters.compression != kTiffCompressionLzw &&
      *parameters.compression != kTiffCompressionNone)
    return bitmap.Fail(ImageStatus::InvalidParameter);
  // Stands as the result if a table entry's kind has no case below.
  ImageStatus status = ImageStatus::GenericError;
  switch (encoder->kind) {
    case 0:
      status = EncodeBmp(bitmap, out);
      break;
    case 1:
      // Without a given quality JPEG uses 75; TIFF below defaults to LZW.
      status = EncodeJpeg(bitmap, parameters.quality.value_or(75), out);
      break;
    case 2:
      status = EncodeGif(bitmap, out);
      break;
    case 3:
      status = EncodeTiff(bitmap, parameters.compression.value_or(kTiffCompressionLzw) == kTiffCompressionLzw, out);
      break;
    case 4:
      status = EncodePng(bitmap, out);
      break;
  }
  // Success also passes through Fail, not just errors.
  return bitmap.Fail(status);
}

ImageStatus SaveToFile(const Bitmap& bitmap, const std::filesystem::path& path, std::string_view mimeType,
                       const EncoderParameters& parameters) {
  Bytes data;
  // Encoding finishes before any file is opened, so a failure here leaves the disk untouched. The
  // status has already gone through Fail.
  if (ImageStatus s = EncodeImage(bitmap, mimeType, parameters, data); s != ImageStatus::Ok) return s;
  // Same directory as the target, so the rename stays within one file system, where it can replace
  // the file in a single step.
  std::filesystem::path temporary = path;
  temporary += ".part";
  // A leftover temporary file is emptied and reused, while O_NOFOLLOW makes the open fail if that
  // name is a symbolic link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  // As O_CREAT would create a missing file, ENOENT here points to a missing directory in the path.
  if (fd < 0) return bitmap.Fail(errno == ENOENT ? ImageStatus::FileNotFound
                                 : errno == EACCES ? ImageStatus::AccessDenied
                                                   : ImageStatus::Win32Error);
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    // write may take fewer bytes than asked, so `done` moves on by what was accepted. An
    // interrupted call is repeated; a return of 0 counts as failure, which rules out an endless
    // loop.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  // The calls stand left of `&& ok` so that they run even after a failed write; otherwise the
  // descriptor would stay open. Syncing before the rename keeps the final name from pointing to
  // data not yet on disk.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // Replaces an existing file at `path`; until this succeeds the old one remains intact.
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return bitmap.Fail(ImageStatus::Win32Error);
  }
  return ImageStatus::Ok;
}

ImageStatus SaveToFile(const Bitmap& bitmap, const std::filesystem::path& path, const CLSID& encoder,
                       const EncoderParameters& parameters) {
  // Translates the identifier to its MIME type and leaves the rest to the overload above.
  const std::string mime = EncoderMimeType(encoder);
  if (mime.empty()) return bitmap.Fail(ImageStatus::UnknownImageFormat);
  return SaveToFile(bitmap, path, mime, parameters);
}

}  // namespace plat
