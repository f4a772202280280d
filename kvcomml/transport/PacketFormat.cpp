/*
 * Decides where a raw data packet ends by comparing the bytes it holds with its expected length;
 * the content of the bytes plays no part. The scans change nothing, so the packet itself must
 * store what they accept.
 */
#include "kvcomml/transport/PacketFormat.h"

#include "kvcomml/transport/Packet.h"

namespace TransportLayer {

bool CRawDataFormat::GetText(std::string& text) {
  text.clear();
  return false;
}

bool CRawDataFormat::GetNumber(std::int64_t& number) {
  number = 0;
  return false;
}

bool CRawDataFormat::GetValue(std::string& value) {
  value.clear();
  return false;
}

std::uint64_t CRawDataFormat::ScanByte(unsigned char /*byte*/) {
  if (m_Packet == nullptr) return ScanStatus_Error;
  // Widened to 64 bits before adding 1, so the sum cannot wrap.
  const std::uint64_t next = std::uint64_t{m_Packet->GetLength()} + 1;
  const std::uint64_t expected = m_Packet->GetExpectedLength();
  if (next == expected) return ScanStatus_Complete;
  if (next > expected) return ScanStatus_Error;
  return ScanStatus_More;
}

std::uint64_t CRawDataFormat::ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) {
  taken = 0;
  if (m_Packet == nullptr || (data == nullptr && length > 0)) return ScanStatus_Error;
  const std::uint64_t held = m_Packet->GetLength();
  const std::uint64_t expected = m_Packet->GetExpectedLength();
  // held + length cannot wrap: held is 32-bit, and a block longer than what
  // is still missing is compared without the sum.
  if (length == expected - held && held <= expected) {
    taken = length;
    return ScanStatus_Complete;
  }
  if (held < expected && length < expected - held) {
    taken = length;
    return ScanStatus_More;
  }
  if (held < expected) {
    taken = expected - held;
    return ScanStatus_Complete;
  }
  return ScanStatus_Error;
}

}  // namespace TransportLayer
