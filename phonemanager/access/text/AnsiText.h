#pragma once
// The PC side of the phone text conversions: the process's ANSI code page.
//
// The phone manager keeps its texts in the ANSI page (UTF-8 on a UTF-8
// locale, Windows-1252 under the C locale, or what NUV_ANSI_CODEPAGE says;
// see platform/text/CodePage.h). Every converter of this folder passes each
// character through Unicode, so that a letter keeps its meaning whichever
// page is set.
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

[[nodiscard]] plat::CodePageId CodePageId();

// True when the text's bytes would not read right as Western text: on the
// Central European page any byte of 0x80 or above, on a multi-byte page any
// character of more than one byte (any non-ASCII character on UTF-8).
[[nodiscard]] bool NeedsUtf8Label(std::string_view ansi);

// ANSI text to UTF-16 (precomposed: the pages hold precomposed letters).
[[nodiscard]] std::u16string ToWide(std::string_view ansi);

// UTF-16 to ANSI text of at most `limit` bytes, decomposed letters composed
// first; a character is never cut in half. A character the page lacks
// becomes '?'; `lost`, when given, tells whether one did.
[[nodiscard]] std::string FromWide(std::u16string_view wide, std::size_t limit = std::string::npos,
                                   bool* lost = nullptr);

// UTF-16 units from octet pairs, most significant first; an odd last octet
// is ignored.
[[nodiscard]] std::u16string WideFromBigEndian(std::span<const std::uint8_t> bytes);

}  // namespace dravinsel::ansi
