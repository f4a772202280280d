/*
 * Fills the animation library from the built-in resources first and the folder's files second, and
 * finds an animation by number among those of predefined kind only.
 */
#include "phonemanager/ui/ems/EMSAnimationList.h"

namespace dravinsel {

int CEMSAnimationList::LoadFolder(const std::filesystem::path& folder, std::string_view prefix) {
  LoadResourcesAndFiles(EmsAnimationResources(), folder, prefix, ".anim");
  return GetCount();
}

CEMSAnimation* CEMSAnimationList::FindByPredefinedNumber(int number) const {
  return FindFirst([number](const CEMSAnimation& a) {
    return a.GetKind() == CEMSAnimation::kPredefined && a.GetPredefinedNumber() == number;
  });
}

}  // namespace dravinsel
