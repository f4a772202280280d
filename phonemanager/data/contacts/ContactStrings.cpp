/*
 * Turns string ids into ANSI text: the resource table supplies UTF-8, which is converted here, and
 * an id without text gives an empty string.
 */
#include "phonemanager/data/contacts/ContactStrings.h"

#include <optional>

#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"

namespace dravinsel {

std::string LoadContactString(std::uint32_t id) {
  const std::optional<std::string> text = plat::LoadResourceString(id);
  return text ? plat::Utf8ToAnsi(*text) : std::string();
}

std::string NumberTypeLabel(int type) {
  if (type < 0 || type >= kNumberTypeCount) return {};
  // Label ids are consecutive: type 6 gives 32808.
  return LoadContactString(ids::kNumberTypeLabel + static_cast<std::uint32_t>(type));
}

}  // namespace dravinsel
