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
#include <cstdint>
#include <optional>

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

}  // namespace dravinsel::gsm
