#pragma once
// Writing the pictures the explorer edits or makes into phone previews:
// one CImageWriter per target file, bound at construction to the encoder
// its extension names.
//
// The extension chooses an encoder only when it is one whole entry of the
// encoder's extension list ("TIF" and "TIFF" choose the TIFF encoder; "TI",
// "IF" or an empty extension choose nothing), so a name that merely shares
// letters with a type is never written in that type. A writer without an
// encoder has format code 0 and writes nothing: every save fails with the
// status the platform gives an unknown encoder.
//
// JPEG files are written at the writer's quality (90 at construction),
// TIFF files with its compression (LZW). Under a size limit a file is
// written at most three times, at falling quality for JPEG (90, 70, 50);
// the last file written stays on disk even when it is still too large.
// SaveAs redraws the caller's bitmap into a new one at the resolution asked
// (24-bit for PNG, so it carries no alpha; 32-bit for the other types) and
// writes that; GIF output is first reduced to at most 256 colours. The
// platform's encoders write beside the target and rename, so a failed write
// leaves no partial file.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/image/Bitmap.h"

namespace kvshx {

inline constexpr std::size_t kImageWriterPathChars = 260;

class CImageWriter {
 public:
  explicit CImageWriter(std::u16string_view targetPath);

  // Chooses the encoder for the path's extension into the two out values.
  // False only when the encoder list cannot be read; an extension no
  // encoder takes is TRUE with nothing chosen.
  bool FindEncoder(std::u16string_view targetPath, plat::CLSID& encoder, std::u16string& mimeType) const;

  // 100 JPEG, 102 BMP, 103 PNG, 104 GIF, 105 TIFF; 0 for anything else.
  [[nodiscard]] std::int32_t GetFormatCode() const;

  // The platform's status (0 success); the bitmap's last status on failure.
  plat::ImageStatus SaveToFile(plat::Bitmap& bitmap);
  bool SaveWithSizeLimit(plat::Bitmap& bitmap, std::uint32_t maxBytes);
  // `maxBytes` 0: no limit. The bitmap stays the caller's, unchanged.
  bool SaveAs(const plat::Bitmap* bitmap, float dpiX, float dpiY, std::uint32_t maxBytes);

  [[nodiscard]] const std::u16string& TargetPath() const { return m_szPath; }
  [[nodiscard]] const std::u16string& MimeType() const { return m_szMimeType; }
  [[nodiscard]] const plat::CLSID& EncoderClsid() const { return m_clsidEncoder; }
  [[nodiscard]] bool EncodersListed() const { return m_bEncodersListed; }
  [[nodiscard]] std::int32_t JpegQuality() const { return m_nJpegQuality; }
  void SetJpegQuality(std::int32_t quality) { m_nJpegQuality = quality; }
  [[nodiscard]] std::int32_t TiffCompression() const { return m_nTiffCompression; }
  void SetTiffCompression(std::int32_t compression) { m_nTiffCompression = compression; }

 private:
  std::u16string m_szPath;
  plat::CLSID m_clsidEncoder{};
  std::u16string m_szMimeType;
  bool m_bEncodersListed = false;
  std::int32_t m_nJpegQuality = 90;
  std::int32_t m_nTiffCompression = 2;
};

// The picture file types of the save dialog: BMP, JPEG, GIF, TIFF, PNG,
// with .JPEG and .TIFF as second names of JPEG and TIFF. Buffers are
// Win32-shaped (a size in bytes, zeroed before the copy, the copy cut to
// fit and always terminated).
//
// The dialog's filter: "BMP|*.BMP|JPEG|*.JPG|GIF|*.GIF|TIFF|*.TIF|PNG|*.PNG|".
bool GetPictureFilter(char16_t* out, std::size_t outBytes);
// The extension (with its dot) of the n-th listed type, counted from 0.
bool GetPictureExtensionAt(char16_t* out, std::size_t outBytes, std::int32_t n);
// The 1-based filter index of a path's type; 1 when none matches.
std::int32_t GetPictureFilterIndex(const char16_t* path, std::size_t length);
// Copies the extension of the row at string slot s (0, 4, 8, ...) and gives
// s + 4; -1 past the table or for a slot below 0.
std::int32_t NextPictureExtension(char16_t* out, std::size_t outBytes, std::int32_t slot);

}  // namespace kvshx
