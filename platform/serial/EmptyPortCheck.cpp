#include "platform/serial/EmptyPortCheck.h"

#include <iterator>
#include <string_view>

#include "platform/clock/Clock.h"

namespace plat {
namespace {

bool SendAll(SerialPort& port, std::string_view bytes) {
  std::uint32_t written = 0;
  return port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written) && written == bytes.size();
}

// Whether a first byte comes within `waitMs` (interval "at once").
bool FirstByteWithin(SerialPort& port, std::uint32_t waitMs) {
  if (!port.SetCommTimeouts(CommTimeouts{kMaxDword, kMaxDword, waitMs, 0, 100})) return false;
  char byte = 0;
  std::uint32_t got = 0;
  return port.Read(&byte, 1, &got) && got > 0;
}

bool AtSpeed(SerialPort& port, Dcb dcb, std::uint32_t speed) {
  dcb.baudRate = speed;
  if (!port.SetCommState(dcb)) return false;
  (void)port.PurgeComm(purge::kAll);
  return true;
}

// Sends "AT" at `speed` and waits for a first byte.
bool AnswersAt(SerialPort& port, const Dcb& dcb, std::uint32_t speed, std::uint32_t waitMs) {
  return AtSpeed(port, dcb, speed) && SendAll(port, "AT\r") && FirstByteWithin(port, waitMs);
}

// The same keys one at a time, as a person types, for a device whose speed
// detection needs the gaps.
bool AnswersTypedAt(SerialPort& port, const Dcb& dcb, std::uint32_t speed, std::uint32_t waitMs, std::uint32_t gapMs) {
  if (!AtSpeed(port, dcb, speed)) return false;
  static constexpr std::string_view kKeys[] = {"\r", "A", "T", "\r"};
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (i != 0) Sleep(gapMs);
    if (!SendAll(port, kKeys[i])) return false;
  }
  return FirstByteWithin(port, waitMs);
}

// A device left in a data call: the escape between guard times, then a DTR
// drop for one that ignores it, then result codes turned back on.
bool AnswersOutOfDataMode(SerialPort& port, const Dcb& dcb, const WakeUpProbe& wakeUps, std::uint32_t waitMs) {
  if (!AtSpeed(port, dcb, wakeUps.escapeSpeed)) return false;
  Sleep(wakeUps.guardMs);
  if (SendAll(port, "+++") && FirstByteWithin(port, wakeUps.guardMs + waitMs)) return true;
  (void)port.EscapeCommFunction(escape::ClrDtr);
  Sleep(wakeUps.dtrDropMs);
  (void)port.EscapeCommFunction(escape::SetDtr);
  (void)port.PurgeComm(purge::kAll);
  return SendAll(port, "ATQ0V1\r") && FirstByteWithin(port, waitMs);
}

}  // namespace

bool AnyDeviceLine(std::uint32_t modemStatus) noexcept {
  return (modemStatus & (modem::CtsOn | modem::DsrOn | modem::RlsdOn)) != 0;
}

bool LooksEmpty(SerialPort& port, std::span<const std::uint32_t> speeds, std::uint32_t waitMs,
                const WakeUpProbe& wakeUps) {
  std::uint32_t status = 0;
  if (port.GetCommModemStatus(&status) && AnyDeviceLine(status)) return false;
  Dcb saved;
  CommTimeouts savedTimeouts;
  if (!port.GetCommState(&saved) || !port.GetCommTimeouts(&savedTimeouts)) return false;
  Dcb probe = saved;
  probe.outxCtsFlow = false;
  probe.outxDsrFlow = false;
  probe.outX = false;
  probe.inX = false;
  bool answered = false;
  for (const std::uint32_t speed : speeds) {
    if ((answered = AnswersAt(port, probe, speed, waitMs))) break;
  }
  for (std::size_t i = 0; !answered && wakeUps.keyGapMs != 0 && i < speeds.size(); ++i) {
    answered = AnswersTypedAt(port, probe, speeds[i], waitMs, wakeUps.keyGapMs);
  }
  if (!answered && wakeUps.escapeSpeed != 0) answered = AnswersOutOfDataMode(port, probe, wakeUps, waitMs);
  (void)port.SetCommState(saved);
  (void)port.SetCommTimeouts(savedTimeouts);
  (void)port.PurgeComm(purge::kAll);
  return !answered;
}

}  // namespace plat
