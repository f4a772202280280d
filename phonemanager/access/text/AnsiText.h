#pragma once
// The PC side of the phone text conversions: the process's ANSI code page.
//
// The phone manager keeps its texts in the ANSI page (Windows-1252 unless
// the platform setting says otherwise). The converters of this folder have
// their tables written for Windows-1252; on another page they pass each
// character through Unicode and its Windows-1252 byte, so that a letter
// keeps its meaning whichever page is set.
//
// Failure modes: none. A character the page lacks becomes kDefaultChar, and
// bytes the page does not define become U+FFFD on the way to UTF-16.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace dravinsel::ansi {

// What a character without an ANSI form becomes (the pages' default char).
inline constexpr char kDefaultChar = '?';

// The ANSI page is Windows-1252, for which the tables are written.
[[nodiscard]] bool IsWestern();
[[nodiscard]] plat::CodePageId CodePageId();

// ANSI text to UTF-16 (precomposed: the pages hold precomposed letters).
[[nodiscard]] std::u16string ToWide(std::string_view ansi);

// UTF-16 to ANSI text of at most `limit` bytes, decomposed letters composed
// first; a character is never cut in half.
[[nodiscard]] std::string FromWide(std::u16string_view wide, std::size_t limit = std::string::npos);

// The Windows-1252 byte of a character, or nothing.
[[nodiscard]] std::optional<std::uint8_t> WesternByte(char32_t codePoint);
// The character of a Windows-1252 byte.
[[nodiscard]] char16_t WesternChar(std::uint8_t byte);

// ANSI text as Windows-1252 bytes, so that the 1252 tables apply whatever
// the ANSI page is; a character 1252 lacks becomes a space. And back, cut
// to `limit` bytes.
[[nodiscard]] std::string ToWesternBytes(std::string_view ansi);
[[nodiscard]] std::string FromWesternBytes(std::string western, std::size_t limit);

// UTF-16 units from octet pairs, most significant first; an odd last octet
// is ignored.
[[nodiscard]] std::u16string WideFromBigEndian(std::span<const std::uint8_t> bytes);

}  // namespace dravinsel::ansi
