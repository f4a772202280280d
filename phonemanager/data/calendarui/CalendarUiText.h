#pragma once
// The texts of the calendar's windows by string id, and the few ids that
// more than one of its files shows.
#include <cstdint>
#include <string>

namespace dravinsel {

namespace calendartext {
inline constexpr std::uint32_t kType = 214;
inline constexpr std::uint32_t kObject = 379;
inline constexpr std::uint32_t kAlarmDate = 380;
inline constexpr std::uint32_t kStartDate = 381;
inline constexpr std::uint32_t kEndDate = 382;
inline constexpr std::uint32_t kExpires = 383;
inline constexpr std::uint32_t kCategory = 384;
inline constexpr std::uint32_t kNewEvent = 385;
inline constexpr std::uint32_t kEventTitle = 386;
inline constexpr std::uint32_t kNewTask = 387;
inline constexpr std::uint32_t kTaskTitle = 388;
inline constexpr std::uint32_t kEventProperty = 389;
inline constexpr std::uint32_t kTaskProperty = 390;
inline constexpr std::uint32_t kDeleteQuestion = 391;
inline constexpr std::uint32_t kFutureTask = 392;
inline constexpr std::uint32_t kOutstandingTask = 393;
inline constexpr std::uint32_t kTaskInPast = 394;
inline constexpr std::uint32_t kNotRepeated = 486;
inline constexpr std::uint32_t kFrequencyInvalid = 487;
inline constexpr std::uint32_t kNoExpiryDate = 490;
inline constexpr std::uint32_t kNoAlarm = 491;
inline constexpr std::uint32_t kClose = 710;
}  // namespace calendartext

// The string of the program's tables; "" when it is missing.
[[nodiscard]] std::string CalendarUiText(std::uint32_t id);

}  // namespace dravinsel
