#pragma once
// The string ids of the connection controller (controller.strings).
#include <cstdint>

namespace nuvgprs::ctrltext {
inline constexpr std::uint32_t kStartUpMode = 328;
inline constexpr std::uint32_t kMobileUnknown = 1012;
inline constexpr std::uint32_t kPeripheralUnavailable = 1013;
inline constexpr std::uint32_t kHangUpNow = 1022;
inline constexpr std::uint32_t kSimUnreadable = 1510;
inline constexpr std::uint32_t kSimLocked = 1511;
inline constexpr std::uint32_t kMobileChanged = 1516;
inline constexpr std::uint32_t kMultimediaNeedsAdmin = 6050;
inline constexpr std::uint32_t kMobileDetection = 20002;
inline constexpr std::uint32_t kProfileMustClose = 20006;
inline constexpr std::uint32_t kSelfRegistering = 20100;
inline constexpr std::uint32_t kDetectionCaption = 169;
inline constexpr std::uint32_t kWiFiAlreadyInitiated = 62133;
inline constexpr std::uint32_t kWiFiLost = 62148;
inline constexpr std::uint32_t kWiFiInitializing = 62515;
inline constexpr std::uint32_t kWiFiSearching = 62516;
inline constexpr std::uint32_t kWiFiSetting = 62517;
inline constexpr std::uint32_t kWiFiChecking = 62518;
inline constexpr std::uint32_t kWiFiFailed = 62519;
}  // namespace nuvgprs::ctrltext
