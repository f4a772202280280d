#pragma once
// Free text functions of the contact records: the quoting of a field of the
// phone-book text files, the postal address block, the file headers and the
// "needs Unicode" test of names. Pure functions on ANSI text.
//
// Phone-book text files are ';'-separated lines ended by CR LF. A field is
// written between double quotes when it holds the separator, a double
// quote, a CR, an LF or a NUL byte, and a double quote inside it is
// doubled, so that every reader of delimited text (spreadsheets, Python's
// csv module) gets the same fields back, whatever the encoding of the text.
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr char kPhonebookSeparator = ';';

// The field as it stands, or quoted as above.
[[nodiscard]] std::string QuoteIfNeeded(std::string_view text, char separator = kPhonebookSeparator);

// The address block of a contact: street, extended address and PO box, each
// followed by CR LF when not empty; then postal code and city (one blank
// between them when both exist), followed by CR LF when either exists; then
// the region followed by CR LF when not empty; then the country.
[[nodiscard]] std::string FormatPostalAddress(std::string_view poBox, std::string_view extendedAddress,
                                              std::string_view street, std::string_view postalCode,
                                              std::string_view city, std::string_view region,
                                              std::string_view country);

// Header lines of the simple and the full phone-book text file, with CR LF.
[[nodiscard]] std::string GetSimplePhonebookHeader();
[[nodiscard]] std::string GetFullPhonebookHeader();

// The resource format `id` applied to the text, or "" when the text is empty.
[[nodiscard]] std::string FormatIfSet(std::string_view text, unsigned id);

// Whether a name cannot be stored as 8-bit text on the phone: on the
// Central European page any byte of 0x80 or above; on a multi-byte page
// (UTF-8 included) any character of two or more bytes; never on the other
// single-byte pages. The phone text converter's rule for names and
// calendar texts (without its GSM alphabet test).
[[nodiscard]] bool TextNeedsUnicode(std::string_view text);
// That, or any byte of 0x80 or above.
[[nodiscard]] bool TextNeedsUnicodeOrHighBit(std::string_view text);

}  // namespace dravinsel
