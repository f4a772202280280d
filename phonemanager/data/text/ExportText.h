#pragma once
// The text fields of the export, profile and backup files: free text
// escaped so that it survives inside a ";"-separated INI value, and the
// reader of such fields. Pure functions on ANSI bytes.
//
// Escaping ("quoted-printable lite"): every byte from 0x00 to 0x20 (control
// characters and the blank), ";" and "=" becomes "=" and two upper-case
// hexadecimal digits; every other byte is copied. Decoding turns "=" and two
// hexadecimal digits (either case, as other programs write them) back into
// the byte, and keeps an "=" that is not followed by two such digits as it
// stands, so a stray "=" in an old file never drops the rest of the field.
#include <ctime>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dravinsel {

[[nodiscard]] std::string EncodeQuotedPrintableLite(std::string_view text);
[[nodiscard]] std::string DecodeQuotedPrintableLite(std::string_view text);
// The text decoded: the text itself when it holds no "=" (decoding would
// leave it as it is), else its decoded form, kept in `holder`.
[[nodiscard]] std::string_view DecodedView(std::string_view text, std::string& holder);

// Field n (from 0) of a line whose fields are separated by ";", as written;
// empty when the line has fewer fields.
[[nodiscard]] std::string GetField(std::string_view line, std::size_t n);
// Fields 0 to fields.size() - 1 of the line at once, as GetField gives
// them, as views of it. Returns the rest of the line behind the ";" that
// ends the last of them (empty when there is none), so that a last field
// that may itself hold ";" can be taken whole.
std::string_view SplitFields(std::string_view line, std::span<std::string_view> fields);

// The digits of the text taken in order as one decimal number, every other
// character skipped; negative when the text holds a "-" anywhere; 0 without
// digits. A number beyond the range of int gives the nearest end of it.
[[nodiscard]] int ParseLenientInt(std::string_view text);

// ParseLenientInt of field n.
[[nodiscard]] int GetIntField(std::string_view line, std::size_t n);
// Field n, decoded (DecodeQuotedPrintableLite).
[[nodiscard]] std::string GetFieldDecoded(std::string_view line, std::size_t n);
// Field n read as a 14-digit local time (ParseTime14).
[[nodiscard]] std::time_t GetFieldTime(std::string_view line, std::size_t n);

}  // namespace dravinsel
