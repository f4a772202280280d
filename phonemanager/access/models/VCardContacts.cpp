/*
 * Starts a contact memory with both unsupported-field masks full, so no field counts as kept, and
 * bounds-checks the lookup of number type names.
 */
#include "phonemanager/access/models/VCardContacts.h"

namespace dravinsel {

CVCardContacts::CVCardContacts() {
  limits_.shareItemMemory = 1;
  limits_.unsupportedContactFields = -1;
  limits_.unsupportedContactFields2 = -1;
}

std::string CVCardContacts::GetNumberTypeName(int index) {
  if (index < 0 || index >= static_cast<int>(numberTypeNames_.size())) return {};
  return numberTypeNames_[static_cast<std::size_t>(index)];
}

}  // namespace dravinsel
