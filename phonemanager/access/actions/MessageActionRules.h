#pragma once
// The pure rules of the message actions: the validity octet of a submit PDU
// by the record's validity choice, the destination's "#31#" prefix (hide
// the caller's number, which the phone does not take inside a PDU), and the
// progress texts. No I/O.
#include <cstdint>
#include <string>
#include <string_view>

namespace dravinsel::msgrules {

inline constexpr int kAttempts = 3;

// 1 one week (173), 2 one day (167), 3 six hours (71), else the longest (255).
[[nodiscard]] std::uint8_t ValidityOctet(int validityChoice) noexcept;

// A number that starts with exactly "#31#" loses it; any other number
// (another code between two "#", "#31" and digits) is used unchanged.
[[nodiscard]] std::string DestinationNumber(std::string_view number);

// The progress text: the action's text, " (part %d/%d)" when there are
// several parts, " (retry %d/%d)" after a failed attempt.
[[nodiscard]] std::string ProgressText(std::string_view actionText, int part, int partCount, int retry);

}  // namespace dravinsel::msgrules
