/*
 * Turns the bytes of an adapter's network list into the infrastructure networks worth keeping,
 * each with its security, and a report per entry read. ReadBssidList checks the count and picks
 * the entry format once from the first entry's length; ReadBssidEntries then walks the entries in
 * that format, and EntrySecurity looks into each one it keeps. Every length comes from the
 * adapter, so it is checked against the bytes at hand before it is used.
 */
#include "connect/network/wifi/BssidList.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace nuvgprs {
namespace {

constexpr std::uint32_t kInfrastructureMode = 1;
constexpr std::uint32_t kAdHocMode = 0;

// Copies the bytes because an entry may start at an unaligned offset. The caller must have checked
// that four bytes are there.
std::uint32_t ReadListDword(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The elements follow the 12 fixed bytes (time stamp, beacon interval,
// capabilities) at offset 116 of an extended entry, IELength bytes long.
NetworkSecurity EntrySecurity(std::span<const std::uint8_t> entry, bool extended, std::uint32_t privacy) {
  NetworkSecurity security = privacy != 0 ? NetworkSecurity::Wep : NetworkSecurity::Open;
  constexpr std::size_t kIeLengthAt = offsetof(NDIS_WLAN_BSSID_EX, IELength);
  constexpr std::size_t kIesAt = offsetof(NDIS_WLAN_BSSID_EX, IEs);
  if (!extended || entry.size() < kIesAt) return security;
  // The claimed length is cut to what the entry really holds, so the walk below cannot leave the
  // entry.
  const std::size_t ieLength = std::min<std::size_t>(ReadListDword(entry, kIeLengthAt), entry.size() - kIesAt);
  const std::span<const std::uint8_t> ies = entry.subspan(kIesAt, ieLength);
  static constexpr std::uint8_t kWpaOui[4] = {0x00, 0x50, 0xF2, 0x01};
  // Each element is an id byte, a size byte and then size bytes, so a step is size + 2 and always
  // moves on, even for size 0.
  for (std::size_t at = 12; at + 2 <= ies.size();) {
    const std::uint8_t id = ies[at];
    const std::size_t size = ies[at + 1];
    if (at + 2 + size > ies.size()) break;
    // Returns at once, so WPA2 wins wherever it stands; WPA is only noted, as an RSN element may
    // still follow.
    if (id == 48) return NetworkSecurity::Wpa2;
    if (id == 221 && size >= 4 && std::memcmp(&ies[at + 2], kWpaOui, 4) == 0) security = NetworkSecurity::Wpa;
    at += 2 + size;
  }
  return security;
}

template <class Entry>
void ReadBssidEntries(std::span<const std::uint8_t> list, BssidListReading& reading, std::vector<Entry>& kept) {
  constexpr std::size_t kEntrySize = sizeof(Entry);
  std::size_t at = 4;
  for (std::uint32_t index = 0; index < reading.count; ++index) {
    if (at + 4 > list.size()) {
      reading.result = wifierr::ListIncoherent;
      return;
    }
    const std::uint32_t length = ReadListDword(list, at);
    // Compared by subtraction, which cannot wrap, as at is within the list here. The lower bound
    // makes the copy below fit and the walk advance.
    if (length < kEntrySize || length > list.size() - at) {
      reading.result = wifierr::ListIncoherent;
      return;
    }
    Entry entry{};
    // Only the fixed part is copied. Elements beyond it are read from the list itself, using the
    // entry's full length.
    std::memcpy(&entry, list.data() + at, kEntrySize);
    at += length;

    BssidEntryReport report;
    report.index = index;
    report.ssidLength = entry.Ssid.SsidLength;
    report.ssid = SsidText(entry.Ssid);
    std::memcpy(report.mac, entry.MacAddress, 6);
    if (entry.Ssid.SsidLength > kMaxSsidLength) {
      report.kind = BssidEntryKind::BadSsid;
    } else if (entry.InfrastructureMode == kInfrastructureMode) {
      report.kind = BssidEntryKind::Infrastructure;
      // Changes the local copy, which is the one kept: 60 becomes -60.
      if (entry.Rssi > 0) entry.Rssi = -entry.Rssi;
      if (HasNonBlank(report.ssid)) {
        // Network and security are added together, so that equal indexes belong together.
        kept.push_back(entry);
        reading.security.push_back(EntrySecurity(list.subspan(at - length, length),
                                                 std::is_same_v<Entry, NDIS_WLAN_BSSID_EX>, entry.Privacy));
        report.kept = true;
      }
    } else if (entry.InfrastructureMode == kAdHocMode) {
      report.kind = BssidEntryKind::AdHoc;
    } else {
      report.kind = BssidEntryKind::Unknown;
    }
    reading.reports.push_back(std::move(report));
  }
}

}  // namespace

BssidListReading ReadBssidList(std::span<const std::uint8_t> list) {
  BssidListReading reading;
  if (list.size() < 4) {
    reading.result = wifierr::ListIncoherent;
    return reading;
  }
  reading.count = ReadListDword(list, 0);
  if (reading.count == 0) {
    reading.result = wifierr::NoInfrastructure;
    return reading;
  }
  reading.firstLength = list.size() >= 8 ? ReadListDword(list, 4) : 0;
  reading.extended = reading.firstLength >= sizeof(NDIS_WLAN_BSSID_EX);
  const std::uint64_t entrySize = reading.extended ? sizeof(NDIS_WLAN_BSSID_EX) : sizeof(NDIS_WLAN_BSSID);
  // Multiplied in 64 bits: a count of 0x80000000 times 104 would wrap to 0 in 32 bits and pass.
  if (static_cast<std::uint64_t>(reading.count) * entrySize > list.size()) {
    reading.result = wifierr::ListIncoherent;
    return reading;
  }
  if (reading.extended)
    ReadBssidEntries(list, reading, reading.networksEx);
  else
    ReadBssidEntries(list, reading, reading.networks);
  // A late bad entry discards the networks kept before it; the reports stay.
  if (reading.result == wifierr::ListIncoherent) {
    reading.networks.clear();
    reading.networksEx.clear();
    reading.security.clear();
    return reading;
  }
  if (reading.networks.empty() && reading.networksEx.empty()) reading.result = wifierr::NoInfrastructure;
  return reading;
}

}  // namespace nuvgprs
