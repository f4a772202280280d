/*
 * Writes a bitmap to a picture file in the type its extension names, and serves the table of types
 * a save dialog offers. Construction looks up the encoder once and keeps its CLSID and MIME type;
 * parameters, pixel format and palette reduction later go by that MIME type, not by the path.
 * SaveAs redraws the picture and hands the result to SaveToFile, directly or through the
 * size-limit loop, which lowers the writer's JPEG quality between tries. The free functions at the
 * end work without a writer, on a static table.
 */
#include "kvshx/media/picture/ImageWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commserver/frameworklib/Log.h"
#include "kvshx/media/picture/ColorQuantizer.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// The explorer's traces: component "APP", category bit 40.
constexpr std::uint64_t kImageWriterLogCategory = std::uint64_t(1) << 40;

void TraceWriterWarning(const char* text) {
  if (!System::Diagnostics::FLog::Enabled(1, kImageWriterLogCategory)) return;
  System::Diagnostics::FLog::Put(1, kImageWriterLogCategory, "APP", "-", text);
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = AsciiUpper(c);
  return out;
}

// The extension of the path's last part, without its dot; empty when the
// name has none.
std::u16string_view ExtensionOf(std::u16string_view path) {
  // The directories are cut off first, so a dot in one of them is not taken for an extension:
  // "a.b/c" gives nothing. A name ending in a dot gives an empty view too.
  const std::size_t slash = path.find_last_of(u'/');
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return {};
  return name.substr(dot + 1);
}

// Whether `extension` (upper case, no dot) is one entry of a list such as
// "*.JPG;*.JPEG;*.JPE;*.JFIF".
bool ListHasExtension(std::string_view list, std::u16string_view extension) {
  if (extension.empty()) return false;
  const std::string wanted = plat::WideToUtf8(extension);
  std::size_t start = 0;
  // A last entry with no ';' after it runs to the end of the list; start then becomes size + 1,
  // which ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view token = list.substr(start, end - start);
    if (token.substr(0, 2) == "*.") token.remove_prefix(2);
    if (token.size() == wanted.size()) {
      bool same = true;
      for (std::size_t i = 0; same && i < token.size(); ++i)
        same = AsciiUpper(char16_t(static_cast<unsigned char>(token[i]))) == char16_t(static_cast<unsigned char>(wanted[i]));
      if (same) return true;
    }
    start = end + 1;
  }
  return false;
}

std::uint32_t FileSize(const std::u16string& path) {
  struct stat st {};
  if (::stat(plat::WideToUtf8(path).c_str(), &st) != 0) return 0;
  return std::uint32_t(std::uint64_t(st.st_size) & 0xFFFFFFFFu);
}

}  // namespace

CImageWriter::CImageWriter(std::u16string_view targetPath) {
  m_szPath.assign(targetPath.substr(0, kImageWriterPathChars - 1));
  m_bEncodersListed = FindEncoder(m_szPath, m_clsidEncoder, m_szMimeType);
}

bool CImageWriter::FindEncoder(std::u16string_view targetPath, plat::CLSID& encoder, std::u16string& mimeType) const {
  std::u16string extension = Upper(ExtensionOf(targetPath).substr(0, 127));
  // JPG is looked up as JPEG, so this relies on the JPEG encoder listing *.JPEG.
  if (extension == u"JPG") extension = u"JPEG";
  const std::vector<plat::ImageEncoderInfo>& encoders = plat::ImageEncoders();
  for (const plat::ImageEncoderInfo& info : encoders) {
    if (!ListHasExtension(std::string_view(info.filenameExtension).substr(0, kImageWriterPathChars - 1), extension))
      continue;
    // The first encoder whose list has the extension wins. Without a match both out values stay
    // untouched, which leaves a newly built writer with a zero CLSID and an empty MIME type.
    encoder = info.clsid;
    mimeType = plat::Utf8ToWide(info.mimeType).substr(0, kImageWriterPathChars - 1);
    break;
  }
  return true;
}

