#pragma once
// Pure dial-number handling of the AT channels: the normalisations behind
// CATChannel::NormaliseNumber (modems), CATPhoneChannel::NormaliseNumber
// (phones), KeepDialChars, IsInternational, IsNationalMobile and
// InternationalPrefix. "#31#" in front of a number (calling line identity
// suppression) survives every one of them.
//
// Every result holds dial characters only, so a normalised number can never
// end an AT command or start another one: the phone form keeps digits, '*',
// '#' and a leading '+'; the modem form keeps digits, A-D and the V.250 dial
// modifiers "!#$&*,@^" — but not ';', which ends a dial string and would let
// whatever follows run as a further command (the modem form drops it; a
// voice call's ';' is put in by the dial command's builder, ATCommandText.h).
//
// Failure modes: none; anything else is dropped.
#include <string>
#include <string_view>

namespace dravinsel::atdial {

inline constexpr std::string_view kHideIdentity = "#31#";

// Phone form: "#31#+3 (6)-1" gives "#31#+361", "0+1" gives "01".
[[nodiscard]] std::string NormalisePhone(std::string_view number);
// Modem form: upper case; digits, A-D, "!#$&*,@^"; "+" dropped.
[[nodiscard]] std::string NormaliseModem(std::string_view number);
// Digits, '*' and '#' only.
[[nodiscard]] std::string KeepDialChars(std::string_view number);
// True when a '+' comes before any digit, '*' or '#', or the number starts
// with "#31#+".
[[nodiscard]] bool IsInternational(std::string_view number);
// True for a normalised number that starts with "+336" or "06" (a national
// mobile number of the home network).
[[nodiscard]] bool IsNationalMobileNormalised(std::string_view normalised);
// "#31#+" and 4 when the number is longer than 4 characters and starts with
// "#31#"; else "+" and 0 (the caller writes the number behind).
[[nodiscard]] int InternationalPrefix(std::string_view number, std::string* out);

}  // namespace dravinsel::atdial
