/*
 * Turns bitmaps into encoded file bytes and puts groups of files on disk. The target's extension
 * gives a format code, and that code decides the pixel format, whether translucent pixels go over
 * white, the colour reduction and whether a smaller second encoding is tried. The encoding
 * functions work in memory and leave the picture they are given unchanged, making a new bitmap
 * where pixels must differ. Bytes passed to a file set with Add stay in memory until Commit, which
 * writes temporaries first and renames them afterwards.
 */
#include "kvshx/media/picture/editor/PictureFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "kvshx/media/picture/ColorQuantizer.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr int kFormatJpeg = 100, kFormatBmp = 102, kFormatPng = 103, kFormatGif = 104, kFormatTiff = 105;
constexpr int kQualityStep = 20;
constexpr int kAttempts = 3;

bool Encode(const plat::Bitmap& bitmap, int code, int quality, std::vector<std::uint8_t>& out) {
  plat::EncoderParameters parameters;
  if (code == kFormatJpeg) parameters.quality = quality;
  out.clear();
  return plat::EncodeImage(bitmap, PictureMimeType(code), parameters, out) == plat::ImageStatus::Ok;
}

// The picture redrawn into a new bitmap of its size at the resolution,
// over white when `onWhite`.
std::unique_ptr<plat::Bitmap> Redrawn(const plat::Bitmap& picture, int code, float dpiX, float dpiY, bool onWhite) {
  // The drawing is one to one, so the pixels keep their places; mirrored wrapping keeps the border
  // pixels from mixing with what lies outside the picture. A resolution that is not positive in
  // both directions leaves the new bitmap's own.
  const std::uint32_t w = picture.Width(), h = picture.Height();
  auto canvas = plat::Bitmap::Create(w, h, code == kFormatPng ? plat::PixelFormat::Rgb24 : plat::PixelFormat::Argb32);
  if (!canvas) return nullptr;
  if (dpiX > 0 && dpiY > 0 && canvas->SetResolution(dpiX, dpiY) != plat::ImageStatus::Ok) return nullptr;
  if (onWhite && plat::FillRect(*canvas, {0, 0, int(w), int(h)}, 0xFFFFFFFFu) != plat::ImageStatus::Ok) return nullptr;
  plat::DrawOptions options;
  options.interpolation = plat::InterpolationMode::HighQualityBilinear;
  options.wrap = plat::WrapMode::TileFlipXY;
  if (plat::DrawImage(*canvas, {0, 0, int(w), int(h)}, picture, {0, 0, float(w), float(h)}, options) !=
      plat::ImageStatus::Ok)
    return nullptr;
  return canvas;
}

}  // namespace

// The alpha is the fourth byte of each 4-byte pixel. The scan stops at the first one below 255, so
// a fully opaque picture costs a pass over every pixel; other formats answer false without a scan.
bool HasTranslucentPixels(const plat::Bitmap& picture) {
  if (picture.Format() != plat::PixelFormat::Argb32) return false;
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (std::uint32_t x = 0; x < picture.Width(); ++x)
      if (row[4 * x + 3] != 0xFF) return true;
  }
  return false;
}

void ComposeOnWhite(plat::Bitmap& picture) {
  if (picture.Format() != plat::PixelFormat::Argb32) return;
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.Row(y);
    for (std::uint32_t x = 0; x < picture.Width(); ++x) {
      std::uint8_t* p = row + 4 * x;
      // Adding 127, half the divisor, rounds the integer division. Black at alpha 128 gives (0 +
      // 255·127 + 127) / 255 = 127, a middle grey, and alpha 0 gives 255 whatever the colour was.
      const unsigned a = p[3];
      if (a == 0xFF) continue;
      // c·a + 255·(1 − a), rounded.
      for (int k = 0; k < 3; ++k) p[k] = std::uint8_t((unsigned(p[k]) * a + 255u * (255u - a) + 127u) / 255u);
      p[3] = 0xFF;
    }
  }
}

