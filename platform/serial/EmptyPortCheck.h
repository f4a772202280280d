#pragma once
// Whether a serial port has no device behind it, so that a device search
// can leave it at once instead of running its whole wake-up procedure
// (about thirty seconds of speeds, typed keys and escapes on a port where
// nothing will ever answer: a motherboard's COM1, an adapter with nothing
// plugged in).
//
//   if (plat::LooksEmpty(*port, plat::kEmptyPortSpeeds, plat::kEmptyPortWaitMs)) return;  // nothing there
//
// A port looks empty when none of its modem lines is on (DSR, CTS, carrier)
// and not a single byte came back to "AT" sent once at each speed of the
// list, each followed by a wait of `waitMs` for the first byte, nor to the
// wake-ups asked for (WakeUpProbe). Any byte
// counts, garbage too: a device listening at another speed answers with
// noise or nothing, and one that echoes is there. A port with a line on is
// never probed here (a modem that is there but slow to wake keeps the full
// procedure). The probe sends without flow control (CTS is off on an empty
// port), and the block, the time-outs and an empty receive buffer are put
// back afterwards, so the caller's own procedure starts as it would have.
//
// Ports without modem lines at all (ptys, many USB adapters) are probed;
// the phone simulator and such adapters answer "AT" within the quick
// probe's time at one of the speeds, as a phone does.
//
// Failure modes: a port whose lines cannot be read counts as having none; a
// failing write or read counts as no answer. Threads: the port's reading
// and writing thread.
#include <array>
#include <cstdint>
#include <span>

#include "platform/serial/SerialPort.h"

namespace plat {

// The wake-ups a device layer's own procedure makes, which the probe makes
// too before it calls a port empty, so that a device without modem lines
// (three wires) that answers only one of them is not left: the keys typed
// one at a time at each speed, then at `escapeSpeed` the escape out of a
// data call between guard times, a DTR drop and "ATQ0V1" (result codes
// back on). Each is followed by the same wait for a first byte.
struct WakeUpProbe {
  std::uint32_t keyGapMs = 0;     // 0: no typed keys
  std::uint32_t escapeSpeed = 0;  // 0: no escape, no DTR drop
  std::uint32_t guardMs = 1000;   // silence before and after "+++"
  std::uint32_t dtrDropMs = 500;
};

// The speeds and the per-speed wait of the quick probe of the device layers.
inline constexpr std::array<std::uint32_t, 5> kEmptyPortSpeeds = {115200, 57600, 19200, 38400, 9600};
inline constexpr std::uint32_t kEmptyPortWaitMs = 250;

// Pure: whether the modem status shows a line that a device drives.
[[nodiscard]] bool AnyDeviceLine(std::uint32_t modemStatus) noexcept;

[[nodiscard]] bool LooksEmpty(SerialPort& port, std::span<const std::uint32_t> speeds, std::uint32_t waitMs,
                              const WakeUpProbe& wakeUps = {});

}  // namespace plat
