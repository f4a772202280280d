#pragma once
// UTF-8 and UTF-16 without a code page: the building blocks of every text
// conversion of the platform layer, and the convenient whole-string forms.
//
// Wide text is UTF-16 in char16_t units. Characters above U+FFFF travel as
// surrogate pairs. A decoder is strict about what it accepts as UTF-8: the
// shortest form only (C0 8D is not a carriage return), no encoded surrogates
// (ED A0 80), nothing above U+10FFFF. Text that checks were run on as UTF-8
// therefore cannot turn into other characters once decoded.
//
// Failure modes: the lenient forms never fail; each maximal ill-formed
// subsequence of UTF-8 becomes one U+FFFD, and a lone surrogate in UTF-16
// becomes U+FFFD. The strict forms return std::nullopt at the first
// ill-formed sequence or lone surrogate.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One character read from UTF-8 at a position.
struct Utf8Char {
  char32_t codePoint = 0;   // the character; kReplacementChar when !valid
  std::uint8_t length = 0;  // bytes taken: the whole sequence, or the ill-formed part (at least 1)
  bool valid = false;
};

// Reads the character that starts at text[pos] (pos < text.size()). An
// ill-formed sequence reports the length of its maximal ill-formed part, so
// that decoding goes on at the first byte that could start a character; a
// caller with its own rule (skip one byte) uses length 1 instead.
[[nodiscard]] Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) noexcept;

// Appends the UTF-8 form of a code point (a surrogate or a value above
// U+10FFFF is written as U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// Appends the UTF-16 form of a code point: one unit, or a surrogate pair
// above U+FFFF (a value above U+10FFFF is written as U+FFFD).
void AppendUtf16(std::u16string& out, char32_t codePoint);

// One character read from UTF-16 at a position: a surrogate pair gives one
// code point of length 2; a lone surrogate is reported !valid, length 1.
struct Utf16Char {
  char32_t codePoint = 0;
  std::uint8_t length = 0;
  bool valid = false;
};
[[nodiscard]] Utf16Char DecodeUtf16At(std::u16string_view text, std::size_t pos) noexcept;

[[nodiscard]] inline constexpr bool IsHighSurrogate(char32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
[[nodiscard]] inline constexpr bool IsLowSurrogate(char32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }
[[nodiscard]] inline constexpr bool IsSurrogate(char32_t u) noexcept { return u >= 0xD800 && u <= 0xDFFF; }

[[nodiscard]] bool IsValidUtf8(std::string_view text) noexcept;

// Whole strings. The lenient forms replace what is ill-formed by U+FFFD.
[[nodiscard]] std::u16string Utf8ToWide(std::string_view utf8);
[[nodiscard]] std::string WideToUtf8(std::u16string_view wide);
// The strict forms refuse ill-formed input.
[[nodiscard]] std::optional<std::u16string> Utf8ToWideStrict(std::string_view utf8);
[[nodiscard]] std::optional<std::string> WideToUtf8Strict(std::u16string_view wide);

}  // namespace plat