int PictureFormatCode(const std::filesystem::path& target) {
  // Upper-casing makes ".jpg" and ".JPG" the same type. Only the last extension counts, so
  // "a.png.part" has no type and gives 0.
  const std::u16string extension = plat::WideUpper(plat::Utf8ToWide(target.extension().string()));
  if (extension == u".JPG" || extension == u".JPEG") return kFormatJpeg;
  if (extension == u".BMP") return kFormatBmp;
  if (extension == u".PNG") return kFormatPng;
  if (extension == u".GIF") return kFormatGif;
  if (extension == u".TIF" || extension == u".TIFF") return kFormatTiff;
  return 0;
}

std::string PictureMimeType(int formatCode) {
  switch (formatCode) {
    case kFormatJpeg: return "image/jpeg";
    case kFormatBmp: return "image/bmp";
    case kFormatPng: return "image/png";
    case kFormatGif: return "image/gif";
    case kFormatTiff: return "image/tiff";
    default: return {};
  }
}

bool EncodePictureFile(const plat::Bitmap& picture, const std::filesystem::path& target, float dpiX, float dpiY,
                       std::uint32_t maxBytes, std::vector<std::uint8_t>& out, bool* overLimit) {
  if (overLimit != nullptr) *overLimit = false;
  const int code = PictureFormatCode(target);
  if (code == 0 || picture.Width() == 0 || picture.Height() == 0) return false;
  // The redraw only changes the resolution and the pixel format: a picture
  // that has both already (or whose format the type does not keep: JPEG
  // drops alpha, GIF is quantized) is encoded as it is, which spares a
  // copy of a large picture.
  const plat::PixelFormat wanted = code == kFormatPng ? plat::PixelFormat::Rgb24 : plat::PixelFormat::Argb32;
  // A resolution that is not positive in both directions asks for no change and so counts as
  // equal; otherwise the floats must match exactly, and a tiny difference merely costs a redraw.
  const bool sameResolution = !(dpiX > 0 && dpiY > 0) ||
                              (picture.HorizontalResolution() == dpiX && picture.VerticalResolution() == dpiY);
  // Only TIFF is written with its alpha; the others would keep a
  // translucent pixel's bare colour (a half-transparent red as full red).
  const bool onWhite = code != kFormatTiff && HasTranslucentPixels(picture);
  // An opaque 24-bit picture bound for JPEG passes straight through, while a 32-bit one bound for
  // PNG is redrawn to 24 bits. Palette pictures are redrawn for every type, since neither JPEG nor
  // GIF may take them as they are.
  const bool asItIs = !onWhite && sameResolution &&
                      (code == kFormatJpeg || code == kFormatGif || picture.Format() == wanted) &&
                      picture.Format() != plat::PixelFormat::Indexed8;
  std::unique_ptr<plat::Bitmap> canvas = asItIs ? nullptr : Redrawn(picture, code, dpiX, dpiY, onWhite);
  if (!asItIs && !canvas) return false;
  const plat::Bitmap& source = asItIs ? picture : *canvas;
  if (code == kFormatGif) {
    QColorQuantizer quantizer;
    std::unique_ptr<plat::Bitmap> indexed = quantizer.Quantize(&source, QColorQuantizer::kModeOctree, 256);
    if (!indexed) return false;
    // A resolution the indexed bitmap refuses does not stop the GIF, whereas in the redraw a
    // refused resolution fails the whole encoding.
    if (dpiX > 0 && dpiY > 0) (void)indexed->SetResolution(dpiX, dpiY);
    // This assignment frees the redrawn bitmap that `source` may refer to, so `source` must not be
    // read from here on.
    canvas = std::move(indexed);
  }
  const plat::Bitmap& encoded = canvas ? *canvas : picture;
  if (maxBytes == 0) return Encode(encoded, code, kPictureJpegQuality, out);
  int quality = kPictureJpegQuality;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!Encode(encoded, code, quality, out)) break;
    if (out.size() <= maxBytes) return true;
    if (overLimit != nullptr) *overLimit = true;
    if (code != kFormatJpeg) break;  // the same bytes would come again
    // JPEG is tried at 90, 70 and 50; the value 30 left after the third attempt is not used.
    quality -= kQualityStep;
  }
  // The caller gets no bytes with a false result, not even those of a picture that was merely too
  // large.
  out.clear();
  return false;
}

