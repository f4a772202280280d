/*
 * Looks up strings for display, passing those of the resource table through the edition's token
 * substitution.
 */
#include "connect/app/application/AppTexts.h"

#include "connect/app/edition/EditionTexts.h"
#include "platform/resources/ResourceTable.h"

namespace nuvgprs {

std::string LoadAppText(std::uint32_t id) {
  const std::optional<std::string> text = plat::LoadResourceString(id);
  if (!text) return {};
  return nuvedition::GetEditionTexts().Substitute(*text);
}

// Bypasses the string table and Substitute; a missing text gives an empty name.
std::string ProductName() { return std::string(nuvedition::GetEditionTexts().GetText(2).value_or("")); }

}  // namespace nuvgprs
