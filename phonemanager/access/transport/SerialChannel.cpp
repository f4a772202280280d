#include "phonemanager/access/transport/SerialChannel.h"

#include <algorithm>

#include "phonemanager/access/transport/ChannelRead.h"
#include "phonemanager/access/transport/SystemVersion.h"
#include "platform/clock/Clock.h"

namespace dravinsel {

CSerialChannel::CSerialChannel(nuvgprs::CLogClient* log, std::uint16_t comNumber) : CSerialPort(log, comNumber, true) {
  ResetDefaults();
}

CSerialChannel::CSerialChannel(nuvgprs::CLogClient* log, std::shared_ptr<plat::SerialPort> handle)
    : CSerialPort(log, std::move(handle), false) {
  ResetDefaults();
}

plat::CommTimeouts CSerialChannel::Timeouts() const {
  // The port's "return on the first bytes" form: both interval and
  // multiplier at their maximum, the read time-out as the wait for the first
  // byte (a time-out of 0 would make it a wait without end).
  if (readEndsWithData_ && settings_.readTimeout != 0) {
    return plat::CommTimeouts{plat::kMaxDword, plat::kMaxDword, settings_.readTimeout, 2, settings_.writeTimeout};
  }
  return plat::CommTimeouts{settings_.readInterval, 0, settings_.readTimeout, 2, settings_.writeTimeout};
}

bool CSerialChannel::SetReadEndsWithData(bool on) {
  const bool previous = readEndsWithData_;
  if (previous == on) return previous;
  readEndsWithData_ = on;
  (void)SetTimeouts(Timeouts());
  return previous;
}

void CSerialChannel::ApplySettings() {
  (void)SetTimeouts(Timeouts());

  plat::Dcb dcb = GetState();
  if (dcb.baudRate != settings_.dteSpeed) ForgetAnswersDueAtNewSpeed();
  dcb.baudRate = settings_.dteSpeed;
  dcb.binary = true;
  dcb.parityCheck = false;
  dcb.dtrControl = plat::Dcb::DtrEnable;
  dcb.dsrSensitivity = false;
  dcb.byteSize = 8;
  dcb.parity = plat::Dcb::NoParity;
  dcb.stopBits = plat::Dcb::OneStopBit;
  (void)SetState(dcb);

  SetFlowControl(flowControl(), true, true);

  // The event mask is cleared, but a ring watch in progress stays armed:
  // ending its wait here would lose every later ring.
  if (!RingWaitArmed()) (void)SetCommMask(0);

  nuvgprs::LogTrace(logger(), 'D', 1, "Protocol : %lu, N, 8, 1", settings_.dteSpeed);
}

int CSerialChannel::SetSpeed(std::uint32_t speed) {
  if (!SetDTESpeed(speed)) return 0;
  if (speed != settings_.dteSpeed) ForgetAnswersDueAtNewSpeed();
  settings_.dteSpeed = speed;
  return 1;
}

// At another speed a phone on a real line cannot be heard answering what it
// was sent. One whose speed is only nominal (a USB phone) still answers it
// readably: those answers stay owed, to be read away before the next command
// instead of being taken for its answer.
void CSerialChannel::ForgetAnswersDueAtNewSpeed() {
  const plat::SerialPort* port = device();
  if (port == nullptr || !port->SpeedIsNominal()) ForgetAnswersDue();
}

void CSerialChannel::ResetDefaults() {
  tapiFlag_ = 0;
  tapiComNumber_ = 0;
  settings_ = Settings{};
  readEndsWithData_ = false;
  if (!IsHandleValid()) return;
  ApplySettings();
  WakeUp();
}

// Some phones sleep until a byte arrives, and drop it: one byte of 255
// (no command, no character of the AT layer) wakes them.
void CSerialChannel::WakeUp() {
  static constexpr unsigned char kWakeByte = 0xFF;
  const std::uint64_t start = plat::TickCount64();
  while (plat::TickCount64() - start < kWakeUpMs) {
    const std::uint64_t attempt = plat::TickCount64();
    if (WriteSync(&kWakeByte, 1)) {
      if (SystemVersion::Current().IsWindowsMe()) plat::Sleep(kWindowsMeWakeUpMs);
      break;
    }
    nuvgprs::LogTrace(logger(), 'D', 1, "WriteSync !");
    if (plat::TickCount64() - attempt >= kWakeUpSlowAttemptMs) break;
    plat::Sleep(kWakeUpRetryMs);
  }
  plat::Sleep(kPurgeDelayMs);
  PurgeComm(plat::purge::kAll);
}

std::uint16_t CSerialChannel::SetReadTimeout(std::uint16_t ms) {
  const std::uint16_t previous = settings_.readTimeout;
  settings_.readTimeout = ms;
  (void)SetTimeouts(Timeouts());
  return previous;
}

int CSerialChannel::WriteString(std::string_view text) {
  if (settings_.interCommandDelay != 0) plat::Sleep(settings_.interCommandDelay);
  if (nuvgprs::CLogClient* log = logger()) log->DumpText(text, true, false);
  if (text.empty()) return 1;
  return WriteSync(text.data(), static_cast<std::uint32_t>(text.size()));
}

int CSerialChannel::WriteBytes(const void* bytes, std::uint32_t length) {
  if (settings_.interCommandDelay != 0) plat::Sleep(settings_.interCommandDelay);
  if (nuvgprs::CLogClient* log = logger()) log->DumpBytes(bytes, length, true);
  if (length == 0) return 1;
  return WriteSync(bytes, length);
}

int CSerialChannel::Read(char* buffer, std::uint32_t size, std::uint32_t* count) {
  if (buffer == nullptr || size < 2) return 0;
  std::uint32_t got = 0;
  const int result = CSerialPort::Read(buffer, size - 1, &got);
  return FinishChannelRead(logger(), buffer, std::min(got, size - 1), count, result);
}

}  // namespace dravinsel
