#pragma once
// The EMS melody library: the ten built-in tunes of the program's resources,
// then the ".imy" files of the sound folder, owned by the list. The message
// codec reads it through Codec(): a predefined tune goes as its number, any
// other as its iMelody text.
#include <filesystem>
#include <string_view>

#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/ui/ems/EMSMelody.h"
#include "phonemanager/ui/ems/EmsOwningList.h"

namespace dravinsel {

class CEMSMelodyList : public EmsOwningList<CEMSMelody, EmsMelodyLibrary> {
 public:
  // Every "IMELODY" resource, then every valid "<prefix>*.imy" of the folder
  // (a tune without NAME is named after its file title); gives the number
  // of tunes in the list.
  int LoadFolder(const std::filesystem::path& folder, std::string_view prefix);
  // Only tunes read with a PREDEF_ID match.
  [[nodiscard]] CEMSMelody* FindByPredefinedNumber(int number) const;
};

}  // namespace dravinsel
