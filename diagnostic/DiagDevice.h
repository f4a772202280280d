#pragma once
// What the diagnostic wizard knows of the device under test, and what it
// asks of the program that runs it for the wireless LAN side.
//
// CDiagDevice: the line the mobile detection opened and identified, with
// what the phone said of itself (GPRS, automatic speed, the speeds the
// connection manager would use, manufacturer and model). After a failed
// detection it holds no device (DevType -1, numbers 0, texts empty).
//
// IDiagWlanHost: the program's wireless LAN detector and the board object
// it made (CDiagnosticApp); the sheet reads adapters only through it.
#include <array>
#include <cstdint>
#include <string>

#include "connect/device/NUVLine.h"

namespace nuvgprs {
class CNDIS_Generic;
}

namespace nuvdiag {

struct CDiagDevice {
  static constexpr std::size_t kTextChars = 127;
  nuvgprs::CNUVLine line;
  std::uint32_t gprs = 0;
  std::uint32_t autobauds = 0;
  std::uint32_t gsmDteSpeed = 0;
  std::uint32_t gprsDteSpeed = 0;
  std::string manufacturer;
  std::string model;

  void Reset() {
    (void)line.Reset();
    gprs = autobauds = gsmDteSpeed = gprsDteSpeed = 0;
    manufacturer.clear();
    model.clear();
  }
};

// The wireless branch's scratch: the adapter's manufacturer in the first
// 128 characters, its model in the last 128.
using CDiagText = std::array<char, 256>;

class IDiagWlanHost {
 public:
  virtual ~IDiagWlanHost() = default;
  // True when the detector is usable and holds a board object (made now
  // when there was none).
  virtual bool EnsureWlanDetector() = 0;
  // The board object, or none.
  [[nodiscard]] virtual nuvgprs::CNDIS_Generic* wlanBoard() const = 0;
};

}  // namespace nuvdiag
