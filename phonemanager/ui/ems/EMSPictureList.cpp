/*
 * Adds pictures from a folder, a single file or a resource to the owning list. A picture is loaded
 * before it is appended, so a refused one is freed with its pointer and does not reach the list.
 */
#include "phonemanager/ui/ems/EMSPictureList.h"

namespace dravinsel {

int CEMSPictureList::LoadFolder(const std::filesystem::path& folder, std::string_view prefix) {
  for (const auto& file : ListEmsMediaFiles(folder, prefix, ".bmp")) (void)AddFromFile(file, file.stem().string());
  return GetCount();
}

CEMSPicture* CEMSPictureList::AddFromFile(const std::filesystem::path& path, std::string name) {
  auto picture = std::make_unique<CEMSPicture>();
  if (!picture->LoadFromFile(path, std::move(name))) return nullptr;
  return Append(std::move(picture));
}

CEMSPicture* CEMSPictureList::AddFromResource(std::uint32_t bitmapId) {
  auto picture = std::make_unique<CEMSPicture>();
  if (!picture->LoadFromResource(bitmapId, std::to_string(bitmapId))) return nullptr;
  return Append(std::move(picture));
}

}  // namespace dravinsel
