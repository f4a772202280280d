#pragma once
// Text as the simulated phone keeps it and as it travels on the AT line.
//
// The simulator holds every text in UTF-8. On the line a text is written in
// the character set the host chose with +CSCS (3GPP TS 27.007, 5.5):
//   GSM     the GSM 7-bit default alphabet of TS 23.038, one septet per byte,
//           characters of the extension table as 0x1B and a second byte;
//           '@' is the byte 0 (so a name holding '@' carries a zero byte);
//   UCS2    UTF-16 code units written as four hexadecimal digits each
//           ("004100620063" is "Abc"); characters beyond the basic plane as
//           surrogate pairs;
//   UTF-8   unchanged;
//   IRA     7-bit ASCII;
//   8859-1  Latin-1, one byte per character.
// Characters a set cannot hold are written as '?' (what phones do).
//
// The same GSM tables serve the SMS PDUs (SmsPdu.h), which pack the septets.
//
// Failure modes: reading a text from the line (FromTe) gives nullopt for
// bytes the set does not define (odd or non-hexadecimal UCS2, a byte above
// 0x7F in GSM or IRA, malformed UTF-8); the caller answers an error. Nothing
// here throws.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nuvtest {

enum class TeCharset { Gsm, Ucs2, Utf8, Ira, Latin1 };

// "GSM", "UCS2", "UTF-8", "IRA", "8859-1" (the +CSCS names).
[[nodiscard]] std::string_view CharsetName(TeCharset set) noexcept;
// Case-insensitive, quotes already removed; nullopt for an unknown name.
[[nodiscard]] std::optional<TeCharset> CharsetFromName(std::string_view name) noexcept;

// UTF-8 <-> code points. Malformed input decodes to U+FFFD per bad byte.
[[nodiscard]] std::u32string DecodeUtf8(std::string_view utf8);
[[nodiscard]] std::string EncodeUtf8(std::u32string_view text);
[[nodiscard]] bool IsValidUtf8(std::string_view utf8) noexcept;

// UTF-8 -> GSM septets (one per byte, escapes as two bytes); nullopt when a
// character has no GSM form.
[[nodiscard]] std::optional<std::string> Utf8ToGsm(std::string_view utf8);
// GSM septets -> UTF-8; nullopt for a byte above 0x7F. An escape without a
// known second septet reads as a space, as TS 23.038 asks.
[[nodiscard]] std::optional<std::string> GsmToUtf8(std::string_view septets);
// Septets the text takes in the GSM alphabet; nullopt when it has no GSM form.
[[nodiscard]] std::optional<std::size_t> GsmSeptetCount(std::string_view utf8);

// UTF-8 <-> UTF-16 big-endian octets (the UCS2 coding of SMS user data).
[[nodiscard]] std::string Utf8ToUtf16Be(std::string_view utf8);
[[nodiscard]] std::optional<std::string> Utf16BeToUtf8(std::string_view octets);

// Octets <-> upper-case hexadecimal text.
[[nodiscard]] std::string ToHex(std::string_view octets);
[[nodiscard]] std::optional<std::string> FromHex(std::string_view hex);

// A UTF-8 text as the host reads it in `set`.
[[nodiscard]] std::string ToTe(std::string_view utf8, TeCharset set);
// A text from the host in `set`, as UTF-8.
[[nodiscard]] std::optional<std::string> FromTe(std::string_view te, TeCharset set);

}  // namespace nuvtest
