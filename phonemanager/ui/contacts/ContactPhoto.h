#pragma once
// A contact's photo as the editor and the photo dialog handle it: the
// picture file's bytes as Base64 text (lines of 76 characters continued
// with CR LF and a blank) with a type code, checked and decoded by the
// platform's decoders.
//
// Every photo is bounded before it is decoded, whether the user chose the
// file or it arrived in a vCard or from the phone: the byte size first
// (30720 bytes; a Base64 text is measured before it is decoded), then the
// pixel size from the picture's header. A chosen file must also fit the
// phone's maximum photo size; a photo that arrived is shown when it fits
// the display bound. Decoding happens from memory: no temporary file is
// written.
//
// The types: -1 none, 0 GIF, 1 JPEG, 2 BMP, 3 WBMP, 4 PNG, from the file
// extension without regard to case. The file filter offers exactly the
// extensions of these types, each of which decodes.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"

namespace dravinsel {

namespace phototype {
inline constexpr int kNone = -1;
inline constexpr int kGif = 0;
inline constexpr int kJpeg = 1;
inline constexpr int kBmp = 2;
inline constexpr int kWbmp = 3;
inline constexpr int kPng = 4;
}  // namespace phototype

inline constexpr std::size_t kMaxPhotoBytes = 30720;
// A photo that arrived (vCard, phone) is drawn only up to this size a side.
inline constexpr int kMaxShownPhotoSide = 1024;

inline constexpr const char* kPhotoFileFilter =
    "All supported types (*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.wbmp)|*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.wbmp|"
    "GIF files (*.gif)|*.gif|JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|BMP files (*.bmp)|*.bmp|"
    "PNG files (*.png)|*.png|WBMP files (*.wbmp)|*.wbmp||";

// The type of a file by its extension ("photo.JPG" 1), -1 for any other.
[[nodiscard]] int PhotoTypeFromExtension(const std::filesystem::path& file);

struct ChosenPhoto {
  std::string base64;
  int type = phototype::kNone;
};

// A file the user chose: its type from the extension, at most
// kMaxPhotoBytes bytes (a larger file is not read), a picture that decodes
// and fits maxWidth × maxHeight. Nothing when it does not meet them.
[[nodiscard]] std::optional<ChosenPhoto> LoadPhotoFile(const std::filesystem::path& file, int maxWidth,
                                                       int maxHeight);

enum class PhotoState {
  NoPhoto,          // no data and no further texts
  Corrupt,          // the text is not Base64
  CannotDisplay,    // Base64, but not a picture we can draw (or too large to decode)
  CannotBeShown,    // no data, but the phone's picture references
  Picture,
};

struct ShownPhoto {
  PhotoState state = PhotoState::NoPhoto;
  std::unique_ptr<plat::Bitmap> bitmap;
};

[[nodiscard]] ShownPhoto ReadContactPhoto(std::string_view base64, int type, bool hasFurtherTexts);

// The status text of a state that shows no picture (empty for Picture),
// with the edition tokens still in it.
[[nodiscard]] std::string PhotoStateText(PhotoState state);

// "%$PRODUIT_SYNCHRONISATION cannot load this photo. ..." with the sizes.
[[nodiscard]] std::string PhotoLimitMessage(int maxWidth, int maxHeight);

}  // namespace dravinsel
