/*
 * Names the string numbers that the small dialogs load, so that their code holds no bare numbers;
 * each value has to agree with the string table, because the compiler cannot notice a mismatch.
 */
#pragma once
// The string ids of the small dialogs (dialogs/dialogs.strings; 3004 is the
// dial status window's).
#include <cstdint>

namespace nuvgprs::dlgtext {
// Being inline, the constants can be included by several source files and still have one
// definition each.
inline constexpr std::uint32_t kMustEnter = 306;
inline constexpr std::uint32_t kEnterThe = 307;
inline constexpr std::uint32_t kSimBlocked = 308;
inline constexpr std::uint32_t kSimPin = 309;
inline constexpr std::uint32_t kPhonePin = 310;
inline constexpr std::uint32_t kSimPin2 = 311;
inline constexpr std::uint32_t kSimPuk = 312;
inline constexpr std::uint32_t kSimPuk2 = 313;
inline constexpr std::uint32_t kWrongCodeWarning = 318;
inline constexpr std::uint32_t kIncorrectPin = 327;
inline constexpr std::uint32_t kPukExplanation = 330;
inline constexpr std::uint32_t kNewPinsDiffer = 331;
inline constexpr std::uint32_t kClosingLine = 3004;
inline constexpr std::uint32_t kDisconnectingFrom = 1044;
inline constexpr std::uint32_t kStartingProduct = 62504;
inline constexpr std::uint32_t kHintText = 62505;
}  // namespace nuvgprs::dlgtext
