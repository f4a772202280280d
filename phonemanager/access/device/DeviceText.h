#pragma once
// Text helpers of the device object. Pure functions.
//
// HexUcs2ToAnsi: UTF-16 text that a phone wrote as four hexadecimal digits
// per code unit, most significant byte first ("00410042" is "AB"), as ANSI
// text of at most kMaxHexUcs2Text bytes (a character is never cut in half;
// letters followed by a combining accent are composed where the code page
// has the letter). Digits 0-9, a-f and A-F count; any other character counts
// as 0; an odd last digit is ignored, and so is the half of a code unit that
// an odd number of digit pairs leaves (it becomes the high byte of a last
// unit). The text ends at the first zero code unit. Characters the code page
// lacks become "?".
//
// SwapBytePairs: exchanges the two bytes of each whole 16-bit unit; an odd
// last byte stays where it is (nothing beyond the data is touched).
//
// StripQuotes: the text cut to kMaxQuotedText characters, then without one
// trailing and one leading double quote.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr std::size_t kMaxHexUcs2Text = 1024;
inline constexpr std::size_t kMaxQuotedText = 259;

[[nodiscard]] std::string HexUcs2ToAnsiText(std::string_view hex);
void SwapBytePairsIn(std::span<char> data);
[[nodiscard]] std::string StripQuotes(std::string_view text);

}  // namespace dravinsel
