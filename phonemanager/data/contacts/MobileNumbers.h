#pragma once
// Whether a phone number is a mobile number, from the country it belongs
// to: an international number ("+49171...", "0049171...") by its own
// country calling code, a national one ("0612...") by the user's country
// code setting. Each known country lists the first digits of its mobile
// numbers after the country code (France 6 and 7, Germany 15, 16 and 17,
// ...); a number of a country that is not listed, or a national number
// without a country code setting, is not known as mobile.
//
// Pure function on a cleaned number (dial characters and '+', no "#31#").
#include <string_view>

namespace dravinsel {

[[nodiscard]] bool IsMobileNumberFor(std::string_view countryCode, std::string_view cleanedNumber);

}  // namespace dravinsel
