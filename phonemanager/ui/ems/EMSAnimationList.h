#pragma once
// The EMS animation library: the fifteen predefined animations of the
// program's resources, then the ".anim" files of the animation folder, owned
// by the list. The message codec reads it through Codec().
#include <filesystem>
#include <string_view>

#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EmsOwningList.h"

namespace dravinsel {

class CEMSAnimationList : public EmsOwningList<CEMSAnimation, EmsAnimationLibrary> {
 public:
  // Every "ANIMATION" resource, then every valid "<prefix>*.anim" of the
  // folder (a missing folder adds no file); gives the number in the list.
  int LoadFolder(const std::filesystem::path& folder, std::string_view prefix);
  [[nodiscard]] CEMSAnimation* FindByPredefinedNumber(int number) const;
};

}  // namespace dravinsel
