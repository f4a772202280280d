#pragma once
// The user's interface language as a Windows language identifier, and the
// names of languages, for callers that choose translated texts by that
// number (GetUserDefaultLangID, GetLocaleInfo's LOCALE_SLANGUAGE).
//
// The language follows the locale the user runs under: LC_ALL, then
// LC_MESSAGES, then LANG ("fr_FR.UTF-8" gives 1036, "de" 0x0407, "en_GB"
// 2057). A language we know without its country takes the identifier of
// its main country; the C and POSIX locales, an empty or unknown text give
// 1033 (US English), which is what the programs fall back to anyway.
// Pure functions over the environment; no state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The identifier of a locale text ("fr_FR.UTF-8@euro", "pt-BR", "C").
[[nodiscard]] std::uint16_t LangIdFromLocaleName(std::string_view locale);

// The identifier of the user's locale, read from the environment.
[[nodiscard]] std::uint16_t UserDefaultLangId();

// Whether the user's locale is French (any country): the platform's own
// texts (message boxes' buttons, the file dialogs) exist in French and
// English only.
[[nodiscard]] inline bool UserLanguageIsFrench() { return (UserDefaultLangId() & 0x3FF) == 0x0C; }

// The language's name in its own language ("Français (France)",
// "English (United Kingdom)"); nothing for an identifier we do not know
// (also for a bare primary language such as 9).
[[nodiscard]] std::optional<std::string> LanguageDisplayName(std::uint16_t langId);

}  // namespace plat
