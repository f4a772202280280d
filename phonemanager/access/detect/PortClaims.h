#pragma once
// The claim table of COM port numbers that every serial and TAPI detection
// probe of the process goes through, so that two probes that reach one
// port (a phone seen both as COM5 and as a TAPI modem line on COM5) use it
// one after the other, never at once. Entries are never removed; a probe
// releases only a claim it took.
//
//   if (CPortClaims::ClaimPort(5)) { ...probe COM5...; CPortClaims::ReleasePort(5); }
//
// Threads: one lock guards the table; any thread may call.
#include <atomic>
#include <cstdint>

namespace dravinsel {

class CPortClaims {
 public:
  // True (and the port is claimed) when nobody holds it.
  [[nodiscard]] static bool ClaimPort(std::uint16_t port);
  static void ReleasePort(std::uint16_t port);
};

// The probes that have finished, per kind, counted by the probes.
struct DetectCounters {
  std::atomic<std::uint32_t> serial{0};
  std::atomic<std::uint32_t> irda{0};
  std::atomic<std::uint32_t> tapi{0};
  void Reset() {
    serial = 0;
    irda = 0;
    tapi = 0;
  }
};

}  // namespace dravinsel
