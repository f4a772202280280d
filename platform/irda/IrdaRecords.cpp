/*
 * Reads device lists and IAS answers without trusting the counts and lengths they carry.
 */
#include "platform/irda/IrdaRecords.h"

#include <algorithm>
#include <cstring>

namespace plat::irda {

std::uint32_t ListedDevices(const DeviceList& list, std::size_t returned) {
  const std::size_t room = std::min<std::size_t>(returned, sizeof list);
  if (room < sizeof list.numDevice) return 0;
  // Division drops a record that arrived in part: 70 returned bytes give (70 - 4) / 29 = 2
  // devices, whatever the list claims.
  const auto present = static_cast<std::uint32_t>((room - sizeof list.numDevice) / sizeof(DeviceInfo));
  return std::min({list.numDevice, kMaxListedDevices, present});
}

std::string DeviceName(const DeviceInfo& device) {
  return std::string(device.deviceName, strnlen(device.deviceName, sizeof device.deviceName));
}

bool OffersNineWire(const std::uint8_t* octets, std::size_t length) {
  if (octets == nullptr) return false;
  std::size_t at = 0;
  // The subtraction cannot wrap, since the check on valueLength keeps at within length. The bytes
  // 0, 1, 4 are one parameter that offers 9-wire.
  while (length - at >= 2) {
    const std::uint8_t id = octets[at];
    const std::size_t valueLength = octets[at + 1];
    const std::size_t value = at + 2;
    if (valueLength > length - value) return false;
    if (id == kServiceTypeId && valueLength >= 1 && (octets[value] & kNineWireBit) != 0) return true;
    at = value + valueLength;
  }
  return false;
}

std::size_t IasOctetCount(const IasQuery& query) {
  return std::min<std::size_t>(query.attribute.octets.len, sizeof query.attribute.octets.octetSeq);
}

}  // namespace plat::irda
