/*
 * Copies the value that Find views into a string of its own, or else the default.
 */
#include "connect/app/ini/IniSection.h"

namespace nuvgprs {

std::string CIniSection::GetString(std::string_view key, std::string_view defaultValue, IniLookup lookup) const {
  if (const std::string_view* value = values_.Find(key, lookup)) return std::string(*value);
  return std::string(defaultValue);
}

}  // namespace nuvgprs
