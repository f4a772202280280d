#pragma once
// The suffixes that mark a number's type in the name of an entry written to
// the SIM or the phone book ("Dupont:M" for a mobile). One per number type
// 0..6 (main phone, mobile, main fax, assistant, office switchboard, home
// phone, home fax), kept for the whole program; the settings ("Suffix1" to
// "Suffix7") set them at start-up and when the user changes them.
//
// A suffix that is absent, or stored as the placeholder "__", takes the
// built-in suffix of its type: "", ":M", ":F", ":A", ":S", ":P", ":FP". An
// empty stored suffix stays empty: the user removed it.
//
// Thread-safe: readers get a copy.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr int kNumberTypeCount = 7;
inline constexpr std::string_view kSuffixPlaceholder = "__";

[[nodiscard]] std::string_view BuiltInNumberTypeSuffix(int type);
// The suffix of a number type; empty for a type outside 0..6.
[[nodiscard]] std::string GetNumberTypeSuffix(int type);
// Sets the suffix of one type (a type outside 0..6 is ignored).
void SetNumberTypeSuffix(int type, std::optional<std::string_view> stored);
// Sets all seven, as read from the settings.
void SetNumberTypeSuffixes(const std::array<std::optional<std::string>, kNumberTypeCount>& stored);
// Back to the built-in suffixes.
void ResetNumberTypeSuffixes();

}  // namespace dravinsel