std::int32_t CImageWriter::GetFormatCode() const {
  if (m_szMimeType == u"image/jpeg") return 100;
  if (m_szMimeType == u"image/bmp") return 102;
  if (m_szMimeType == u"image/png") return 103;
  if (m_szMimeType == u"image/gif") return 104;
  if (m_szMimeType == u"image/tiff") return 105;
  return 0;
}

plat::ImageStatus CImageWriter::SaveToFile(plat::Bitmap& bitmap) {
  if (!m_bEncodersListed) return plat::ImageStatus::GenericError;
  plat::EncoderParameters parameters;
  if (m_szMimeType == u"image/jpeg") parameters.quality = m_nJpegQuality;
  else if (m_szMimeType == u"image/tiff") parameters.compression = m_nTiffCompression;
  const std::filesystem::path path(plat::WideToUtf8(m_szPath));
  const plat::ImageStatus status = plat::SaveToFile(bitmap, path, m_clsidEncoder, parameters);
  return bitmap.Fail(status);
}

bool CImageWriter::SaveWithSizeLimit(plat::Bitmap& bitmap, std::uint32_t maxBytes) {
  // Starts at 90 whatever SetJpegQuality set before, and the quality of the last try stays in the
  // writer: a file that fits at the second try leaves 70 there.
  m_nJpegQuality = 90;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (SaveToFile(bitmap) == plat::ImageStatus::Ok && FileSize(m_szPath) <= maxBytes) return true;
    // There is no step after the third try, so the member ends at 50, the quality last tried.
    // Other types are not given the quality, so their tries all use the same parameters.
    if (attempt < 2) m_nJpegQuality -= 20;
  }
  return false;
}

bool CImageWriter::SaveAs(const plat::Bitmap* bitmap, float dpiX, float dpiY, std::uint32_t maxBytes) {
  if (!bitmap) return false;
  constexpr auto kRgb24 = std::uint32_t(plat::PixelFormat::Rgb24);
  constexpr auto kArgb32 = std::uint32_t(plat::PixelFormat::Argb32);
  char trace[96];
  std::snprintf(trace, sizeof trace, "SaveAs Pf=%X     24=%X   32=%X", unsigned(bitmap->Format()), unsigned(kRgb24),
                unsigned(kArgb32));
  TraceWriterWarning(trace);

  const bool png = m_szMimeType == u"image/png";
  std::unique_ptr<plat::Bitmap> redrawn =
      plat::Bitmap::Create(bitmap->Width(), bitmap->Height(), png ? plat::PixelFormat::Rgb24 : plat::PixelFormat::Argb32);
  if (!redrawn) return false;
  (void)redrawn->SetResolution(dpiX, dpiY);

  plat::DrawOptions options;
  options.interpolation = plat::InterpolationMode::HighQualityBilinear;
  // Mirrored edges give the filter picture pixels to read past the border; otherwise the outermost
  // pixels could blend with transparent ones.
  options.wrap = plat::WrapMode::TileFlipXY;
  const plat::ImageRect whole{0, 0, int(redrawn->Width()), int(redrawn->Height())};
  const plat::ImageRectF source{0, 0, float(bitmap->Width()), float(bitmap->Height())};
  if (plat::DrawImage(*redrawn, whole, *bitmap, source, options) != plat::ImageStatus::Ok) return false;

  plat::Bitmap* toWrite = redrawn.get();
  std::unique_ptr<plat::Bitmap> reduced;
  if (m_szMimeType == u"image/gif") {
    QColorQuantizer quantizer;
    // The reduced picture is a bitmap of its own, so the resolution is set on it as well. Both
    // bitmaps live until the return, as toWrite points to one of them.
    reduced = quantizer.Quantize(redrawn.get(), QColorQuantizer::kModeOctree, 256);
    if (!reduced) return false;
    (void)reduced->SetResolution(dpiX, dpiY);
    toWrite = reduced.get();
  }
  if (maxBytes != 0) return SaveWithSizeLimit(*toWrite, maxBytes);
  return SaveToFile(*toWrite) == plat::ImageStatus::Ok;
}

