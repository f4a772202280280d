#include "kvcomml/at/TransferProgress.h"

#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/transport/CommSerial.h"

namespace DeviceManagment {

void CTransferProgress::Reset() {
  m_LastDone.store(-1);
  m_LastPart.store(-1);
  m_Part.store(1);
  m_Expected.store(-1);
  m_Base.store(0);
}

std::uint64_t CTransferProgress::Counter() const {
  TransportLayer::CCommSerial* serial = m_Channel != nullptr ? m_Channel->get_SerialTransport() : nullptr;
  if (serial == nullptr) return 0;
  return m_bReceiving.load() ? serial->BytesRead() : serial->BytesWritten();
}

void CTransferProgress::Start(std::uint32_t part, std::uint64_t expectedBytes) {
  m_Part.store(static_cast<std::int32_t>(part));
  m_Expected.store(static_cast<std::int32_t>(expectedBytes));
  m_Base.store(0);
  if (m_Expected.load() >= 0) m_Base.store(Counter());
}

void CTransferProgress::Tick() {
  const std::int32_t expected = m_Expected.load();
  if (expected == -1) return;
  const bool hasTransport = m_Channel != nullptr && m_Channel->get_SerialTransport() != nullptr;
  std::uint64_t done = hasTransport ? Counter() - m_Base.load() : 0;
  const auto limit = static_cast<std::int64_t>(expected);
  if (limit >= 0 && done > static_cast<std::uint64_t>(limit)) done = static_cast<std::uint64_t>(limit);
  const std::int32_t part = m_Part.load();
  if (static_cast<std::int32_t>(done) == m_LastDone.load() && part == m_LastPart.load()) return;
  m_LastDone.store(static_cast<std::int32_t>(done));
  m_LastPart.store(part);
  if (m_Channel != nullptr) m_Channel->ReportProgress(static_cast<std::uint64_t>(part), done, static_cast<std::uint64_t>(expected));
}

}  // namespace DeviceManagment
