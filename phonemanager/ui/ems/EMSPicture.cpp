/*
 * Reads one-bit bitmaps from files, bytes or resources into a picture and sorts them by size. The
 * loaders share Take, which enforces the size rules for files and bytes but not for resources.
 */
#include "phonemanager/ui/ems/EMSPicture.h"

#include "phonemanager/ui/ems/EmsBitmapFile.h"
#include "phonemanager/ui/ems/EmsMediaFiles.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {

// The two fixed sizes come first because they would also pass the variable rule. 64 x 16 is
// exactly 1024 pixels and passes as variable; 72 x 16 is 1152 and gives -1.
int EmsPictureKindForSize(int width, int height) {
  if (width == 16 && height == 16) return CEMSPicture::kSmall;
  if (width == 32 && height == 32) return CEMSPicture::kLarge;
  if (width > 0 && height > 0 && width % 8 == 0 && width * height <= 1024) return CEMSPicture::kVariable;
  return -1;
}

bool CEMSPicture::Take(std::string_view bytes, std::string name, bool checkRules) {
  const auto info = ReadEmsBitmapFile(bytes);
  if (!info || info->planes != 1 || info->bitsPerPixel != 1 || info->mono.bits.empty()) return false;
  int kind = EmsPictureKindForSize(info->width, info->height);
  if (kind < 0) {
    if (checkRules) return false;
    kind = kVariable;
  }
  // Bitmap, kind and name change only after the checks above have passed.
  bitmap_ = info->mono;
  kind_ = kind;
  name_ = std::move(name);
  return true;
}

bool CEMSPicture::LoadFromBytes(std::string_view bytes, std::string name) { return Take(bytes, std::move(name), true); }

bool CEMSPicture::LoadFromFile(const std::filesystem::path& path, std::string name) {
  std::string bytes;
  if (!ReadEmsMediaFile(path, bytes) || !Take(bytes, std::move(name), true)) return false;
  path_ = path;
  return true;
}

bool CEMSPicture::LoadFromResource(std::uint32_t bitmapId, std::string name) {
  const auto image = plat::LoadResourceImage(plat::ResourceKind::Bitmap, bitmapId);
  if (!image) return false;
  path_.clear();
  return Take(image->bytes, std::move(name), false);
}

}  // namespace dravinsel
