#include "platform/serial/EmptyPortCheck.h"

#include <string_view>

namespace plat {
namespace {

// Sends "AT" at `speed` and waits for a first byte.
bool AnswersAt(SerialPort& port, Dcb dcb, std::uint32_t speed, std::uint32_t waitMs) {
  dcb.baudRate = speed;
  if (!port.SetCommState(dcb)) return false;
  (void)port.PurgeComm(purge::kAll);
  static constexpr std::string_view kAt = "AT\r";
  std::uint32_t written = 0;
  if (!port.Write(kAt.data(), static_cast<std::uint32_t>(kAt.size()), &written) || written == 0) return false;
  // The first byte ends the read (interval "at once", total `waitMs`).
  if (!port.SetCommTimeouts(CommTimeouts{kMaxDword, kMaxDword, waitMs, 0, 100})) return false;
  char byte = 0;
  std::uint32_t got = 0;
  return port.Read(&byte, 1, &got) && got > 0;
}

}  // namespace

bool AnyDeviceLine(std::uint32_t modemStatus) noexcept {
  return (modemStatus & (modem::CtsOn | modem::DsrOn | modem::RlsdOn)) != 0;
}

bool LooksEmpty(SerialPort& port, std::span<const std::uint32_t> speeds, std::uint32_t waitMs) {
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
  (void)port.SetCommState(saved);
  (void)port.SetCommTimeouts(savedTimeouts);
  (void)port.PurgeComm(purge::kAll);
  return !answered;
}

}  // namespace plat
