/*
 * Puts the channel's settings in force on the inherited port and wraps each transfer with what the
 * AT layer expects. Settings live in settings_ and reach the port when ApplySettings, SetSpeed or
 * SetReadTimeout runs; storing them with SetSettings changes nothing on the line by itself. Writes
 * pause, dump their data to the trace and then go through WriteSync, while reads go through
 * CSerialPort::Read and end in FinishChannelRead.
 */
#include "connect/device/SerialChannel.h"

#include <algorithm>

#include "connect/device/ChannelRead.h"
#include "platform/clock/Clock.h"

namespace nuvgprs {

CSerialChannel::CSerialChannel(CLogClient* log, std::uint16_t comNumber) : CSerialPort(log, comNumber, true) {
  ResetDefaults();
}

CSerialChannel::CSerialChannel(CLogClient* log, std::shared_ptr<plat::SerialPort> handle)
    : CSerialPort(log, std::move(handle), false) {
  ResetDefaults();
}

plat::CommTimeouts CSerialChannel::Timeouts() const {
  // Order: read interval, read multiplier, read constant, write multiplier, write constant. Writes
  // get 2 ms a byte on top of the constant, so 50 bytes with the default 100 ms may take 2 * 50 +
  // 100 = 200 ms.
  return plat::CommTimeouts{settings_.readInterval, 0, settings_.readTimeout, 2, settings_.writeTimeout};
}

void CSerialChannel::ApplySettings() {
  (void)SetTimeouts(Timeouts());

  plat::Dcb dcb = GetState();
  dcb.binary = true;
  dcb.parityCheck = false;
  dcb.dtrControl = plat::Dcb::DtrEnable;
  dcb.dsrSensitivity = false;
  // At another speed the device cannot be heard answering what it was sent.
  if (dcb.baudRate != settings_.dteSpeed) ForgetAnswersDue();
  dcb.baudRate = settings_.dteSpeed;
  dcb.byteSize = 8;
  dcb.parity = plat::Dcb::NoParity;
  dcb.stopBits = plat::Dcb::OneStopBit;
  (void)SetState(dcb);

  // Has to follow SetState: it fetches the block from the port again, edits it and writes it back.
  SetFlowControl(flowControl(), true, true);
  (void)SetCommMask(0);
  LogTrace(logger(), 'D', 2, "Protocol : %lu, N, 8, 1", settings_.dteSpeed);
}

int CSerialChannel::SetSpeed(std::uint32_t speed) {
  // The port changes first, so a refused speed leaves settings_.dteSpeed as it was. The comparison
  // below needs that old value, hence the assignment comes last.
  if (!SetDTESpeed(speed)) return 0;
  if (speed != settings_.dteSpeed) ForgetAnswersDue();
  settings_.dteSpeed = speed;
  return 1;
}

void CSerialChannel::ResetDefaults() {
  settings_ = Settings{};
  tapiLine_ = 0;
  tapiModemPort_ = 0;
  if (!IsHandleValid()) return;
  ApplySettings();
  WakeUp();
}

// Some devices sleep until a byte arrives and drop it: one byte of 0xFF (no
// command, no character the AT layer uses) wakes them.
void CSerialChannel::WakeUp() {
  static constexpr unsigned char kWakeByte = 0xFF;
  const std::uint64_t start = plat::TickCount64();
  while (plat::TickCount64() - start < kWakeUpMs) {
    const std::uint64_t attempt = plat::TickCount64();
    if (WriteSync(&kWakeByte, 1)) break;
    LogTrace(logger(), 'D', 2, "WriteSync !");
    if (plat::TickCount64() - attempt >= kWakeUpSlowAttemptMs) break;
    plat::Sleep(kWakeUpRetryMs);
  }
  // The pause lets whatever the device sends on waking arrive, so that the purge discards it
  // instead of a later read taking it for an answer.
  plat::Sleep(kPurgeDelayMs);
  PurgeComm(plat::purge::kAll);
}

std::uint16_t CSerialChannel::SetReadTimeout(std::uint16_t ms) {
  const std::uint16_t previous = settings_.readTimeout;
  settings_.readTimeout = ms;
  (void)SetTimeouts(Timeouts());
  return previous;
}

void CSerialChannel::InterCommandDelay() const {
  if (settings_.interCommandDelay != 0) plat::Sleep(settings_.interCommandDelay);
}

int CSerialChannel::WriteString(std::string_view text) {
  InterCommandDelay();
  if (CLogClient* log = logger()) log->DumpText(text, true, false);
  // Empty text still costs the pause and a dump, but counts as sent without touching the port.
  if (text.empty()) return 1;
  return WriteSync(text.data(), static_cast<std::uint32_t>(text.size()));
}

int CSerialChannel::WriteBytes(const void* bytes, std::uint32_t length) {
  InterCommandDelay();
  if (CLogClient* log = logger()) log->DumpBytes(bytes, length, true);
  if (length == 0) return 1;
  return WriteSync(bytes, length);
}

int CSerialChannel::Read(char* buffer, std::uint32_t size, std::uint32_t* count) {
  // Two bytes are the least that hold one character and the closing zero.
  if (buffer == nullptr || size < 2) return 0;
  std::uint32_t got = 0;
  const int result = CSerialPort::Read(buffer, size - 1, &got);
  return FinishChannelRead(logger(), buffer, std::min(got, size - 1), count, result);
}

}  // namespace nuvgprs
