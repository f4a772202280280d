// libFuzzer entry: the network-list reader on any bytes an adapter could
// answer to OID_802_11_BSSID_LIST, in a buffer of exactly their size (so
// AddressSanitizer sees a read past the list). Kept networks are whole
// entries of the list's format with an SSID of at most 32 bytes; an
// incoherent list keeps none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "connect/network/wifi/BssidList.h"

namespace {

void CheckBssidList(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto list = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(list.get(), data, size);
  const nuvgprs::BssidListReading reading = nuvgprs::ReadBssidList(std::span<const std::uint8_t>(list.get(), size));
  const std::size_t kept = reading.networks.size() + reading.networksEx.size();
  CheckBssidList(reading.result == 0 || reading.result == nuvgprs::wifierr::NoInfrastructure ||
                 reading.result == nuvgprs::wifierr::ListIncoherent);
  CheckBssidList((reading.result == 0) == (kept > 0));
  CheckBssidList(kept <= reading.count);
  CheckBssidList(reading.extended ? reading.networks.empty() : reading.networksEx.empty());
  const std::size_t entrySize = reading.extended ? sizeof(nuvgprs::NDIS_WLAN_BSSID_EX) : sizeof(nuvgprs::NDIS_WLAN_BSSID);
  CheckBssidList(kept * entrySize <= size);
  for (const auto& network : reading.networks) CheckBssidList(network.Ssid.SsidLength <= 32);
  for (const auto& network : reading.networksEx) CheckBssidList(network.Ssid.SsidLength <= 32);
  for (const auto& report : reading.reports) CheckBssidList(report.ssid.size() <= 32);
  return 0;
}
