#pragma once
// The exchange formats' numbers in this process, registered by name the
// first time they are asked for.
#include "platform/ui/DataObject.h"

namespace dravinsel {

struct ExchangeFormatIds {
  plat::ui::ClipFormat vCard = 0;
  plat::ui::ClipFormat vCalendar = 0;
  plat::ui::ClipFormat privateDrag = 0;
  plat::ui::ClipFormat fileGroup = 0;
  plat::ui::ClipFormat fileContents = 0;
};

[[nodiscard]] const ExchangeFormatIds& ExchangeFormats();

}  // namespace dravinsel
