#pragma once
// The plain-text value encoding of the vCard and vCalendar writers: each
// tab, CR and LF becomes a blank; with `escapeSemicolon` each ';' becomes
// "\;" (the phone's own objects need that); and when more than 74 bytes
// stand on the current output line, CR LF and one blank are put before the
// next character (a folded line). A character of a multi-byte ANSI page
// (or an escape pair) is never split by a fold. Pure function.
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr std::size_t kVersitFoldAfter = 74;

[[nodiscard]] std::string EncodeVersitPlainText(std::string_view text, bool escapeSemicolon);

// The parameter a portable (ANSI) value needs: on a UTF-8 page a value
// holding a byte of 0x80 or above is UTF-8 and says so (";CHARSET=UTF-8"),
// as vCard readers take an unlabelled value for ASCII or Latin-1; on the
// other pages values go unlabelled, as the files of the Windows programs
// are. Empty when no label is needed.
[[nodiscard]] std::string PortableCharsetParameter(std::string_view value);

}  // namespace dravinsel
