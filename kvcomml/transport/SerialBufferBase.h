#pragma once
// CSerialBufferBase: the moving part under one open port. Its threads read
// whatever the port delivers into the input queue and write what the upper
// layers queued into the port, so no caller ever blocks on the port. Two
// kinds derive from it: CSerialBufferOverlapped (a reader and a separate
// writer thread; every port of the library uses it) and
// CSerialBufferNonOverlapped (one thread doing both).
//
// The owning CSerialComm gives the buffer its port (the "handle"; null while
// closed) and its log context. The input queue is the framework's block
// list, one block per read, drained in one step by the consumer; the output
// queue is a byte array under the buffer's monitor, copied from by the
// writer and trimmed by what was written.
//
// Write stalls: a write step that moves nothing starts a watch with a budget
// of 1000 ms; once spent, WriteStalled() is true until a write moves bytes
// again. The bytes stay queued until the port is cleared or closed.
//
// A port whose device went away (an unplugged USB adapter, a pty whose other
// side closed) ends the reading at once: PortLost() is true from then on, so
// the layer above reports the channel gone without waiting for a time-out;
// Write refuses bytes for such a port, and the listener hears of the loss.
//
// Flags shared between threads are atomic. Start/Stop come from the port's
// open and close; Stop called again while a stop is under way returns at once.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/Monitor.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/transport/SerialActivity.h"

namespace plat {
class SerialPort;
}

namespace TransportLayer {

class CSerialComm;

class CSerialBufferBase : public System::Threading::IRunnable, public kvcomml::CLogContext {
 public:
  static constexpr std::uint32_t kReadChunk = 30720;
  static constexpr std::uint32_t kWriteChunk = 4096;
  static constexpr std::int64_t kStallBudgetMs = 1000;

  explicit CSerialBufferBase(CSerialComm* owner);
  ~CSerialBufferBase() override;
  CSerialBufferBase(const CSerialBufferBase&) = delete;
  CSerialBufferBase& operator=(const CSerialBufferBase&) = delete;

  virtual void Start();
  virtual void Stop();
  virtual bool Write(const unsigned char* data, std::uint32_t length);
  virtual void SetThreadName();
  virtual void BeforeStop() {}

  // Output queue (under the monitor).
  [[nodiscard]] std::uint32_t OutSize();
  std::uint32_t OutCopy(unsigned char* buffer, std::uint32_t n);
  void OutRemove(std::uint32_t n);
  void OutClear();
  // Releases every block of the input queue and frees the output queue.
  void ClearBuffers();

  [[nodiscard]] std::uint64_t BytesRead() const { return m_BytesRead.load(); }
  [[nodiscard]] std::uint64_t BytesWritten() const { return m_BytesWritten.load(); }
  [[nodiscard]] bool WriteStalled() const { return m_WriteStalled.load(); }
  [[nodiscard]] bool PortLost() const { return m_PortLost.load(); }
  [[nodiscard]] bool IsReaderRunning() const { return m_Running.load(); }
  [[nodiscard]] bool IsStopping() const { return m_Stop.load(); }

  void SetOpen(bool open) { m_Open.store(open); }
  [[nodiscard]] bool IsOpen() const { return m_Open.load(); }
  void SetPort(plat::SerialPort* port) { m_Port.store(port); }
  [[nodiscard]] plat::SerialPort* Port() const { return m_Port.load(); }

  System::Collection::FDataBlockLinkedList& InQueue() { return m_InQueue; }

  // Waits until bytes are queued, `exit` is set (then true) or `ms` pass.
  bool WaitForQueued(System::Threading::CManualResetEvent& exit, std::uint32_t ms);

  // The listener told of received bytes, an emptied output queue and a
  // stall (null: none). Setting it waits for a call in progress to end.
  void SetActivityListener(ISerialActivity* listener);
  // Waits at most `ms` for the output queue to be empty; true when it is.
  bool WaitOutEmpty(std::uint32_t ms);

  // The stall watch (writer side).
  void StallStep();
  void StallReset();

 protected:
  // Hands n > 0 received bytes on: trace, counter, largest read, queue.
  // `largest` is the process-wide largest read of the kind.
  void Deliver(unsigned char* data, std::uint32_t n, std::atomic<std::uint32_t>& largest);
  // The byte trace (SERIAL at verbose severity only).
  void HexTrace(const char* tag, const unsigned char* data, std::uint32_t n);
  void MarkPortLost();
  void Notify(std::uint32_t what);
  void CountWritten(std::uint32_t n) { m_BytesWritten.fetch_add(n); }
  [[nodiscard]] std::string OwnerContext() const;

  CSerialComm* m_Owner;
  std::unique_ptr<System::Threading::CComThread> m_Thread;
  System::Threading::CMonitor m_Monitor;
  std::atomic<bool> m_Open{false};
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Running{false};
  std::atomic<bool> m_WriteStalled{false};
  std::atomic<bool> m_PortLost{false};
  std::int64_t m_StallBudget = kStallBudgetMs;
  std::uint64_t m_StallStart = 0;
  std::atomic<plat::SerialPort*> m_Port{nullptr};

 private:
  std::atomic<std::uint64_t> m_BytesRead{0};
  std::atomic<std::uint64_t> m_BytesWritten{0};
  System::Collection::FDataBlockLinkedList m_InQueue;
  std::vector<unsigned char> m_OutQueue;
  System::Threading::CAutoResetEvent m_Queued;
  System::Threading::CManualResetEvent m_OutEmpty{true};  // set while the output queue is empty
  std::mutex m_ListenerLock;
  ISerialActivity* m_Listener = nullptr;  // under m_ListenerLock
  std::uint32_t m_StopCount = 0;
};

}  // namespace TransportLayer
