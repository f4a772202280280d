/*
 * Adapts the infrared port to the AT channel's byte stream: writes are dumped to the trace and
 * then sent, and reads go through ReadSync and are finished by FinishChannelRead.
 */
#include "connect/device/IRChannel.h"

#include <algorithm>

#include "connect/device/ChannelRead.h"

namespace nuvgprs {

CIRChannel::CIRChannel(CLogClient* log) : CIRPort(log) { ResetDefaults(); }

void CIRChannel::ResetDefaults() {
  readTimeout_ = static_cast<std::uint16_t>(kDefaultReadTimeoutMs);
  SetPortReadTimeout(kDefaultReadTimeoutMs);
}

std::uint16_t CIRChannel::SetReadTimeout(std::uint16_t ms) {
  const std::uint16_t previous = readTimeout_;
  readTimeout_ = ms;
  SetPortReadTimeout(ms);
  return previous;
}

int CIRChannel::WriteString(std::string_view text) {
  if (CLogClient* log = logger()) log->DumpText(text, true, false);
  if (text.empty()) return 1;
  return WSAWriteSync(text.data(), static_cast<std::uint32_t>(text.size()), 0);
}

int CIRChannel::WriteBytes(const void* bytes, std::uint32_t length) {
  if (CLogClient* log = logger()) log->DumpBytes(bytes, length, true);
  if (length == 0) return 1;
  return WSAWriteSync(bytes, length, 0);
}

int CIRChannel::Read(char* buffer, std::uint32_t size, std::uint32_t* count) {
  if (buffer == nullptr || size < 2) return 0;
  std::uint32_t got = 0;
  // One byte of the buffer is held back for the terminator, and -1 selects the port's stored
  // time-out. got starts at 0 because ReadSync can return without setting it.
  const int result = ReadSync(buffer, size - 1, &got, -1);
  return FinishChannelRead(logger(), buffer, std::min(got, size - 1), count, result);
}

}  // namespace nuvgprs
