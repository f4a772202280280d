#pragma once
// CNDISInfos: what the connection manager knows of one wireless adapter,
// and the process-wide list of them with its current adapter.
//
// The list is shared by the user-interface thread and the device layer's
// wireless detection thread, which rebuilds it. So it is never handed out:
// GetWiFiDeviceInfos gives a copy of a record, an enumeration builds its
// records apart and swaps them in whole (ReplaceWiFiDeviceList), and the
// current adapter is remembered by its NDIS name, so a rebuild can never
// leave it pointing at a record that is gone (it is forgotten when the new
// list lacks that name). UpdateCurrentWiFiDeviceInfos changes the current
// record in place under the list's lock.
//
//   if (auto adapter = nuvgprs::GetWiFiDeviceInfos(""))   // the current one
//     Open(adapter->m_szNdisName);
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect/network/wifi/NDISTypes.h"

namespace nuvgprs {

class CNDISInfos {
 public:

  // Texts "N/A"; statuses, speed, privacy and WEP status -1; the rest 0.
  void Reset();

  // The 2.4 GHz channel of m_ulFrequency (kHz): 1 to 13, 14 at 2484000,
  // 15 when no channel matches.
  [[nodiscard]] std::uint32_t GetChannel() const;
  [[nodiscard]] static std::uint32_t ChannelOfFrequency(std::uint32_t kHz);

  [[nodiscard]] std::string SsidText() const { return nuvgprs::SsidText(m_Ssid); }

  std::uint8_t m_ucNdisVersion = 0;  // 0 NDIS 5.1 (802.11 OIDs), 4 unknown
  std::string m_szFriendlyName = "N/A";
  std::string m_szNdisName = "N/A";
  std::string m_szDescription = "N/A";
  std::uint32_t m_ulDriverVersion = 0;
  std::int32_t m_lHardwareStatus = -1;
  std::int32_t m_lConnectStatus = -1;
  std::int32_t m_lLinkSpeed = -1;  // units of 100 bit/s
  std::uint32_t m_ulFrequency = 0;  // kHz
  std::uint8_t m_CurrentAddress[8]{};
  std::uint8_t m_PermanentAddress[8]{};
  NDIS_802_11_SSID m_Ssid{};
  std::uint8_t m_Bssid[8]{};
  std::int32_t m_lRssi = 0;
  std::int32_t m_lRssiTrigger = 0;
  std::vector<std::uint32_t> m_SupportedOids;
  std::int32_t m_lPrivacy = -1;
  std::int32_t m_lWepStatus = -1;
};

// With a name: the first record whose NDIS name, description or friendly
// name equals it (in that order, case-insensitively), which becomes the
// current adapter; none when none matches (the current one stays). Without
// one: the current adapter, else the only or the last record, which becomes
// current; none for an empty list.
[[nodiscard]] std::optional<CNDISInfos> GetWiFiDeviceInfos(std::string_view name = {});
// Removes the record of that NDIS name (case-sensitive) and forgets the
// current adapter; 1.
int RemoveWiFiDeviceInfos(std::string_view ndisName);
// Puts a new list in place; the current adapter stays when the new list
// holds its NDIS name, else it is forgotten.
void ReplaceWiFiDeviceList(std::vector<CNDISInfos> records);
// Copies of every record, in detection order.
[[nodiscard]] std::vector<CNDISInfos> CopyWiFiDeviceList();
[[nodiscard]] std::size_t WiFiDeviceCount();
// Runs `change` on the current record under the list's lock; false when
// there is none.
bool UpdateCurrentWiFiDeviceInfos(const std::function<void(CNDISInfos&)>& change);
void ForgetCurrentWiFiDevice();
[[nodiscard]] std::optional<std::string> CurrentWiFiDeviceName();

}  // namespace nuvgprs
