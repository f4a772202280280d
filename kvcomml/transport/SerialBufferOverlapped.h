#pragma once
// CSerialBufferOverlapped: the serial buffer of every port of the library.
// Its reader thread ("SER_OV_READER") takes what the port delivers, its
// writer (CWriterThread, "SER_OW") hands queued bytes to the port.
//
// The port's overlapped reads and writes become reads and writes bounded by
// the port's time-outs (set at open, CSerialComm): a read returns what is
// there, waiting at most 1 ms for a first byte; a write waits at most
// 300 ms + 5 ms a byte. A stop ends a read or write in progress at once
// through the port's CancelIo, and the stop wait (200 ms per thread) never
// depends on the device.
//
// Reader, each pass: wait 1 ms on the thread-exit event, then read up to
// 30 720 bytes. Aborted reads clear the port's error state; a device that
// went away marks the port lost and ends the reader; any other read error
// stops the reading until the buffer is stopped (logged once).
//
// Writer, each pass: when bytes wait and the driver holds none, copy up to
// 4 096 from the front of the queue and write them; what was written leaves
// the queue and counts; a write that moves nothing steps the stall watch, one
// that moves something resets it. Result codes of WriterGeneric: 3 complete,
// 5 partial or timed out, 0x10000 error, 0x30000 wait time-out, 0x50000
// aborted.
#include <atomic>
#include <cstdint>
#include <memory>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "kvcomml/transport/SerialBufferBase.h"

namespace TransportLayer {

class CSerialBufferOverlapped : public CSerialBufferBase {
 public:
  static constexpr std::uint32_t kComplete = 3;
  static constexpr std::uint32_t kPartial = 5;
  static constexpr std::uint32_t kError = 0x10000;
  static constexpr std::uint32_t kWaitTimeout = 0x30000;
  static constexpr std::uint32_t kAborted = 0x50000;
  static constexpr std::uint32_t kAbortWaitMs = 200;
  static constexpr std::uint32_t kIdleWriterWaitMs = 100;

  class CWriterThread : public System::Threading::IRunnable {
   public:
    CWriterThread(CSerialBufferOverlapped* parent, CSerialComm* owner);
    ~CWriterThread() override;
    CWriterThread(const CWriterThread&) = delete;
    CWriterThread& operator=(const CWriterThread&) = delete;

    void Run() override;
    bool Abort() override;

    // Stops a running writer thread and starts a new one.
    void Restart();
    // Stops the writer thread (deletes it).
    void StopThread();
    [[nodiscard]] bool IsRunning() const { return m_Running.load(); }
    [[nodiscard]] bool IsStopping() const { return m_Stop.load(); }

    // Writes `count` bytes; the result code and what was written.
    std::uint32_t WriterGeneric(const unsigned char* data, std::uint32_t count, std::uint32_t* written);

   private:
    CSerialBufferOverlapped* m_Parent;
    CSerialComm* m_Owner;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Running{false};
    std::unique_ptr<System::Threading::CComThread> m_Thread;
    System::Threading::CManualResetEvent m_ExitEvent;
    std::uint64_t m_Created;
  };

  explicit CSerialBufferOverlapped(CSerialComm* owner);
  ~CSerialBufferOverlapped() override;

  void Run() override;
  bool Abort() override;
  void SetThreadName() override;
  void BeforeStop() override;

  [[nodiscard]] CWriterThread* Writer() { return m_Writer.get(); }

  // The largest read of any buffer of this kind in the process.
  static std::atomic<std::uint32_t> s_LargestRead;

 private:
  std::unique_ptr<CWriterThread> m_Writer;
  System::Threading::CManualResetEvent m_ThreadExitEvent;
};

}  // namespace TransportLayer
