#pragma once
// How the picture editor writes its files: a picture encoded for a target
// path by the type of its extension, and a set of files that replace their
// targets together or not at all.
//
// Encoding follows the extension's image writer: the picture is redrawn
// into a fresh bitmap of its own size at the given resolution (24-bit for
// PNG, 32-bit for the other types), translucent pixels composed on white
// for every type but TIFF (the only one written with its alpha), a GIF is reduced to 256 colours by the
// octree quantizer first, JPEG is written at quality 90. With a maximum
// size the JPEG quality is lowered by 20 after each result that is too
// large, three attempts in all; a type without a quality only has its one
// result, which fits or not.
//
// A CPictureFileSet writes each file beside its target and renames them all
// over their targets once every one is on disk, so a failed write (a full
// disk, a read-only folder) leaves every old file as it was; the files it
// had begun are removed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/Bitmap.h"

namespace kvshx {

inline constexpr int kPictureJpegQuality = 90;

// The format code of a target's type by its extension: 100 JPEG (".JPG",
// ".JPEG"), 102 BMP, 103 PNG, 104 GIF, 105 TIFF (".TIF", ".TIFF"); 0 for
// any other.
[[nodiscard]] int PictureFormatCode(const std::filesystem::path& target);
// The encoder's MIME type of a format code; empty for 0.
[[nodiscard]] std::string PictureMimeType(int formatCode);

// Whether a 32-bit picture has a pixel that is not opaque.
[[nodiscard]] bool HasTranslucentPixels(const plat::Bitmap& picture);
// Its translucent pixels composed over opaque white, in place (a 32-bit
// picture; any other is left as it is): a picture with transparency looks
// as it does on a white page, which is how the phone shows a type that
// keeps no transparency and how the editor shows it before it is saved.
void ComposeOnWhite(plat::Bitmap& picture);

// The picture as the target's type, `maxBytes` 0 for no limit; false for an
// unknown type, a failed draw or encoding, or a result over the limit (then
// *overLimit is set).
bool EncodePictureFile(const plat::Bitmap& picture, const std::filesystem::path& target, float dpiX, float dpiY,
                       std::uint32_t maxBytes, std::vector<std::uint8_t>& out, bool* overLimit = nullptr);
// A phone-screen preview: a GIF quantized to 256 colours and written as it
// comes out of the quantizer, another type as EncodePictureFile without a
// limit; the resolution given is used as it is.
bool EncodePreviewFile(const plat::Bitmap& screen, const std::filesystem::path& target, float dpiX, float dpiY,
                       std::vector<std::uint8_t>& out);

class CPictureFileSet {
 public:
  // Writes bytes at a path (the temporary beside a target); false when not
  // all of them got there. The default writes through the file system.
  using FileWriter = std::function<bool(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)>;

  explicit CPictureFileSet(FileWriter writer = {});
  ~CPictureFileSet();
  CPictureFileSet(const CPictureFileSet&) = delete;
  CPictureFileSet& operator=(const CPictureFileSet&) = delete;

  void Add(const std::filesystem::path& target, std::vector<std::uint8_t> bytes);
  // True when every target now holds its new bytes; false with every
  // target as it was before.
  bool Commit();

  static bool WriteToDisk(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

 private:
  struct Pending {
    std::filesystem::path target;
    std::vector<std::uint8_t> bytes;
  };
  FileWriter writer_;
  std::vector<Pending> files_;
};

}  // namespace kvshx
