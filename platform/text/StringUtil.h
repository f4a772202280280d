#pragma once
// Small string helpers used all over the suite: trimming, splitting and
// joining, hexadecimal text of bytes, and ASCII case-insensitive tests (for
// protocol text such as AT answers, where only A-Z and a-z fold; for text
// in a code page see CaseMapping.h).
//
// Trim and the ASCII functions take narrow or wide text. White space is
// space, tab, CR, LF, vertical tab and form feed. Failure modes: HexDecode
// returns std::nullopt for an odd number of digits or a non-hex character;
// nothing else fails.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

[[nodiscard]] std::string Trim(std::string_view text, std::string_view chars = kWhiteSpace);
[[nodiscard]] std::string TrimLeft(std::string_view text, std::string_view chars = kWhiteSpace);
[[nodiscard]] std::string TrimRight(std::string_view text, std::string_view chars = kWhiteSpace);
[[nodiscard]] std::u16string Trim(std::u16string_view text);
[[nodiscard]] std::u16string TrimLeft(std::u16string_view text);
[[nodiscard]] std::u16string TrimRight(std::u16string_view text);

enum class EmptyFields { Keep, Skip };
// "a,,b" split at ',' gives "a", "", "b" (Keep) or "a", "b" (Skip); an
// empty text gives one empty field (Keep) or none (Skip).
[[nodiscard]] std::vector<std::string> Split(std::string_view text, char separator,
                                             EmptyFields empty = EmptyFields::Keep);
// Splits at every occurrence of a separator text (which must not be empty).
[[nodiscard]] std::vector<std::string> Split(std::string_view text, std::string_view separator,
                                             EmptyFields empty = EmptyFields::Keep);
[[nodiscard]] std::string Join(std::span<const std::string> parts, std::string_view separator);

// Two digits per byte, upper case unless asked otherwise ("00E9").
[[nodiscard]] std::string HexEncode(std::span<const std::uint8_t> bytes, bool upperCase = true);
[[nodiscard]] std::string HexEncode(std::string_view bytes, bool upperCase = true);
// Digits of either case; nullopt for an odd count or a character that is not a digit.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view hex);

[[nodiscard]] char AsciiUpper(char c) noexcept;
[[nodiscard]] char AsciiLower(char c) noexcept;
[[nodiscard]] std::string AsciiUpper(std::string_view text);
[[nodiscard]] std::string AsciiLower(std::string_view text);
// <0, 0 or >0; only A-Z and a-z fold, other bytes compare as unsigned values.
[[nodiscard]] int AsciiCompareNoCase(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] bool AsciiEqualNoCase(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] bool AsciiEqualNoCase(std::u16string_view a, std::u16string_view b) noexcept;
// Position of the first match at or after `from`, or npos.
[[nodiscard]] std::size_t AsciiFindNoCase(std::string_view haystack, std::string_view needle,
                                          std::size_t from = 0) noexcept;
[[nodiscard]] bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix) noexcept;
[[nodiscard]] bool AsciiEndsWithNoCase(std::string_view text, std::string_view suffix) noexcept;

}  // namespace plat
