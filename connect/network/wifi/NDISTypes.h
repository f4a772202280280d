#pragma once
// The NDIS records the wireless adapter layer exchanges with an adapter
// (the published 802.11 layouts, little-endian, packed as the adapters give
// them) and the layer's result codes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/wlan/Oids.h"
#include "platform/wlan/Wlan.h"

namespace nuvgprs {

namespace oid = plat::wlan::oid;
namespace ndis = plat::wlan::ndis;

// Results of the adapter layer: 0 success, negative per failure kind.
namespace wifierr {
inline constexpr int Success = 0;
inline constexpr int EnumerationNotOpened = -1;
inline constexpr int RequestFailed = -2;
inline constexpr int Pending = -3;
inline constexpr int InvalidArgument = -5;
inline constexpr int NoCurrentAdapter = -6;
inline constexpr int KitNotLoaded = -8;
inline constexpr int NoInfrastructure = -9;
inline constexpr int NoNetworkList = -10;
inline constexpr int ArraysEmpty = -11;
inline constexpr int NetworkNotFound = -12;
inline constexpr int ListIncoherent = -13;
inline constexpr int WepKeyNeeded = -15;
}  // namespace wifierr

inline constexpr std::size_t kMaxSsidLength = 32;

#pragma pack(push, 1)
struct NDIS_802_11_SSID {
  std::uint32_t SsidLength;
  std::uint8_t Ssid[32];
};

struct NDIS_802_11_CONFIGURATION_FH {
  std::uint32_t Length;
  std::uint32_t HopPattern;
  std::uint32_t HopSet;
  std::uint32_t DwellTime;
};

struct NDIS_802_11_CONFIGURATION {
  std::uint32_t Length;
  std::uint32_t BeaconPeriod;
  std::uint32_t ATIMWindow;
  std::uint32_t DSConfig;  // frequency in kHz
  NDIS_802_11_CONFIGURATION_FH FHConfig;
};

struct NDIS_WLAN_BSSID {
  std::uint32_t Length;
  std::uint8_t MacAddress[6];
  std::uint8_t Reserved[2];
  NDIS_802_11_SSID Ssid;
  std::uint32_t Privacy;
  std::int32_t Rssi;
  std::uint32_t NetworkTypeInUse;
  NDIS_802_11_CONFIGURATION Configuration;
  std::uint32_t InfrastructureMode;
  std::uint8_t SupportedRates[8];
};

// The first 120 bytes of an extended entry: its information elements
// follow beyond IELength and are not kept.
struct NDIS_WLAN_BSSID_EX {
  std::uint32_t Length;
  std::uint8_t MacAddress[6];
  std::uint8_t Reserved[2];
  NDIS_802_11_SSID Ssid;
  std::uint32_t Privacy;
  std::int32_t Rssi;
  std::uint32_t NetworkTypeInUse;
  NDIS_802_11_CONFIGURATION Configuration;
  std::uint32_t InfrastructureMode;
  std::uint8_t SupportedRates[16];
  std::uint32_t IELength;
  std::uint8_t IEs[4];
};
#pragma pack(pop)

static_assert(sizeof(NDIS_802_11_SSID) == 36);
static_assert(sizeof(NDIS_802_11_CONFIGURATION) == 32);
static_assert(sizeof(NDIS_WLAN_BSSID) == 104);
static_assert(sizeof(NDIS_WLAN_BSSID_EX) == 120);
static_assert(offsetof(NDIS_WLAN_BSSID, InfrastructureMode) == offsetof(NDIS_WLAN_BSSID_EX, InfrastructureMode));

// The text of an SSID record: its first SsidLength bytes, never more than 32
// (a record of 32 characters has no terminator).
[[nodiscard]] inline std::string SsidText(const NDIS_802_11_SSID& ssid) {
  const std::size_t length = ssid.SsidLength < kMaxSsidLength ? ssid.SsidLength : kMaxSsidLength;
  const auto* bytes = reinterpret_cast<const char*>(ssid.Ssid);
  return std::string(bytes, ::strnlen(bytes, length));
}

// An SSID record of a text (cut at 32 bytes).
[[nodiscard]] inline NDIS_802_11_SSID MakeSsid(std::string_view text) {
  NDIS_802_11_SSID ssid{};
  const std::size_t length = text.size() < kMaxSsidLength ? text.size() : kMaxSsidLength;
  std::memcpy(ssid.Ssid, text.data(), length);
  ssid.SsidLength = static_cast<std::uint32_t>(length);
  return ssid;
}

// True when the text holds a character other than a blank.
[[nodiscard]] inline bool HasNonBlank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\0') return true;
  return false;
}

}  // namespace nuvgprs
