#pragma once
// DeviceInfo: what the packet-data part's identification learnt of a phone,
// modem or data card (GPRSInfoGeneric.h IdentifyDevice, IdentifyDeviceV25,
// CheckCardPort). The detection builds the device's description from its
// manufacturer and model. Texts are kept at most one character shorter than
// their field, as the stored form holds them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace nuvgprs {

struct DeviceInfo {
  static constexpr std::size_t kManufacturerSize = 128;
  static constexpr std::size_t kModelSize = 128;
  static constexpr std::size_t kRevisionSize = 64;
  static constexpr std::size_t kSerialSize = 64;
  static constexpr std::size_t kVersionSize = 128;

  std::string manufacturer;  // the text after the first ':' of +CGMI (or +GMI)
  std::string model;         // +CGMM (or +GMM)
  std::string revision;      // +CGMR (or +GMR)
  std::string serialNumber;  // +CGSN (or +GSN): a phone's IMEI
  std::string version;       // empty here; one model's part stores its version answer
  std::uint32_t found = 0;   // 1 when the device was identified
  std::uint32_t packetData = 0;  // IsPdpContextSupported
  std::uint32_t cdma = 0;        // IsCdmaModem (set by IdentifyDeviceV25)
  std::uint32_t r99Qos = 0;      // IsR99QosSupported

  void Clear() { *this = DeviceInfo{}; }
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace nuvgprs
