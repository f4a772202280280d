/*
 * Fills the melody library with the built-in tunes before the folder's files, and finds a tune by
 * number among the predefined ones only.
 */
#include "phonemanager/ui/ems/EMSMelodyList.h"

namespace dravinsel {

int CEMSMelodyList::LoadFolder(const std::filesystem::path& folder, std::string_view prefix) {
  LoadResourcesAndFiles(EmsMelodyResources(), folder, prefix, ".imy");
  return GetCount();
}

CEMSMelody* CEMSMelodyList::FindByPredefinedNumber(int number) const {
  return FindFirst([number](const CEMSMelody& m) { return m.IsPredefined() && m.GetPredefinedNumber() == number; });
}

}  // namespace dravinsel
