/*
 * Passes byte blocks straight to the port and turns command text into a line for it. The longer
 * WriteAt builds on the shorter one: it can reset the port first, then queues the line and waits
 * for the output to drain. No write here touches the sending flag, so whoever queues a transfer
 * must set and clear it around its calls.
 */
#include "kvcomml/transport/OutputBuffer.h"

#include <cstring>
#include <vector>

#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/CommSerial.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;

COutputBuffer::COutputBuffer(CCommSerial* port) : m_Port(port) {}

COutputBuffer::~COutputBuffer() = default;

bool COutputBuffer::SendData(const unsigned char* data, std::uint32_t length, int flag) {
  return m_Port != nullptr && m_Port->SendData(data, length, flag);
}

void COutputBuffer::SetSendingFlag() { m_bSending.store(true); }

void COutputBuffer::ClearSendingFlag() {
  // The flag drops before the callback, so the listener finds the transfer already ended. The lock
  // is held during the callback, which therefore must not call put_ActivityListener: std::mutex is
  // not recursive.
  m_bSending.store(false);
  std::lock_guard lock(m_ListenerLock);
  if (m_Listener != nullptr) m_Listener->OnSerialActivity(SerialActivity_SendingDone);
}

void COutputBuffer::put_ActivityListener(ISerialActivity* listener) {
  std::lock_guard lock(m_ListenerLock);
  m_Listener = listener;
}

bool COutputBuffer::WriteAt(const char* command) {
  const std::string ctx = get_LogContext();
  if (m_Port == nullptr) {
    KvcLog(kvcomml::kSevError, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - he comm interface pointer is empty.");
    return false;
  }
  if (command == nullptr || *command == '\0') {
    KvcLog(kvcomml::kSevError, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - the value to string is empty.");
    return false;
  }
  const std::size_t length = std::strlen(command);
  // Copied so that the CR can follow the text in one port call: "AT" goes out as the three bytes
  // 65, 84, 13.
  std::vector<unsigned char> bytes(command, command + length);
  bytes.push_back(13);
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - Before WriteData");
  // A write the port refuses is reported now, not by the reply's time-out.
  const bool sent = m_Port->SendData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  KvcLog(sent ? kvcomml::kSevVerbose : kvcomml::kSevWarning, kLogIop, ctx.c_str(),
         sent ? "COutputBuffer::WriteAt - After WriteData" : "COutputBuffer::WriteAt - WriteData failed");
  return sent;
}

bool COutputBuffer::WriteAt(const char* command, bool initComm, std::uint32_t timeoutMs) {
  if (m_Port == nullptr) return false;
  const std::string ctx = get_LogContext();
  if (initComm) {
    KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - InitComm before sending data.");
    (void)m_Port->InitComm();
  }
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - Before WriteAT.");
  const bool queued = WriteAt(command);
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - After WriteAT.");
  // With a zero timeout the line may be queued although the result is false.
  if (!queued || timeoutMs == 0) return false;
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "COutputBuffer::WriteAt - wait IsOutBufferEmpty.");
  // The second test catches output that drained just as the wait ran out.
  if (m_Port->WaitOutBufferEmpty(timeoutMs) || m_Port->IsOutBufferEmpty()) return true;
  KvcLog(kvcomml::kSevWarning, kLogIop, ctx.c_str(),
         "COutputBuffer::WriteAt - WriteAT failed because timeout has expired.");
  return false;
}

}  // namespace TransportLayer
