#pragma once
// The country calling code of the user's locale ("33" for a French locale),
// as the settings take it when the user has not chosen one.
//
// It comes from the telephone category of the locale the environment names
// (LC_ALL, LC_TELEPHONE, LANG), through the C library. Empty when that
// locale is not installed, names no code (the C locale), or gives anything
// but 1 to 6 digits.
#include <string>

namespace dravinsel {

[[nodiscard]] std::string UserLocaleCountryCode();

}  // namespace dravinsel
