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
// After a code the phone refused: the PIN dialog's own refusal text (327)
// and the attempts the phone says are left.
inline constexpr std::uint32_t kIncorrectPin = 327;
inline constexpr std::uint32_t kAttemptsLeft = 1530;
// The PIN's last attempt refused: the phone asks its PUK now.
inline constexpr std::uint32_t kPukNow = 1538;
inline constexpr std::uint32_t kPukNowAttempts = 1539;
inline constexpr std::uint32_t kMobileChanged = 1516;
inline constexpr std::uint32_t kMultimediaNeedsAdmin = 6050;
inline constexpr std::uint32_t kMobileDetection = 20002;
inline constexpr std::uint32_t kProfileMustClose = 20006;
inline constexpr std::uint32_t kSelfRegistering = 20100;
inline constexpr std::uint32_t kDetectionCaption = 169;
inline constexpr std::uint32_t kWiFiAlreadyInitiated = 62133;
inline constexpr std::uint32_t kWiFiLost = 62148;
inline constexpr std::uint32_t kWiFiWpaNotJoined = 62155;
inline constexpr std::uint32_t kWiFiWithoutNetworkManager = 62156;
inline constexpr std::uint32_t kWiFiChosenNotJoined = 62157;
inline constexpr std::uint32_t kWiFiInitializing = 62515;
inline constexpr std::uint32_t kWiFiSearching = 62516;
inline constexpr std::uint32_t kWiFiSetting = 62517;
inline constexpr std::uint32_t kWiFiChecking = 62518;
inline constexpr std::uint32_t kWiFiFailed = 62519;
inline constexpr std::uint32_t kWiFiNoAdapter = 62524;
inline constexpr std::uint32_t kCompanionActive = 1002;
inline constexpr std::uint32_t kCompanionNotClosing = 1008;
inline constexpr std::uint32_t kRasMissing = 1027;
inline constexpr std::uint32_t kOpeningConnection = 1028;
inline constexpr std::uint32_t kComponentsChanged = 1030;
inline constexpr std::uint32_t kConnectingTo = 1034;
inline constexpr std::uint32_t kInitializingConnection = 1035;
// The dial status window's own step texts, shown while the flow prepares
// the mobile before the dial reports its own steps.
inline constexpr std::uint32_t kOpeningPort = 3001;
inline constexpr std::uint32_t kPreparingMobile = 3002;
inline constexpr std::uint32_t kNetworkPacketData = 1042;
inline constexpr std::uint32_t kNetworkGsm = 1043;
inline constexpr std::uint32_t kAlreadyOpen = 1050;
inline constexpr std::uint32_t kNetworkCdma = 1051;
inline constexpr std::uint32_t kNoPacketData = 1501;
inline constexpr std::uint32_t kNameServersNotGiven = 1546;
inline constexpr std::uint32_t kNewSimImported = 7007;
inline constexpr std::uint32_t kCompanionCloseAsked = 20005;
inline constexpr std::uint32_t kCompanionClosed = 20008;
inline constexpr std::uint32_t kCompanionNotClosed = 20009;
inline constexpr std::uint32_t kOpeningWithMobile = 20028;
inline constexpr std::uint32_t kFastConnection = 20030;
inline constexpr std::uint32_t kReliableConnection = 20031;
inline constexpr std::uint32_t kSearchingHotspot = 62513;
inline constexpr std::uint32_t kConnectingHotspot = 62514;
}  // namespace nuvgprs::ctrltext
