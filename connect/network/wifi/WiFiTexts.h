#pragma once
// The wireless LAN layer's resource texts, and the expansion of their
// numbered inserts ("%1!s!", "%2!lu!"): each insert is replaced by the
// argument of its number, already formatted by the caller.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nuvgprs::wifi_strings {
inline constexpr std::uint32_t kErrorMethod = 10000;  // "Error method %s / Function %s" (device layer's table)
inline constexpr std::uint32_t kBoardNotSupported = 62120;
inline constexpr std::uint32_t kEventFailed = 62121;
inline constexpr std::uint32_t kNotSupported = 62123;
inline constexpr std::uint32_t kAllocationFailed = 62124;

// The text of `id` with its inserts replaced; the id alone when it is missing.
[[nodiscard]] std::string ExpandInserts(std::string_view text, std::initializer_list<std::string_view> args);
[[nodiscard]] std::string LoadWiFiText(std::uint32_t id, std::initializer_list<std::string_view> args);
}  // namespace nuvgprs::wifi_strings
