#pragma once
// Phone numbers as the user types them and as phones store them: cleaning,
// and conversion between national and international form for the user's
// country calling code. Pure functions on ANSI text.
//
// The country code is the digits of the calling code without "+" or "00"
// ("33"); an empty one turns every conversion off. A leading "#31#" (hide
// the caller's number for one call) stays in front through every
// conversion and comparison. Numbers are taken up to 31 characters.
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr std::size_t kMaxNumberInput = 31;

// "0" to "9", "#" and "*".
[[nodiscard]] bool IsDialChar(char c);

// Keeps the dial characters and "+" and drops everything else (blanks, "-",
// ".", "/", brackets ...). In a number that begins with "+", the "0" of a
// "(0)" is dropped (the first dial character after a "(", once). With
// `leadingPlusOnly`, a "+" is kept only at the start; else wherever it stands.
[[nodiscard]] std::string CleanNumber(std::string_view number, bool leadingPlusOnly = false);

// "+" and the country code in front of a national number ("0612345678" with
// "33" gives "+33612345678"); "00" becomes "+". Numbers shorter than 6
// characters, and all numbers without a country code, stay as they are
// (cleaned).
[[nodiscard]] std::string ToInternationalForm(std::string_view countryCode, std::string_view number);

// The national form of a number of that country ("+33612345678",
// "0033612345678" and "33612345678" all give "0612345678"); others stay as
// they are (cleaned).
[[nodiscard]] std::string ToNationalForm(std::string_view countryCode, std::string_view number);

// 0 when both numbers are the same in international form, leading "#31#"
// set aside; else the sign of their byte comparison.
[[nodiscard]] int CompareNumbers(std::string_view countryCode, std::string_view a, std::string_view b);

}  // namespace dravinsel
