#pragma once
// What identification learnt of a device (CATModemChannel::Identify,
// CATPhoneChannel::Identify). Texts are kept at most as long as the fields
// of the stored form (one character less than the width, for its zero).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dravinsel {

struct DeviceIdentity {
  // Field widths of the stored form.
  static constexpr std::size_t kManufacturerSize = 128;
  static constexpr std::size_t kModelSize = 128;
  static constexpr std::size_t kRevisionSize = 64;
  static constexpr std::size_t kSerialSize = 64;
  static constexpr std::size_t kCountrySize = 64;
  static constexpr std::size_t kCapabilitiesSize = 128;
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
  std::string countryCode;   // +GCI answer (modem channel only)
  std::string capabilities;  // +GCAP answer (modem channel only)
  std::uint32_t faxClasses = 0;
  std::int32_t identified = 0;  // set when any of +CGMI, +CGMM, +CGMR, +CGSN answered

  // The OK answers of +CGMI, +CGMM, +CGMR and +CGSN as a value query
  // (CATChannel::QueryValue) gives them: the first line without its name
  // prefix, not cut. Whoever would ask the same question next on this
  // connection takes the answer from here instead (an answer the device
  // did not give stays missing, and is asked again).
  struct Answers {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    std::optional<std::string> revision;
    std::optional<std::string> serialNumber;
  } answers;

  void Clear() { *this = DeviceIdentity{}; }
};

}  // namespace dravinsel
