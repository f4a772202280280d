#pragma once
// The results of the operations that talk to a phone, as the model and
// object-store layers give them to the device object, and the reductions the
// device object makes of them. Pure functions.
//
//   1                  success
//   2                  failure or "not supported"
//   (n << 16) + 2      failure carrying the phone's error number n
//                      ("+CME ERROR: n" or "+CMS ERROR: n")
//   0                  no final result came
//
// Callers compare error numbers through ErrorNumberOf, never a result with 2
// alone: a result carrying an error number is a failure too.
#include <cstdint>

namespace dravinsel::devresult {

inline constexpr int kSuccess = 1;
inline constexpr int kFailure = 2;
inline constexpr int kNoAnswer = 0;

// +CME 22: element not found, which an empty memory answers.
inline constexpr int kErrorNotFound = 22;
// +CMS 321: invalid memory index, which a message already gone answers.
inline constexpr int kErrorInvalidIndex = 321;

[[nodiscard]] constexpr int WithErrorNumber(int n) noexcept { return static_cast<int>((static_cast<std::uint32_t>(n) << 16) + 2u); }

// The phone's error number a result carries, 0 for none.
[[nodiscard]] constexpr int ErrorNumberOf(int result) noexcept {
  const auto bits = static_cast<std::uint32_t>(result);
  return bits < 0x10000u ? 0 : static_cast<int>(bits >> 16);
}

// Whole-memory and object-store reads: an empty memory answers "not found".
[[nodiscard]] constexpr bool IsReadSuccess(int result) noexcept {
  return result == kSuccess || ErrorNumberOf(result) == kErrorNotFound;
}

// A message deletion is done when the phone confirmed it, or said that the
// index holds nothing any more. A plain ERROR or no answer is not done: the
// message may still be on the phone, and forgetting it would make it come
// back at the next reading (or stay there while the user thinks it erased).
[[nodiscard]] constexpr bool IsMessageDeletionDone(int result) noexcept {
  return result == kSuccess || ErrorNumberOf(result) == kErrorInvalidIndex;
}

}  // namespace dravinsel::devresult
