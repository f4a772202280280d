#pragma once
// The EMS picture library: the one-bit pictures of the picture folder, in
// the order they were added, owned by the list. The message codec reads it
// through Codec() (first picture of a name wins).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/ui/ems/EMSPicture.h"
#include "phonemanager/ui/ems/EmsOwningList.h"

namespace dravinsel {

class CEMSPictureList : public EmsOwningList<CEMSPicture, EmsPictureLibrary> {
 public:
  // Adds every "<prefix>*.bmp" of the folder that keeps the picture rules,
  // named after its file title; gives the number of pictures in the list.
  int LoadFolder(const std::filesystem::path& folder, std::string_view prefix);
  // The new picture, or null (nothing added) when the file is refused.
  CEMSPicture* AddFromFile(const std::filesystem::path& path, std::string name);
  // A bitmap of the program's resources, named after its number.
  CEMSPicture* AddFromResource(std::uint32_t bitmapId);
};

}  // namespace dravinsel
