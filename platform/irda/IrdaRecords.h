#pragma once
// The pure readers of what an IrDA stack and a device in range send: the
// device list of IRLMP_ENUMDEVICES and the IrCOMM "Parameters" of a
// device's IAS entry. Both come from outside (a misbehaving stack, a
// device's own database), so every count and length is checked against
// the bytes that are really there.
//
//   std::uint32_t count = plat::irda::ListedDevices(list, returned);   // at most 16
//   bool ok = plat::irda::OffersNineWire(octets, length);
//
// Both programs' infrared ports read through these, and a fuzzer tries them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/irda/IrdaSockets.h"

namespace plat::irda {

// The IrCOMM parameter that names the service types, and its 9-wire bit.
inline constexpr std::uint8_t kServiceTypeId = 0;
inline constexpr std::uint8_t kNineWireBit = 4;

// The number of device records a list holds: its count, but never more than
// 16 nor more than the whole records within `returned` bytes.
[[nodiscard]] std::uint32_t ListedDevices(const DeviceList& list, std::size_t returned);

// A record's name: up to its first zero, at most its 22 bytes.
[[nodiscard]] std::string DeviceName(const DeviceInfo& device);

// Whether IrCOMM parameters (identifier, length, value; one after the other)
// offer the 9-wire service type, wherever the service type stands. A
// parameter whose value runs past the end ends the walk (false); a service
// type without a value byte offers nothing.
[[nodiscard]] bool OffersNineWire(const std::uint8_t* octets, std::size_t length);

// The octets of an IAS answer that are really in the record: its length,
// never more than the record's 1024 bytes.
[[nodiscard]] std::size_t IasOctetCount(const IasQuery& query);

}  // namespace plat::irda