// The picture file-type table: filter text, extension, alias flag ("1": a
// second extension of the listed type at the given filter position).
namespace {

constexpr std::size_t kPictureTypeSlots = 28;
// Each row is four strings. The last is the type's position among the rows flagged "0", counted
// from 0, so an alias repeats its main row's position, and inserting a listed type shifts those
// after it.
constexpr const char16_t* kPictureTypes[kPictureTypeSlots] = {
    u"BMP|*.BMP|",   u".BMP",  u"0", u"0",  //
    u"JPEG|*.JPG|",  u".JPG",  u"0", u"1",  //
    u"GIF|*.GIF|",   u".GIF",  u"0", u"2",  //
    u"TIFF|*.TIF|",  u".TIF",  u"0", u"3",  //
    u"PNG|*.PNG|",   u".PNG",  u"0", u"4",  //
    u"JPEG|*.JPEG|", u".JPEG", u"1", u"1",  //
    u"TIFF|*.TIFF|", u".TIFF", u"1", u"3",  //
};

// Copies a text into a zeroed buffer of `outBytes` bytes, cut so that its
// end stays terminated.
void CopyCut(char16_t* out, std::size_t outBytes, std::u16string_view text) {
  // The size comes in bytes: 10 bytes hold 5 characters, so at most 4 are copied and the fifth
  // stays zero from the memset.
  const std::size_t chars = outBytes / sizeof(char16_t);
  std::memset(out, 0, outBytes);
  if (chars == 0) return;
  const std::size_t n = std::min(text.size(), chars - 1);
  std::memcpy(out, text.data(), n * sizeof(char16_t));
}

}  // namespace

bool GetPictureFilter(char16_t* out, std::size_t outBytes) {
  if (outBytes == 0) return false;
  std::u16string filter;
  for (std::size_t slot = 0; slot < kPictureTypeSlots && kPictureTypes[slot]; slot += 4)
    if (std::u16string_view(kPictureTypes[slot + 2]) == u"0") filter += kPictureTypes[slot];
  CopyCut(out, outBytes, std::u16string_view(filter).substr(0, kImageWriterPathChars - 1));
  return true;
}

bool GetPictureExtensionAt(char16_t* out, std::size_t outBytes, std::int32_t n) {
  if (outBytes == 0 || n < 0 || n >= std::int32_t(kPictureTypeSlots)) return false;
  std::int32_t listed = 0;
  // Only rows flagged "0" are counted, so 3 gives .TIF. The check above is just a rough bound: 5
  // to 27 pass it and end in the false below.
  for (std::size_t slot = 0; slot < kPictureTypeSlots && kPictureTypes[slot]; slot += 4) {
    if (std::u16string_view(kPictureTypes[slot + 2]) != u"0") continue;
    if (listed == n) {
      CopyCut(out, outBytes, kPictureTypes[slot + 1]);
      return true;
    }
    ++listed;
  }
  return false;
}

std::int32_t GetPictureFilterIndex(const char16_t* path, std::size_t length) {
  if (!path) return 1;
  const std::u16string_view text(path, length);
  const std::u16string_view bare = ExtensionOf(text);
  if (bare.empty()) return 1;
  // The table has the dot and upper case, so "a.tiff" becomes ".TIFF", matches an alias row with
  // position 3 and gives 4, the same index as .TIF.
  const std::u16string extension = u"." + Upper(bare);
  for (std::size_t slot = 0; slot < kPictureTypeSlots && kPictureTypes[slot]; slot += 4) {
    if (extension != kPictureTypes[slot + 1]) continue;
    const std::u16string_view position = kPictureTypes[slot + 3];
    std::int32_t value = 0;
    for (char16_t c : position) value = value * 10 + (c - u'0');
    return value + 1;
  }
  return 1;
}

std::int32_t NextPictureExtension(char16_t* out, std::size_t outBytes, std::int32_t slot) {
  // A caller starts with 0 and passes each result back in; the row at 24 returns 28, and the call
  // with 28 returns -1 and leaves the buffer alone.
  if (slot < 0 || slot >= std::int32_t(kPictureTypeSlots) || slot % 4 != 0 || !kPictureTypes[slot]) return -1;
  CopyCut(out, outBytes, kPictureTypes[slot + 1]);
  return slot + 4;
}

}  // namespace kvshx