bool EncodePreviewFile(const plat::Bitmap& screen, const std::filesystem::path& target, float dpiX, float dpiY,
                       std::vector<std::uint8_t>& out) {
  const int code = PictureFormatCode(target);
  if (code != kFormatGif) return EncodePictureFile(screen, target, dpiX, dpiY, 0, out);
  std::unique_ptr<plat::Bitmap> opaque;
  // Composing works in place and the screen is const, so a translucent one is cloned first; an
  // opaque one goes to the quantizer without a copy.
  if (HasTranslucentPixels(screen)) {
    opaque = screen.Clone();
    if (!opaque) return false;
    ComposeOnWhite(*opaque);
  }
  QColorQuantizer quantizer;
  std::unique_ptr<plat::Bitmap> indexed =
      quantizer.Quantize(opaque ? opaque.get() : &screen, QColorQuantizer::kModeOctree, 256);
  if (!indexed) return false;
  if (dpiX > 0 && dpiY > 0) (void)indexed->SetResolution(dpiX, dpiY);
  return Encode(*indexed, code, kPictureJpegQuality, out);
}

// An empty std::function throws when called, so a missing writer is replaced here and Commit can
// call it without a test.
CPictureFileSet::CPictureFileSet(FileWriter writer) : writer_(writer ? std::move(writer) : FileWriter(&WriteToDisk)) {}

CPictureFileSet::~CPictureFileSet() = default;

void CPictureFileSet::Add(const std::filesystem::path& target, std::vector<std::uint8_t> bytes) {
  files_.push_back({target, std::move(bytes)});
}

bool CPictureFileSet::WriteToDisk(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // O_TRUNC drops what an earlier run may have left under the name, and O_NOFOLLOW makes the open
  // fail when the name is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    // A write may take fewer bytes than offered, so the loop goes on from what is done; zero or an
    // error ends it. Empty content skips the loop and leaves an empty file.
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = wrote > 0;
    if (ok) done += std::size_t(wrote);
  }
  // The bytes are forced to disk before the caller renames the file, so that the target's name
  // does not come to stand for content not yet stored. Both calls stand left of && so that they
  // run after a failed write too, and the descriptor is closed in each case.
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

bool CPictureFileSet::Commit() {
  std::vector<std::filesystem::path> temporaries;
  bool ok = true;
  for (const Pending& file : files_) {
    std::filesystem::path temporary = file.target;
    // Being in the target's own folder, the temporary is normally on the same file system, which
    // rename needs.
    temporary += ".part";
    // Noted before the write, so that a half-written temporary is removed as well.
    temporaries.push_back(temporary);
    if (!writer_(temporary, file.bytes)) {
      ok = false;
      break;
    }
  }
  std::error_code ec;
  // No target is touched until every temporary has been written.
  if (ok) {
    for (std::size_t i = 0; i < files_.size() && ok; ++i) {
      std::filesystem::rename(temporaries[i], files_[i].target, ec);
      ok = !ec;
    }
  }
  // A temporary that was renamed no longer exists, and removing it is then not an error. `ok` was
  // settled before, so what `ec` receives here does not alter the result.
  for (const std::filesystem::path& temporary : temporaries) std::filesystem::remove(temporary, ec);
  // The set is emptied after a failure too; a new attempt has to add its files again.
  files_.clear();
  return ok;
}

}  // namespace kvshx
