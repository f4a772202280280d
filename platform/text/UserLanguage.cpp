/*
 * Turns a locale text such as "fr_FR.UTF-8" into a Windows language identifier, and an identifier
 * into the language's own name. One constant table serves both directions. UserDefaultLangId picks
 * the environment variable and passes its text to LangIdFromLocaleName, which brings it into the
 * table's spelling and searches by full tag, then by language alone. LanguageDisplayName scans the
 * same rows by identifier. Nothing is cached, so a changed environment shows at the next call.
 */
#include "platform/text/UserLanguage.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace plat {
namespace {

struct KnownLanguage {
  std::string_view tag;  // language_COUNTRY, lower-case language
  std::uint16_t id;
  // The second search stops at the first flagged row of a language, so flag one row per language.
  bool mainCountry;  // the identifier a bare language tag takes
  std::string_view name;
};

// The size must follow the rows: with too few, the array ends in empty rows of identifier 0, and
// LanguageDisplayName(0) would return an empty name.
constexpr std::array<KnownLanguage, 34> kKnownLanguages{{
    {"en_US", 0x0409, true, "English (United States)"},
    {"en_GB", 0x0809, false, "English (United Kingdom)"},
    {"en_AU", 0x0C09, false, "English (Australia)"},
    {"en_CA", 0x1009, false, "English (Canada)"},
    {"fr_FR", 0x040C, true, "Français (France)"},
    {"fr_BE", 0x080C, false, "Français (Belgique)"},
    {"fr_CA", 0x0C0C, false, "Français (Canada)"},
    {"fr_CH", 0x100C, false, "Français (Suisse)"},
    {"de_DE", 0x0407, true, "Deutsch (Deutschland)"},
    {"de_CH", 0x0807, false, "Deutsch (Schweiz)"},
    {"de_AT", 0x0C07, false, "Deutsch (Österreich)"},
    {"it_IT", 0x0410, true, "Italiano (Italia)"},
    {"es_ES", 0x0C0A, true, "Español (España)"},
    {"es_MX", 0x080A, false, "Español (México)"},
    {"nl_NL", 0x0413, true, "Nederlands (Nederland)"},
    {"nl_BE", 0x0813, false, "Nederlands (België)"},
    {"pt_PT", 0x0816, true, "Português (Portugal)"},
    {"pt_BR", 0x0416, false, "Português (Brasil)"},
    {"sv_SE", 0x041D, true, "Svenska (Sverige)"},
    {"da_DK", 0x0406, true, "Dansk (Danmark)"},
    {"nb_NO", 0x0414, true, "Norsk bokmål (Norge)"},
    {"fi_FI", 0x040B, true, "Suomi (Suomi)"},
    {"pl_PL", 0x0415, true, "Polski (Polska)"},
    {"cs_CZ", 0x0405, true, "Čeština (Česká republika)"},
    {"hu_HU", 0x040E, true, "Magyar (Magyarország)"},
    {"ru_RU", 0x0419, true, "Русский (Россия)"},
    {"el_GR", 0x0408, true, "Ελληνικά (Ελλάδα)"},
    {"tr_TR", 0x041F, true, "Türkçe (Türkiye)"},
    {"ja_JP", 0x0411, true, "日本語 (日本)"},
    {"ko_KR", 0x0412, true, "한국어 (대한민국)"},
    {"zh_CN", 0x0804, true, "中文 (中国)"},
    {"zh_TW", 0x0404, false, "中文 (台灣)"},
    {"zh_HK", 0x0C04, false, "中文 (香港)"},
    {"ar_SA", 0x0401, true, "العربية (المملكة العربية السعودية)"},
}};

constexpr std::uint16_t kUsEnglish = 0x0409;

}  // namespace

std::uint16_t LangIdFromLocaleName(std::string_view locale) {
  // Drop the code set and the modifier: "fr_FR.UTF-8@euro" -> "fr_FR".
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string language;
  std::string country;
  const std::size_t split = locale.find_first_of("_-");
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 0x7F can have.
  for (char c : locale.substr(0, split)) language.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  if (split != std::string_view::npos) {
    for (char c : locale.substr(split + 1)) country.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  }
  if (language.empty() || language == "c" || language == "posix") return kUsEnglish;
  // Joining with '_' lets "pt-BR" find "pt_BR" (0x0416). A bare "de" becomes "de_", which matches
  // no row and goes on to the search below.
  const std::string tag = language + "_" + country;
  for (const KnownLanguage& known : kKnownLanguages) {
    if (known.tag == tag) return known.id;
  }
  for (const KnownLanguage& known : kKnownLanguages) {
    // A known language with an unlisted country also ends here: "fr_LU" gives 0x040C.
    if (known.mainCountry && known.tag.substr(0, known.tag.find('_')) == language) return known.id;
  }
  return kUsEnglish;
}

std::uint16_t UserDefaultLangId() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first non-empty one decides even if its language is
    // unknown, so LC_ALL=xx gives US English whatever LANG says.
    if (value != nullptr && *value != '\0') return LangIdFromLocaleName(value);
  }
  return kUsEnglish;
}

std::optional<std::string> LanguageDisplayName(std::uint16_t langId) {
  for (const KnownLanguage& known : kKnownLanguages) {
    if (known.id == langId) return std::string(known.name);
  }
  return std::nullopt;
}

}  // namespace plat
