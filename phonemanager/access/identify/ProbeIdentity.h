#pragma once
// What a detection probe learnt of a device (GPRSInfo_Generic::ReadIdentity
// and its relatives). Texts are kept at most one character shorter than
// their field width (the width of the stored form, with its zero).
#include <cstddef>
#include <cstdint>
#include <string>

namespace dravinsel {

struct ProbeIdentity {
  static constexpr std::size_t kManufacturerSize = 128;
  static constexpr std::size_t kModelSize = 128;
  static constexpr std::size_t kRevisionSize = 64;
  static constexpr std::size_t kSerialSize = 64;

  std::string manufacturer;   // +CGMI (or +GMI)
  std::string model;          // +CGMM (or +GMM)
  std::string revision;       // +CGMR (or +GMR)
  std::string serialNumber;   // +CGSN (or +GSN)
  std::int32_t identified = 0;  // at least one identity question answered
  std::int32_t packetData = 0;  // "+CGDCONT=?" answered OK
  std::int32_t cdma = 0;        // "+CAD?" answered OK (ReadIdentityV25 only)
  std::int32_t umtsQos = 0;     // "+CGEQREQ=?" answered OK

  void Clear() { *this = ProbeIdentity{}; }
};

}  // namespace dravinsel
