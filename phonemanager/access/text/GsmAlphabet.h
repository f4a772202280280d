#pragma once
// The GSM 7-bit default alphabet and its extension table, as the air
// interface defines them, against Unicode.
//
// Both converters of this folder build on these: the phone text converter
// (CGSMCharset), whose ANSI tables deliberately differ in places, and the
// SMS/EMS codec with its own character table. Keeping the standard mapping in
// one place means a received text decodes to the characters the sender
// meant, whichever converter reads it.
//
// Codes are septets 0-127 stored one per byte. 0x1B is the escape to the
// extension table; GsmToUnicode answers nothing for it.
//
// EncodeChar is the one answer both converters give for a character sent in
// the default alphabet: its code, its escape pair, or, for a letter the
// alphabet lacks, the nearest letter it has (only when a caller sends in the
// default alphabet a text that does not fit it; FitsGsmAlphabet is what
// decides the coding, so a text that fits is sent exactly).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel::gsm {

inline constexpr std::uint8_t kEscape = 0x1B;
// The euro sign's code behind the escape.
inline constexpr std::uint8_t kEuroCode = 0x65;

// The character of a default-alphabet code (0-127); nothing for the escape
// and for values above 127.
[[nodiscard]] std::optional<char16_t> GsmToUnicode(std::uint8_t code) noexcept;

// The character of an extension-table code (the septet behind the escape);
// nothing for a code the table does not define.
[[nodiscard]] std::optional<char16_t> GsmExtensionToUnicode(std::uint8_t code) noexcept;

// The default-alphabet code of a character, or nothing.
[[nodiscard]] std::optional<std::uint8_t> UnicodeToGsm(char16_t c) noexcept;

// The extension-table code of a character (sent behind the escape), or
// nothing.
[[nodiscard]] std::optional<std::uint8_t> UnicodeToGsmExtension(char16_t c) noexcept;

// How a character goes out in the default alphabet.
struct GsmCodes {
  std::uint8_t count = 0;  // 0: no form at all; 1: one code; 2: escape + code
  std::uint8_t codes[2] = {0, 0};
  bool exact = false;      // false: a stand-in letter
};
[[nodiscard]] GsmCodes EncodeChar(char32_t c) noexcept;

// The character of a received code pair: `code` behind the escape when
// `escaped`. An escaped code the extension table lacks reads as the main
// table's character (the escape is dropped); nothing for the escape itself.
[[nodiscard]] std::optional<char16_t> DecodeCode(std::uint8_t code, bool escaped) noexcept;

// The septets a character takes: 1 in the default table, 2 in the extension
// table (form feed ^ { } \ [ ~ ] | and the euro sign, behind the escape); a
// character outside both counts 1 (it cannot go in 7-bit coding).
[[nodiscard]] int SeptetsOf(char32_t c) noexcept;
// Whether every character of the text has a place in the default alphabet
// or its extension table.
[[nodiscard]] bool FitsGsmAlphabet(std::u16string_view text) noexcept;
// The septets of a whole text (pairs counted two).
[[nodiscard]] std::size_t SeptetCount(std::u16string_view text) noexcept;

}  // namespace dravinsel::gsm
