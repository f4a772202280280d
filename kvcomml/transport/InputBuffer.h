#pragma once
// CInputBuffer: turns the bytes a channel's port receives into packets
// (Packet.h) and lets the analyzer wait for one packet at a time.
//
// Its thread "INBUFF" moves what the serial buffer received into the
// processing queue and offers it, at most 10 240 bytes at a time, to the
// packet being waited for; a packet takes only what it needs, the rest
// stays queued for the next wait. The analyzer begins a wait
// (BeginWaitDataPacket, BeginWaitStringPacket), sends its command and ends
// the wait with EndWaitPacket, which hands over the packet (the caller owns
// it) or reports the failure.
//
// Reply time-out: the remaining time counts down while no data reaches the
// packet and goes back to the reply time-out whenever data comes. In the
// wait-for-send mode the countdown starts only once the command left the PC
// (the output buffer is not sending and the port's output queue is empty)
// or the writer stalled. When the time is up but bytes are still queued
// here or in the serial buffer, the countdown restarts instead of timing out.
//
// Waits block on events, never poll: the port's threads and the output
// buffer tell the input buffer when bytes came, the output drained, the
// writer stalled or the sending ended (SerialActivity.h). An idle channel
// wakes its threads about once a second. A stop of the thread ends a wait
// at once with a failed packet.
//
// A raw data packet of more than kMaxPacketBytes (Packet.h) is never made:
// BeginWaitDataPacket fails, logged, and the wait it would have begun holds
// a failed packet, so EndWaitPacket fails too.
//
// Threads: the "INBUFF" thread, the analyzer's thread and the port's
// threads meet here. The current packet, the time-outs and the counting
// flags are used under the buffer's monitor; the other flags are atomic.
// The monitor is never held while waiting.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/Monitor.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/transport/SerialActivity.h"

namespace TransportLayer {

class CCommSerial;
class COutputBuffer;
class CPacketBase;

class CInputBuffer : public System::Threading::IRunnable,
                     public System::Threading::CMonitor,
                     public kvcomml::CLogContext,
                     private ISerialActivity {
 public:
  static constexpr std::uint64_t kFeedSlice = 10240;
  static constexpr std::uint32_t kAbortWaitMs = 300;
  // Longest sleep of a thread that has nothing to wait for.
  static constexpr std::uint32_t kIdleWakeMs = 1000;
  // How long a completed answer waits for the send to be marked done.
  static constexpr std::uint32_t kSendSettleMs = 50;

  CInputBuffer(CCommSerial* port, COutputBuffer* output);
  ~CInputBuffer() override;
  CInputBuffer(const CInputBuffer&) = delete;
  CInputBuffer& operator=(const CInputBuffer&) = delete;

  void Run() override;
  bool Abort() override;
  virtual void put_ContextName(const char* name);

  void Start();
  void Stop();

  // Format 4: a data packet of `expectedLength`; 0x100: a verbose line
  // (0x140); any other code: a text packet of that code.
  bool BeginWaitPacket(std::uint32_t format, std::uint64_t expectedLength);
  bool BeginWaitDataPacket(std::uint64_t length);
  bool BeginWaitStringPacket(std::uint32_t format);
  // The packet, or null; the caller owns it unless it is a free packet of
  // an unsolicited wait (which stays the current packet).
  bool EndWaitPacket(CPacketBase*& packet);
  bool AbortWaitPacketOperation(bool purge);

  [[nodiscard]] bool IsReceiving();
  void SetUnsolicitedWait();
  // Ends an unsolicited wait early; false when there is no current packet.
  bool FreeUnsolicitedPacket();
  void put_ReplyTimeOut(std::uint64_t ms);
  [[nodiscard]] std::uint64_t get_ReplyTimeOut();
  void SetTimeOutMode(bool waitForSend);
  void TimeOutOff();
  void Purge();
  void SetLinkValue(std::uint32_t value);

  [[nodiscard]] bool IsRunning() const { return m_bRunning.load(); }
  [[nodiscard]] bool IsStopped() const { return m_bStopped.load(); }
  // Bytes received and not yet taken by a packet.
  [[nodiscard]] std::int64_t QueuedLength() { return m_Processing.GetFullDataLength(); }

 private:
  void OnSerialActivity(std::uint32_t what) override;
  // Under the monitor.
  bool MayBegin(const char* who);
  [[nodiscard]] bool ReceivingLocked() const;
  void RestartCountdownLocked();
  void TakeReceived();
  void FeedPacket();

  CCommSerial* m_Port;      // not owned
  COutputBuffer* m_Output;  // not owned
  System::Collection::FDataBlockLinkedList m_Processing;
  std::unique_ptr<CPacketBase> m_Packet;
  std::unique_ptr<System::Threading::CComThread> m_Thread;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bStopped{true};
  std::atomic<bool> m_bUnsolicited{false};
  std::atomic<bool> m_bRelease{false};
  std::uint64_t m_ReplyTimeOut = 0;
  std::int64_t m_nCurrentTimeOutValue = 0;
  std::uint64_t m_CountStamp = 0;  // the clock when the remaining time was last brought up to date
  bool m_bCounting = false;
  bool m_bWaitForSend = false;
  std::atomic<std::uint32_t> m_LinkValue{0};
  std::vector<unsigned char> m_Slice;
  System::Threading::CAutoResetEvent m_Work;   // INBUFF: data came, a wait began, stop
  System::Threading::CAutoResetEvent m_Wake;   // EndWaitPacket: the packet or the output changed
  System::Threading::CManualResetEvent m_Ended;  // the thread loop has ended
};

}  // namespace TransportLayer
