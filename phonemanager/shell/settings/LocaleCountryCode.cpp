/*
 * Loads the telephone category into a locale object of its own, which leaves the program's current
 * locale unchanged, and checks its prefix.
 */
#include "phonemanager/shell/settings/LocaleCountryCode.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

namespace dravinsel {

std::string UserLocaleCountryCode() {
  const locale_t locale = ::newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return {};
  const char* prefix = ::nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale);
  // Copied before freelocale, because the text belongs to the locale object.
  std::string code = prefix != nullptr ? prefix : "";
  ::freelocale(locale);
  if (code.empty() || code.size() > 6 || code.find_first_not_of("0123456789") != std::string::npos) return {};
  return code;
}

}  // namespace dravinsel
