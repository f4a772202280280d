#pragma once
// Loading a skin: the description (SkinDescription.h) with its pictures
// decoded, from a packed ".sm2" (SkinPackage.h) or from a description file
// (".smf") whose pictures lie beside it in its folder. Without windows, so
// that the loader can be fuzzed and benchmarked on its own.
//
// Every picture the description names must be there, be PNG or JPEG (told
// by its bytes, decoded by libpng / libjpeg through plat::DecodeImage), be
// at most 2048 x 2048 pixels (4096 for its double-scale form) and divide
// into the cells its key cuts it into. A picture "a.png" may come with
// "a@2x.png", exactly twice its size, drawn on displays at 150 % and more.
// A folder's pictures are joined to it only through ConfineToFolder, so a
// link inside the folder cannot lead a skin elsewhere.
//
// Failure: false, with `error` naming the file (and the line of the
// description that names a bad picture); `skin` is left empty.
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"
#include "platform/skin/SkinDescription.h"

namespace plat {

inline constexpr std::uint32_t kSkinMaxPictureSide = 2048;

struct SkinPicture {
  std::unique_ptr<Bitmap> normal;
  std::unique_ptr<Bitmap> doubled;  // null when the skin has no @2x form
};

struct LoadedSkin {
  SkinDescription description;
  std::map<std::string, SkinPicture> pictures;
};

// A packed skin in memory.
[[nodiscard]] bool LoadSkinFromBytes(std::span<const std::uint8_t> bytes, std::string_view fileName, LoadedSkin& skin,
                                     SkinError& error);
// A packed file or a description file, told apart by the first bytes.
[[nodiscard]] bool LoadSkinFromPath(const std::filesystem::path& path, LoadedSkin& skin, SkinError& error);

}  // namespace plat
