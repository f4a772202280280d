/*
 * Turns an image file into base64 text for a contact, and such text back into a bitmap or a state
 * that says why there is none. Both directions go through DecodePhotoBytes, so one byte limit and
 * one WBMP rule hold for loading and showing. The side limits differ: loading takes the caller's,
 * showing takes kMaxShownPhotoSide. Failures come back as an empty optional or a PhotoState, which
 * PhotoStateText puts into words.
 */
#include "phonemanager/ui/contacts/ContactPhoto.h"

#include <fstream>
#include <span>
#include <system_error>
#include <vector>

#include "phonemanager/data/text/Base64.h"
#include "platform/image/Decoders.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// The sides are raised to at least 1 before the cast, since a negative one would turn into a huge
// unsigned limit: -1 would become 4294967295.
plat::DecodedImage DecodePhotoBytes(std::span<const std::uint8_t> bytes, int type, int maxWidth, int maxHeight) {
  plat::DecodeLimits limits;
  limits.maxBytes = kMaxPhotoBytes;
  limits.maxWidth = static_cast<std::uint32_t>(std::max(1, maxWidth));
  limits.maxHeight = static_cast<std::uint32_t>(std::max(1, maxHeight));
  // WBMP has no signature: only bytes said to be WBMP are read as one.
  limits.allowWbmp = type == phototype::kWbmp;
  return plat::DecodeImage(bytes, limits);
}

}  // namespace

int PhotoTypeFromExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (ext.empty()) return phototype::kNone;
  // The extension comes with its dot, so ".jpg" becomes "JPG"; a name ending in a bare dot leaves
  // an empty string and falls through to kNone.
  ext = plat::AnsiUpper(ext.substr(1));
  if (ext == "GIF") return phototype::kGif;
  if (ext == "JPEG" || ext == "JPG") return phototype::kJpeg;
  if (ext == "BMP") return phototype::kBmp;
  if (ext == "WBMP") return phototype::kWbmp;
  if (ext == "PNG") return phototype::kPng;
  return phototype::kNone;
}

std::optional<ChosenPhoto> LoadPhotoFile(const std::filesystem::path& file, int maxWidth, int maxHeight) {
  const int type = PhotoTypeFromExtension(file);
  if (type == phototype::kNone) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // The error code must be tested along with the size, because a failed file_size reports the
  // largest possible value instead of throwing.
  if (ec || size == 0 || size > kMaxPhotoBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  // One byte more than the limit: a file that grew since it was measured
  // is still refused.
  std::vector<std::uint8_t> bytes(kMaxPhotoBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read is the normal case here, so gcount and not the stream state tells how much
  // arrived; a file that did not open gives 0 and is refused below.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty() || bytes.size() > kMaxPhotoBytes) return std::nullopt;
  const plat::DecodedImage image = DecodePhotoBytes(bytes, type, maxWidth, maxHeight);
  if (image.status != plat::DecodeStatus::Ok) return std::nullopt;
  // Decoding served only as a check: the file's own bytes are stored, not a re-encoded picture.
  return ChosenPhoto{Base64EncodeFolded(bytes), type};
}

ShownPhoto ReadContactPhoto(std::string_view base64, int type, bool hasFurtherTexts) {
  ShownPhoto shown;
  const std::string filtered = FilterBase64(base64);
  if (filtered.empty()) {
    const bool blank = base64.find_first_not_of(" \t\r\n") == std::string_view::npos;
    // Text with no base64 in it is corrupt only if it holds more than white space; blank text
    // depends on hasFurtherTexts.
    shown.state = !blank ? PhotoState::Corrupt : hasFurtherTexts ? PhotoState::CannotBeShown : PhotoState::NoPhoto;
    return shown;
  }
  // Measured before decoding: a text from a vCard may be of any length.
  if (filtered.size() / 4 * 3 > kMaxPhotoBytes + 2) {
    // Four characters count as three bytes, so padding can overstate the size by up to two: a
    // single byte fills four characters and counts as 3. Hence the margin of 2.
    shown.state = PhotoState::CannotDisplay;
    return shown;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = Base64DecodeText(filtered);
  if (!bytes) {
    shown.state = PhotoState::Corrupt;
    return shown;
  }
  plat::DecodedImage image = DecodePhotoBytes(*bytes, type, kMaxShownPhotoSide, kMaxShownPhotoSide);
  if (image.status != plat::DecodeStatus::Ok) {
    shown.state = PhotoState::CannotDisplay;
    return shown;
  }
  shown.state = PhotoState::Picture;
  shown.bitmap = std::move(image.bitmap);
  return shown;
}

std::string PhotoStateText(PhotoState state) {
  switch (state) {
    case PhotoState::NoPhoto: return "No photo";
    case PhotoState::Corrupt: return "Photo corrupt!";
    case PhotoState::CannotDisplay: return "%$PRODUIT_SYNCHRONISATION cannot display this format";
    case PhotoState::CannotBeShown: return "Photo cannot be displayed";
    case PhotoState::Picture: return {};
  }
  return {};
}

// Only the pixel sides follow the arguments; the size in Kb is fixed text and does not change with
// kMaxPhotoBytes.
std::string PhotoLimitMessage(int maxWidth, int maxHeight) {
  // The edition token is not a format: it goes in after the formatting.
  return "%$PRODUIT_SYNCHRONISATION" +
         plat::Format(" cannot load this photo.\nThis telephone accepts photos in GIF, JPEG and BMP formats.\nThe "
                      "maximum size is %d x %d pixels and 30 Kb.",
                      maxWidth, maxHeight);
}

}  // namespace dravinsel
