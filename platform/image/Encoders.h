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
// - TIFF: palette, RGB or RGBA strips, LZW-compressed unless the caller
//   asks for none; the resolution in dots per inch.
// A file is written beside its target and renamed over it once complete, so
// a failed write never leaves half a picture or destroys the old one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/image/Bitmap.h"

namespace plat {

// The imaging library's values of the TIFF compression parameter that a
// colour picture can take.
inline constexpr int kTiffCompressionLzw = 2;
inline constexpr int kTiffCompressionNone = 6;

struct EncoderParameters {
  std::optional<int> quality;      // JPEG, 0 to 100
  std::optional<int> compression = std::nullopt;  // TIFF: kTiffCompressionLzw (the default) or kTiffCompressionNone
};

// The parameters' identifiers as the imaging library names them, for callers
// that pass parameters the way it takes them.
inline constexpr GUID kEncoderQuality = ParseGuid("{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}");
inline constexpr GUID kEncoderCompression = ParseGuid("{E09D739D-CCD4-44EE-8EBA-3FBF8BE4FC58}");

// One encoder as the imaging library lists it: its class identifier, the
// type's name, its file-name extensions (wildcard patterns joined by ";",
// upper case) and its MIME type. The list is in the library's order: BMP,
// JPEG, GIF, TIFF, PNG.
struct ImageEncoderInfo {
  CLSID clsid;
  std::string formatDescription;
  std::string filenameExtension;
  std::string mimeType;
};
[[nodiscard]] const std::vector<ImageEncoderInfo>& ImageEncoders();
// The MIME type of an encoder's class identifier; empty for an unknown one
// (the zero identifier included).
[[nodiscard]] std::string EncoderMimeType(const CLSID& clsid);

[[nodiscard]] bool HasEncoder(std::string_view mimeType);
[[nodiscard]] std::vector<std::string> EncoderMimeTypes();

// UnknownImageFormat for a MIME type without encoder, InvalidParameter for a
// quality outside 0 to 100, WrongState for a locked bitmap.
ImageStatus EncodeImage(const Bitmap& bitmap, std::string_view mimeType, const EncoderParameters& parameters,
                        std::vector<std::uint8_t>& out);
ImageStatus SaveToFile(const Bitmap& bitmap, const std::filesystem::path& path, std::string_view mimeType,
                       const EncoderParameters& parameters = {});
// The same by the encoder's class identifier; an unknown one (zeros
// included) gives UnknownImageFormat and writes nothing. A compression
// other than the two above gives InvalidParameter.
ImageStatus SaveToFile(const Bitmap& bitmap, const std::filesystem::path& path, const CLSID& encoder,
                       const EncoderParameters& parameters = {});

}  // namespace plat
