#pragma once
// The value encoders and the small pure readers of the vCard 2.1 and
// vCalendar 1.0 layer, shared by every writer and by the parser
// (VersitObject.h). Text is ANSI bytes of the process's ANSI page.
//
// Encoder kinds (EncodeVersitText):
//   1, 2  plain value: TAB, CR and LF become blanks, ';' becomes "\;" when
//         asked, and a line holding more than 74 bytes is folded (CR LF and
//         one blank before the next character; contacts/VersitText.h).
//   4     unchanged, no folding; ';' escaped when asked.
//   16    kind 4, then quoted-printable: the bytes 0x23-0x27, 0x2A, 0x2B,
//         0x2D, 0x2E, 0x30-0x39, 0x41-0x5A and 0x5E-0x7E stand as they are,
//         every other byte is "=XX" (upper-case hex); a soft line break
//         "=" CR LF comes when more than 74 characters stand on the line, or
//         more than 72 before an encoded byte, so no line passes 76.
//   other kinds leave the text as it is.
// Buffer flags (EncodeVersitBuffer): 64 UTF-16 (little-endian bytes), 32
// UTF-8, 32|16 UTF-8 then quoted-printable, 16 quoted-printable of the bytes
// (no ';' pass), any other value EncodeVersitText with the flags as kind.
//
// Readers:
//   DecodeVersitQuotedPrintable takes "=XX" in either case of hex digits
//   (other programs write lower case); an "=" that is not followed by two
//   hex digits is kept as it stands, and the caller is told, so nothing
//   after a broken escape is lost. Line breaks in the result become CR LF.
//   ParseVersitDateTime reads "YYYYMMDD[THHMMSS[Z]]"; a trailing Z (or z)
//   means UTC, converted to local time. A text shorter than 8 characters,
//   digits missing where they belong, or a date or time that does not exist
//   give the all-zero record (no time); 8 to 14 characters give the date at
//   00:00:00. The day of the week is filled in.
//
// Failure modes: none thrown for text; the conversions to and from UTF-8 and
// UTF-16 never fail (characters the ANSI page lacks become '?').
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

namespace versitkind {
inline constexpr int kPlain1 = 1;
inline constexpr int kPlain = 2;
inline constexpr int kRaw = 4;
inline constexpr int kQuotedPrintable = 16;
}  // namespace versitkind

namespace versitflags {
inline constexpr int kQuotedPrintable = 16;
inline constexpr int kUtf8 = 32;
inline constexpr int kUtf8QuotedPrintable = 48;
inline constexpr int kUtf16 = 64;
}  // namespace versitflags

[[nodiscard]] std::string EncodeVersitText(std::string_view text, int kind, bool escapeSemicolon);
// fromAnsi: the text is ANSI bytes; else (the record's own texts) it is
// taken through CTextConv in the same page, which gives the same result.
[[nodiscard]] std::string EncodeVersitBuffer(std::string_view text, int flags, bool fromAnsi,
                                             bool escapeSemicolon);
// Quoted-printable of the bytes with the soft line breaks above.
[[nodiscard]] std::string EncodeVersitQuotedPrintable(std::string_view bytes);

// `broken` (may be null) is set when an "=" could not be decoded.
[[nodiscard]] std::string DecodeVersitQuotedPrintable(std::string_view text, bool* broken);

// Field n (from 0) of a ';'-separated value; a ';' after '\' does not
// separate. Empty when the value has fewer fields.
[[nodiscard]] std::string GetVersitField(std::string_view value, std::size_t n);
// Every field of such a value (at least one). With `backslashEscapes` (the
// grammar of vCard 3.0 and iCalendar) a backslash escapes whatever follows
// it, so "\\;" is a backslash and a separator; the escapes stay in the
// fields for UnescapeVersitBackslashes.
[[nodiscard]] std::vector<std::string> SplitVersitFields(std::string_view value, bool backslashEscapes = false);
// Every ';' becomes "\;".
[[nodiscard]] std::string EscapeVersitSemicolons(std::string_view text);
// Every "\;" becomes ';'.
[[nodiscard]] std::string UnescapeVersitSemicolons(std::string_view text);
// The escapes of vCard 3.0 and iCalendar undone: "\n" and "\N" become CR LF,
// "\,", "\;", "\:" and "\\" the character escaped; a backslash before
// anything else stays as it stands (writers that never escape).
[[nodiscard]] std::string UnescapeVersitBackslashes(std::string_view text);
// Appends the pieces of text between separators (the one after the last
// separator included) to the list.
void SplitString(std::vector<std::string>& list, std::string_view text, char separator);

[[nodiscard]] plat::SystemTime ParseVersitDateTime(std::string_view text);
// A whole decimal number of at most six digits, with an optional sign, as
// the parts of recurrence rules and offsets hold them; nullopt otherwise.
[[nodiscard]] std::optional<int> ParseVersitInteger(std::string_view text);

}  // namespace dravinsel
