#pragma once
// How many septets a character takes in the GSM 7-bit default alphabet:
// 1 for the default table, 2 for the extension table (form feed ^ { } \ [ ~ ]
// | and the euro sign, each sent behind the escape), and whether a text can
// be written in that alphabet at all. Pure functions on UTF-16 text.
//
// Failure modes: a character outside both tables counts 1 septet (it cannot
// be sent in 7-bit coding; FitsGsmAlphabet is what decides the coding).
#include <string_view>

namespace dravinsel::sms {

[[nodiscard]] bool IsGsmDefaultChar(char16_t c) noexcept;
[[nodiscard]] bool IsGsmExtensionChar(char16_t c) noexcept;
[[nodiscard]] int GsmSeptetsOf(char16_t c) noexcept;
[[nodiscard]] bool FitsGsmAlphabet(std::u16string_view text) noexcept;

}  // namespace dravinsel::sms
