#pragma once
// What CATPhoneChannel::Identify learnt of a device. Texts are kept at most
// one character shorter than their field, as the stored form holds them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace nuvgprs {

struct DeviceIdentity {
  static constexpr std::size_t kManufacturerSize = 128;
  static constexpr std::size_t kModelSize = 128;
  static constexpr std::size_t kRevisionSize = 64;
  static constexpr std::size_t kSerialSize = 64;
  // Fax-class flags.
  static constexpr std::uint32_t kFaxClass0 = 1;
  static constexpr std::uint32_t kFaxClass1 = 2;
  static constexpr std::uint32_t kFaxClass10 = 4;
  static constexpr std::uint32_t kFaxClass2 = 8;
  static constexpr std::uint32_t kFaxClass20 = 16;

  std::string manufacturer;
  std::string model;
  std::string revision;
  std::string serialNumber;
  std::uint32_t faxClasses = 0;
  std::int32_t found = 0;  // 1 when at least one identity query answered OK

  void Clear() { *this = DeviceIdentity{}; }
};

}  // namespace nuvgprs
