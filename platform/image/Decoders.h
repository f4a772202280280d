#pragma once
// Picture decoders: GIF (giflib), JPEG (libjpeg), PNG (libpng), BMP and
// WBMP (our own readers), from bytes in memory into a plat::Bitmap.
//
// Pictures come from outside (a file the user picked, a vCard, the phone),
// so every decoder is bounded before it allocates anything:
//  - the byte size is checked first (DecodeLimits::maxBytes);
//  - ReadImageHeader reads the type and the pixel size from the header
//    alone, walking only the bytes present; a picture wider or taller than
//    the limits is refused before a decoder library sees it;
//  - the libraries repeat the check on what they parsed themselves (the
//    GIF frame's own size, the JPEG frame header libjpeg found, libpng's
//    user limits), so a header our reader and the library read differently
//    cannot slip through;
//  - a stream cut short or never terminated fails at the end of the bytes.
// Only the first frame of an animated GIF is decoded. JPEG pictures in
// CMYK are refused. The result is 32-bit ARGB (24-bit RGB for JPEG, BMP
// and WBMP). The bitmap carries the file's resolution where the file states
// one (a JFIF density in dots per inch or centimetre, PNG's pHYs in metres,
// BMP's pixels per metre); 96 dots per inch otherwise.
//
// Failure modes: DecodeImage gives a status and no bitmap: TooLarge (bytes
// or pixels past the limits), UnknownFormat, Corrupt (the decoder failed).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/image/Bitmap.h"

namespace plat {

enum class ImageFileType { Unknown, Gif, Jpeg, Bmp, Wbmp, Png };

struct ImageHeaderInfo {
  ImageFileType type = ImageFileType::Unknown;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The type by the leading bytes (WBMP, which has no signature, only when
// `allowWbmp` and its header is well formed), and the pixel size from the
// header. Nothing for an unknown or cut-short header.
[[nodiscard]] std::optional<ImageHeaderInfo> ReadImageHeader(std::span<const std::uint8_t> bytes,
                                                             bool allowWbmp = false);

struct DecodeLimits {
  std::size_t maxBytes = 0;    // 0: no byte limit
  std::uint32_t maxWidth = 0;  // must be set
  std::uint32_t maxHeight = 0;
  bool allowWbmp = false;      // WBMP has no signature: only where its type is known
};

enum class DecodeStatus { Ok, TooLarge, UnknownFormat, Corrupt };

struct DecodedImage {
  DecodeStatus status = DecodeStatus::Corrupt;
  ImageHeaderInfo header;
  std::unique_ptr<Bitmap> bitmap;
};

[[nodiscard]] DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace plat
