/*
 * Builds the text pieces of contact exports from the views passed in, keeping no state between
 * calls. Empty address parts drop out together with their line ends, and the header lines and the
 * formats come from the string table through LoadContactString.
 */
#include "phonemanager/data/contacts/ContactText.h"

#include <algorithm>

#include "phonemanager/data/contacts/ContactStrings.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

void AppendLine(std::string& out, std::string_view part) {
  if (part.empty()) return;
  out += part;
  out += "\r\n";
}

}  // namespace

// With ';' as separator, the text a"b;c becomes "a""b;c", while abc is returned as it stands.
std::string QuoteIfNeeded(std::string_view text, char separator) {
  const bool needed = std::any_of(text.begin(), text.end(), [separator](char c) {
    return c == separator || c == '"' || c == '\r' || c == '\n' || c == '\0';
  });
  if (!needed) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string FormatPostalAddress(std::string_view poBox, std::string_view extendedAddress, std::string_view street,
                                std::string_view postalCode, std::string_view city, std::string_view region,
                                std::string_view country) {
  std::string out;
  AppendLine(out, street);
  AppendLine(out, extendedAddress);
  AppendLine(out, poBox);
  out += postalCode;
  if (!postalCode.empty() && !city.empty()) out += ' ';
  out += city;
  // The line end depends on either part, so a lone city still gets one, and with both empty no
  // blank line appears.
  if (!postalCode.empty() || !city.empty()) out += "\r\n";
  AppendLine(out, region);
  out += country;
  return out;
}

std::string GetSimplePhonebookHeader() { return LoadContactString(ids::kSimplePhonebookHeader) + "\r\n"; }

std::string GetFullPhonebookHeader() { return LoadContactString(ids::kFullPhonebookHeader) + "\r\n"; }

std::string FormatIfSet(std::string_view text, unsigned id) {
  if (text.empty()) return {};
  return plat::Format(LoadContactString(id), text);
}

}  // namespace dravinsel
