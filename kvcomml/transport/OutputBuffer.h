#pragma once
// COutputBuffer: how a channel's analyzer and command builders write to the
// phone. Command lines go out with one carriage return appended (never a
// line feed); body bytes pass unchanged to the port interface, which queues
// them for its writer without waiting. The sending flag tells the input
// buffer that a transfer is still being queued: its reply time-out does not
// start while the flag is set.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/transport/SerialActivity.h"

namespace TransportLayer {

class CCommSerial;

class COutputBuffer : public System::Threading::CMonitor, public kvcomml::CLogContext {
 public:
  explicit COutputBuffer(CCommSerial* port);
  ~COutputBuffer() override;
  COutputBuffer(const COutputBuffer&) = delete;
  COutputBuffer& operator=(const COutputBuffer&) = delete;

  virtual bool SendData(const unsigned char* data, std::uint32_t length, int flag);
  virtual void SetSendingFlag();
  virtual void ClearSendingFlag();

  [[nodiscard]] bool IsSending() const { return m_bSending.load(); }
  // The text and one CR to the port; false without a port, for an empty
  // text, or when the port refused the bytes (its device went away).
  bool WriteAt(const char* command);
  // With initComm the port's queues are emptied first. True only when the
  // text was queued and the output drained within `timeoutMs` (0: false).
  bool WriteAt(const char* command, bool initComm, std::uint32_t timeoutMs);

  // The input buffer hears when the sending flag is cleared.
  void put_ActivityListener(ISerialActivity* listener);
  [[nodiscard]] CCommSerial* PortInterface() const { return m_Port; }

 private:
  CCommSerial* m_Port;  // not owned
  std::atomic<bool> m_bSending{false};
  std::mutex m_ListenerLock;
  ISerialActivity* m_Listener = nullptr;
};

}  // namespace TransportLayer
