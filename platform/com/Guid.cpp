/*
 * Turns GUIDs into text and back; both string widths share the parser in guidtext and one
 * formatter.
 */
#include "platform/com/Guid.h"

#include <cstdio>

namespace plat {

std::optional<GUID> GuidFromString(std::string_view text) {
  GUID g{};
  if (!guidtext::Parse(text, g)) return std::nullopt;
  return g;
}

std::optional<GUID> GuidFromString(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    // Checked before the narrowing cast, which would otherwise cut U+0141 to 0x41 and read it as
    // the hex digit 'A'.
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  return GuidFromString(narrow);
}

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters and a terminator, 39 of the 40 bytes.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), unsigned{g.Data2}, unsigned{g.Data3}, unsigned{g.Data4[0]},
                unsigned{g.Data4[1]}, unsigned{g.Data4[2]}, unsigned{g.Data4[3]}, unsigned{g.Data4[4]},
                unsigned{g.Data4[5]}, unsigned{g.Data4[6]}, unsigned{g.Data4[7]});
  return buffer;
}

std::u16string GuidToWideString(const GUID& guid) {
  const std::string narrow = GuidToString(guid);
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace plat
