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
#include <string>
#include <string_view>

namespace dravinsel {

[[nodiscard]] std::string EncodeQuotedPrintableLite(std::string_view text);
[[nodiscard]] std::string DecodeQuotedPrintableLite(std::string_view text);

// Field n (from 0) of a line whose fields are separated by ";", as written;
// empty when the line has fewer fields.
[[nodiscard]] std::string GetField(std::string_view line, std::size_t n);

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
