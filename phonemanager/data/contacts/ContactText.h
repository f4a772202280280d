#pragma once
// Free text functions of the contact records: the quoting of a field of the
// phone-book text files, the postal address block and the file headers.
// Pure functions on ANSI text. Whether a text needs Unicode is the phone text
// converter's answer (CGSMCharset::NeedsUnicode, in the codec library).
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

}  // namespace dravinsel
