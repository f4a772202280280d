#pragma once
// One picture of the EMS picture library, or one frame of an animation: a
// one-bit bitmap with its kind, file and library name.
//
// Pictures loaded from a file must have one plane and one bit per pixel;
// 16 x 16 is a small picture (kind 0), 32 x 32 a large one (kind 1), and any
// other size whose width is a multiple of 8 and that has at most 1024 pixels
// a variable picture (kind 2); everything else is refused. A picture of the
// program's resources is taken as it is (its kind still follows its size).
//
// Failure modes: the loaders answer false and leave the picture empty for a
// file that cannot be read (at most kMaxEmsMediaFile bytes), is no bitmap
// or breaks the rules above.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "phonemanager/access/text/EmsMediaLibrary.h"

namespace dravinsel {

class CEMSPicture {
 public:
  static constexpr int kSmall = 0;
  static constexpr int kLarge = 1;
  static constexpr int kVariable = 2;

  [[nodiscard]] bool LoadFromFile(const std::filesystem::path& path, std::string name);
  // A bitmap of the program's resources (a one-bit BMP).
  [[nodiscard]] bool LoadFromResource(std::uint32_t bitmapId, std::string name);
  // The rules for files, on the bytes of a bitmap file.
  [[nodiscard]] bool LoadFromBytes(std::string_view bytes, std::string name);

  [[nodiscard]] const EmsMonoBitmap& GetBitmap() const { return bitmap_; }
  [[nodiscard]] int GetKind() const { return kind_; }
  [[nodiscard]] const std::filesystem::path& GetPath() const { return path_; }
  [[nodiscard]] const std::string& GetName() const { return name_; }
  [[nodiscard]] int GetWidth() const { return bitmap_.width; }
  [[nodiscard]] int GetHeight() const { return bitmap_.height; }

  // What the message codec needs of it.
  [[nodiscard]] EmsPictureInfo Info() const { return {kind_, bitmap_}; }

 private:
  bool Take(std::string_view bytes, std::string name, bool checkRules);

  EmsMonoBitmap bitmap_;
  int kind_ = kVariable;
  std::filesystem::path path_;
  std::string name_;
};

// The kind of a one-bit picture of that size, or -1 when the rules refuse it.
[[nodiscard]] int EmsPictureKindForSize(int width, int height);

}  // namespace dravinsel
