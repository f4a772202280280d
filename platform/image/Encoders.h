#pragma once
// Picture encoders chosen by MIME type: "image/bmp", "image/jpeg",
// "image/gif", "image/tiff" and "image/png".
//
// - BMP: 8-bit with its palette, 24-bit, or 32-bit with alpha; bottom-up
//   rows; the resolution as pixels per metre.
// - PNG: palette (with a transparency chunk when an entry is not opaque),
//   RGB or RGBA; the resolution in a pHYs chunk.
// - JPEG: baseline RGB at the given quality (75 when none is given); alpha
//   is dropped; the resolution in the JFIF header as dots per inch.
// - GIF: an 8-bit bitmap keeps its palette (padded to a power of two); a
//   colour bitmap is mapped onto the 6 × 6 × 6 cube of the halftone
//   palette, so a caller that wants its own colours quantizes first.
// - TIFF: LZW-compressed palette, RGB or RGBA strips; the resolution in
//   dots per inch.
// A file is written beside its target and renamed over it once complete, so
// a failed write never leaves half a picture or destroys the old one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/Bitmap.h"

namespace plat {

struct EncoderParameters {
  std::optional<int> quality;  // JPEG, 0 to 100
};

[[nodiscard]] bool HasEncoder(std::string_view mimeType);
[[nodiscard]] std::vector<std::string> EncoderMimeTypes();

// UnknownImageFormat for a MIME type without encoder, InvalidParameter for a
// quality outside 0 to 100, WrongState for a locked bitmap.
ImageStatus EncodeImage(const Bitmap& bitmap, std::string_view mimeType, const EncoderParameters& parameters,
                        std::vector<std::uint8_t>& out);
ImageStatus SaveToFile(const Bitmap& bitmap, const std::filesystem::path& path, std::string_view mimeType,
                       const EncoderParameters& parameters = {});

}  // namespace plat
