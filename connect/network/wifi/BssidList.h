#pragma once
// Reading the network list an adapter answers to OID_802_11_BSSID_LIST:
// a 32-bit number of networks, then that many entries, each starting with
// its own length. Pure: bytes in, networks out, so that lists as adapters
// send them (and as they should not) can be tried as tables and fuzzed.
//
// The format is chosen by the first entry's length: below 120 the entries
// are NDIS_WLAN_BSSID (104 bytes kept), else NDIS_WLAN_BSSID_EX (their
// first 120 bytes kept). The list is incoherent (-13) when the number of
// networks times the entry size exceeds the list, when an entry's length is
// below the entry size of its format (a length of 0 would read one entry
// again and again) or when an entry runs past the end of the list; then no
// network is kept. Infrastructure networks whose SSID holds a non-blank
// character are kept; ad hoc and unknown ones are reported and dropped, and
// so is an entry whose SSID length is above 32. A positive RSSI is stored
// negated. Each kept network's security is read from its privacy bit and
// its information elements (NetworkSecurity); a malformed element ends the
// reading of the elements, not of the list.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "connect/network/wifi/NDISTypes.h"

namespace nuvgprs {

enum class BssidEntryKind { Infrastructure, AdHoc, Unknown, BadSsid };

// A network's security: the privacy bit gives WEP, unless the entry's
// information elements (extended entries) announce WPA (the vendor element
// 00:50:F2 type 1) or WPA2 (the RSN element, 48).
enum class NetworkSecurity { Open, Wep, Wpa, Wpa2 };

struct BssidEntryReport {
  BssidEntryKind kind = BssidEntryKind::Unknown;
  std::string ssid;
  std::uint32_t ssidLength = 0;
  std::uint32_t index = 0;
  std::uint8_t mac[6]{};
  bool kept = false;
};

struct BssidListReading {
  int result = wifierr::Success;  // 0, ListIncoherent (-13) or NoInfrastructure (-9)
  std::uint32_t count = 0;        // the number of networks the list claims
  std::uint32_t firstLength = 0;  // the first entry's length field
  bool extended = false;          // 1: NDIS_WLAN_BSSID_EX entries
  std::vector<NDIS_WLAN_BSSID> networks;
  std::vector<NDIS_WLAN_BSSID_EX> networksEx;
  std::vector<NetworkSecurity> security;  // one per kept network, in order
  std::vector<BssidEntryReport> reports;
};

// `list` is the whole list buffer (its size the list's size); a list that
// claims no network reads as no infrastructure network (-9). A list shorter
// than its count field is incoherent.
[[nodiscard]] BssidListReading ReadBssidList(std::span<const std::uint8_t> list);

}  // namespace nuvgprs
