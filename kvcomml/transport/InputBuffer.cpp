/*
 * Moves bytes from a serial port into the packet being awaited and lets another thread sleep until
 * that packet ends. The worker loop in Run pulls received blocks into m_Processing and offers
 * slices of them to m_Packet; EndWaitPacket keeps the reply countdown and takes the packet out. A
 * wait has to be begun with one of the BeginWait methods before EndWaitPacket can deliver a
 * packet. Two events split the wake-ups: m_Work rouses the worker, m_Wake the caller in
 * EndWaitPacket. The packet and the countdown fields change under the object's monitor, while the
 * running, unsolicited and release flags are atomics.
 */
#include "kvcomml/transport/InputBuffer.h"

#include <algorithm>
#include <climits>

#include "commserver/frameworklib/BootTime.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "platform/clock/Clock.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;
using System::Threading::CMonitorLock;

namespace {

// Widens a pointer to the type that %llx expects in the variadic log calls; a null pointer is
// logged as 0.
unsigned long long InputAddressText(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p));
}

const char* InputYesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

CInputBuffer::CInputBuffer(CCommSerial* port, COutputBuffer* output)
    : m_Port(port), m_Output(output), m_Ended(true) {
  // Registering as listener is what makes the port and the output call OnSerialActivity; without
  // it the waits would only notice changes when their sleep runs out.
  if (m_Port != nullptr) m_Port->put_ActivityListener(this);
  if (m_Output != nullptr) m_Output->put_ActivityListener(this);
}

CInputBuffer::~CInputBuffer() {
  const std::string ctx = get_LogContext();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::~CInputBuffer - Begin delete In Buffer");
  // The listeners are detached before the thread is stopped and the members go away, so no new
  // notification is directed at an object being destroyed.
  if (m_Port != nullptr) m_Port->put_ActivityListener(nullptr);
  if (m_Output != nullptr) m_Output->put_ActivityListener(nullptr);
  m_bRunning.store(false);
  Stop();
  {
    // The packet is dropped only after Stop, when the worker that feeds it has been joined.
    CMonitorLock lock(*this);
    m_Packet.reset();
  }
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::~CInputBuffer - End delete In Buffer");
}

// Runs on the notifier's thread and only sets events, so it needs no monitor. One call may carry
// several bits and then wakes both sides: received bytes concern the worker, anything else
// concerns EndWaitPacket.
void CInputBuffer::OnSerialActivity(std::uint32_t what) {
  if ((what & SerialActivity_Received) != 0) m_Work.Set();
  if ((what & ~SerialActivity_Received) != 0) m_Wake.Set();
}

void CInputBuffer::put_ContextName(const char* name) {
  put_LogContext(name);
  // The port takes the same name. A packet gets its log context when its wait begins, so a packet
  // already current keeps the earlier one.
  if (m_Port != nullptr) m_Port->put_ContextName(name);
}

void CInputBuffer::Start() {
  const std::string ctx = get_LogContext();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "IN CInputBuffer::Start - @thread=%llx",
         InputAddressText(m_Thread.get()));
  if (!m_Thread) {
    m_Thread = std::make_unique<System::Threading::CComThread>(this);
    m_Thread->SetName("INBUFF");
    // Marked running before the thread exists, so that a stop right after
    // the start is never overtaken by the thread's own start.
    m_bRunning.store(true);
    m_bStopped.store(false);
    // Reset before the thread starts. Done later, it could erase the signal of a loop that has
    // already ended, and Abort would then wait its full 300 ms.
    m_Ended.Reset();
    if (!m_Thread->Start()) {
      // No loop will run, so the flags go back to the stopped state and m_Ended is set by hand;
      // Abort then returns without waiting.
      m_bRunning.store(false);
      m_bStopped.store(true);
      m_Ended.Set();
    }
  }
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "OUT CInputBuffer::Start - @thread=%llx",
         InputAddressText(m_Thread.get()));
}

void CInputBuffer::Stop() {
  if (!m_Thread) return;
  const std::string ctx = get_LogContext();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "IN CInputBuffer::Stop - @thread=%llx",
         InputAddressText(m_Thread.get()));
  (void)m_Thread->Abort();  // our Abort, then a join: the loop ends by itself
  // The thread object goes only after the join. The closing log line therefore prints address 0.
  m_Thread.reset();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "OUT CInputBuffer::Stop - @thread=%llx",
         InputAddressText(m_Thread.get()));
}

// Clears the flag first and sets the events second, so whichever thread wakes already sees the
// stop. It waits at most kAbortWaitMs (300 ms) for the loop and returns whether the loop has
// ended; false means it was still busy.
bool CInputBuffer::Abort() {
  m_bRunning.store(false);
  m_Work.Set();
  m_Wake.Set();
  (void)m_Ended.WaitOne(static_cast<int>(kAbortWaitMs));
  return m_bStopped.load();
}

void CInputBuffer::Run() {
  m_bStopped.store(false);
  while (m_bRunning.load()) {
    // Receiving comes before feeding, so bytes that arrived since the last round reach the packet
    // in this one. m_Work resets itself only when a wait consumes it, so a signal set during these
    // two calls makes the next WaitOne return at once.
    TakeReceived();
    FeedPacket();
    if (!m_bRunning.load()) break;
    // Woken by received bytes, a new wait or a stop.
    (void)m_Work.WaitOne(static_cast<int>(kIdleWakeMs));
  }
  // The stopped flag is stored before m_Ended is set because Abort reads it right after that wait.
  // m_Wake comes last so that a caller in EndWaitPacket notices the stop without sleeping out its
  // time.
  m_bStopped.store(true);
  m_Ended.Set();
  m_Wake.Set();
}

void CInputBuffer::TakeReceived() {
  if (m_Port == nullptr) return;
  System::Collection::FDataBlockLinkedList* list = nullptr;
  if (!m_Port->PopDataList_NF(list) || list == nullptr) return;
  // With a link value of 2, received data switches the port's flow control off. The second test
  // keeps the port from being set again for each later block.
  if (m_LinkValue.load() == 2 && m_Port->get_FlowControl() != FlowControlNone) {
    (void)m_Port->set_FlowControl(FlowControlNone);
  }
  {
    CMonitorLock lock(*this);
    // Arriving data counts as a sign of life even before a packet takes it, so the reply time
    // starts over.
    if (m_bCounting) RestartCountdownLocked();
    const std::int64_t before = m_Processing.GetFullDataLength();
    m_Processing.Add(list);
    KvcLog(kvcomml::kSevVerbose, kLogIop, get_LogContext().c_str(),
           "CInputBuffer::Run - Add data in the Processing InputBuffer - len=%lld * before len=%lld * after len=%lld",
           static_cast<long long>(list->GetFullDataLength()), static_cast<long long>(before),
           static_cast<long long>(m_Processing.GetFullDataLength()));
  }
  // The popped list object belongs to this method, which frees it once its data has been added to
  // the queue.
  delete list;
}

// Offers queued bytes to the packet slice by slice. The monitor is taken anew in each round, so
// other threads can get in between slices. With 25,000 bytes queued and a packet that takes them
// all, the rounds handle 10,240, 10,240 and 4,520 bytes.
void CInputBuffer::FeedPacket() {
  bool fed = false;
  for (;;) {
    CMonitorLock lock(*this);
    if (!ReceivingLocked()) break;
    const std::int64_t queued = m_Processing.GetFullDataLength();
    if (queued <= 0) break;
    const std::string ctx = get_LogContext();
    KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::Run - Begin Process %lld bytes for packet @addr=%llX",
           static_cast<long long>(queued), InputAddressText(m_Packet.get()));
    if (m_bCounting) RestartCountdownLocked();
    const std::uint64_t start = FBootTime();
    m_Slice.resize(kFeedSlice);
    std::uint64_t copied = 0;
    if (!m_Processing.GetDataBlock(m_Slice.data(), kFeedSlice, copied) || copied == 0) {
      KvcLog(kvcomml::kSevWarning, kLogIop, ctx.c_str(), "CInputBuffer::Run - GetDataBlock (failed): len=%lld, %s ",
             static_cast<long long>(queued), "no bytes copied");
      break;  // tried again on the next wake
    }
    std::uint64_t taken = 0;
    (void)m_Packet->Add(m_Slice.data(), copied, taken);
    // Only what the packet took leaves the queue. If it completes after 100 bytes of a 10,240 byte
    // slice, the other 10,140 stay queued for the next wait.
    if (taken > 0) (void)m_Processing.ReleaseDataBlock(taken);
    if (m_bCounting) RestartCountdownLocked();
    KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(),
           "CInputBuffer::Run - End Process - process %lld of %lld bytes extracted (LocalBuffer=%lld) - ProcessingTime: "
           "%llu ms",
           static_cast<long long>(taken), static_cast<long long>(copied),
           static_cast<long long>(m_Processing.GetFullDataLength()),
           static_cast<unsigned long long>(FBootTime() - start));
    // Set even when nothing was taken, since the offer alone may have changed the packet's state,
    // and EndWaitPacket has to look at it.
    fed = true;
    if (taken == 0) break;  // a packet that takes nothing and still receives waits for more
  }
  if (fed) m_Wake.Set();
}

// Tells whether the wait is still open; the caller holds the monitor. A release request closes it
// only in combination with the unsolicited flag, so on an ordinary wait it has no effect here.
bool CInputBuffer::ReceivingLocked() const {
  return m_Packet != nullptr && m_Packet->IsState(static_cast<std::uint32_t>(PacketState_Receiving)) &&
         !(m_bUnsolicited.load() && m_bRelease.load());
}

bool CInputBuffer::IsReceiving() {
  CMonitorLock lock(*this);
  return ReceivingLocked();
}

void CInputBuffer::RestartCountdownLocked() {
  // The time-out is unsigned but the remaining time is signed, as it may drop below zero; the cap
  // keeps a huge time-out from turning negative.
  m_nCurrentTimeOutValue = static_cast<std::int64_t>(std::min<std::uint64_t>(m_ReplyTimeOut, INT64_MAX));
  m_CountStamp = FBootTime();
}

bool CInputBuffer::MayBegin(const char* /*who*/) {
  // A packet that has neither failed nor completed still belongs to a wait in progress, so a
  // second wait is refused and the countdown is left alone.
  if (m_Packet != nullptr && !m_Packet->IsState(static_cast<std::uint32_t>(PacketState_Failed)) &&
      !m_Packet->IsState(static_cast<std::uint32_t>(PacketState_Complete))) {
    return false;
  }
  RestartCountdownLocked();
  if (m_Packet != nullptr) {
    // Cleared only when an old packet is left over. With no current packet the flag survives,
    // which lets SetUnsolicitedWait be called before the wait begins.
    m_bUnsolicited.store(false);
    // A failed leftover also purges the port and the queue, so the rest of a broken answer cannot
    // run into the next packet. That call enters the monitor again while the caller holds it, so
    // the monitor has to be recursive. A complete leftover is merely dropped, and queued bytes
    // remain for the new wait.
    if (m_Packet->IsState(static_cast<std::uint32_t>(PacketState_Failed))) {
      (void)AbortWaitPacketOperation(true);
    } else {
      m_Packet.reset();  // complete, and nobody collected it
    }
  }
  return true;
}

bool CInputBuffer::BeginWaitPacket(std::uint32_t format, std::uint64_t expectedLength) {
  // The expected length matters only for raw data; the text formats find their own end.
  if (format == PacketFormat_RawData) return BeginWaitDataPacket(expectedLength);
  if (format == PacketFormat_Text) return BeginWaitStringPacket(PacketFormat_VerboseLine);
  return BeginWaitStringPacket(format);
}

bool CInputBuffer::BeginWaitDataPacket(std::uint64_t length) {
  CMonitorLock lock(*this);
  const std::string ctx = get_LogContext();
  if (!MayBegin("BeginWaitDataPacket")) {
    KvcLog(kvcomml::kSevInfo, kLogIop, ctx.c_str(), "CInputBuffer::BeginWaitDataPacket - new packet fail");
    return false;
  }
  auto packet = std::make_unique<CRawDataPacket>();
  packet->put_LogContext(ctx.c_str());
  packet->SetExpectedLength(length);
  // Stored before the limit is checked, so a wait with an excessive length still has a packet for
  // EndWaitPacket to hand over.
  m_Packet = std::move(packet);
  if (length > kMaxPacketBytes) {
    // The wait holds a failed packet: nothing is allocated for the size.
    KvcLog(kvcomml::kSevError, kLogIop, ctx.c_str(),
           "CInputBuffer::BeginWaitDataPacket - the announced length %llu is above the limit of %llu bytes",
           static_cast<unsigned long long>(length), static_cast<unsigned long long>(kMaxPacketBytes));
    m_Wake.Set();
    return false;
  }
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::BeginWaitDataPacket - new data packet (len=%llu) @addr=%llx",
         static_cast<unsigned long long>(length), InputAddressText(m_Packet.get()));
  // Bytes may already be queued from earlier. Waking the worker offers them now instead of at its
  // next wake, which could be a second away.
  m_Work.Set();
  return true;
}

bool CInputBuffer::BeginWaitStringPacket(std::uint32_t format) {
  CMonitorLock lock(*this);
  const std::string ctx = get_LogContext();
  if (!MayBegin("BeginWaitStringPacket")) {
    KvcLog(kvcomml::kSevWarning, kLogIop, ctx.c_str(), "CInputBuffer::BeginWaitStringPacket - new packet fail");
    return false;
  }
  m_Packet.reset(CreatePacket(format));
  m_Packet->put_LogContext(ctx.c_str());
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::BeginWaitStringPacket - new V1 string packet @addr=%llx",
         InputAddressText(m_Packet.get()));
  m_Work.Set();
  return true;
}

bool CInputBuffer::EndWaitPacket(CPacketBase*& packet) {
  packet = nullptr;
  const std::string ctx = get_LogContext();
  {
    CMonitorLock lock(*this);
    KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::EndWaitPacket - Begin end wait packet @addr=%llx",
           InputAddressText(m_Packet.get()));
  }
  for (;;) {
    // Used when no countdown runs; the loop then looks again at least once a second.
    std::uint32_t waitMs = kIdleWakeMs;
    {
      CMonitorLock lock(*this);
      if (!m_bRunning.load() || !ReceivingLocked()) break;
      if (m_bCounting) {
        const std::int64_t left =
            m_nCurrentTimeOutValue - static_cast<std::int64_t>(FBootTime() - m_CountStamp);
        // Sleeps exactly for the time left: with 5,000 ms remaining at a stamp taken 1,200 ms ago,
        // that is 3,800 ms. An overdue countdown gives 0, and the upper bound keeps the later cast
        // to int valid.
        waitMs = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, INT_MAX));
      }
    }
    (void)m_Wake.WaitOne(static_cast<int>(waitMs));
    CMonitorLock lock(*this);
    if (m_Port != nullptr && m_Port->IsPortLost()) {
      // Nothing will come from a device that went away: the wait fails now.
      KvcLog(kvcomml::kSevWarning, kLogIop, ctx.c_str(), "CInputBuffer::EndWaitPacket - the port is lost.");
      break;
    }
    if (m_bWaitForSend) {
      const bool stalled = m_Port != nullptr && m_Port->IsWriteStalled();
      const bool sent = (m_Output == nullptr || !m_Output->IsSending()) && (m_Port == nullptr || m_Port->IsOutBufferEmpty());
      if (stalled || sent) {
        m_bCounting = true;
        m_bWaitForSend = false;
        // The remaining time was already filled by SetTimeOutMode, so only the stamp is renewed.
        // The time spent sending is thereby not charged to the reply.
        m_CountStamp = FBootTime();
      }
    }
    if (m_bCounting && m_Packet != nullptr && ReceivingLocked()) {
      const std::uint64_t now = FBootTime();
      // Charges the time since the stamp and moves the stamp on, so no millisecond is counted
      // twice. With 3,000 ms left and a wake after 400 ms, 2,600 ms remain.
      m_nCurrentTimeOutValue -= static_cast<std::int64_t>(now - m_CountStamp);
      m_CountStamp = now;
      if (m_nCurrentTimeOutValue <= 0) {
        const std::int64_t queued = m_Processing.GetFullDataLength();
        const bool portEmpty = m_Port == nullptr || m_Port->IsCommInBufferEmpty();
        // Both places must be empty, because bytes may still sit in the port when the worker has
        // not fetched them yet.
        if (queued == 0 && portEmpty) {
          KvcLog(kvcomml::kSevWarning, kLogIop, ctx.c_str(),
                 "CInputBuffer::EndWaitPacket - Timeout expired ReplyTimeOut %llu - m_nCurrentTimeOutValue %lld "
                 "(Inbuffer=%lld, IsCommInBufferEmpty=%s)",
                 static_cast<unsigned long long>(m_ReplyTimeOut), static_cast<long long>(m_nCurrentTimeOutValue),
                 static_cast<long long>(queued), InputYesNo(portEmpty));
          m_Packet->SetState(PacketState_TimedOut);
          break;
        }
        KvcLog(kvcomml::kSevInfo, kLogIop, ctx.c_str(),
               "CInputBuffer::EndWaitPacket - Timeout expired unexpectedly (Inbuffer=%lld, IsCommInBufferEmpty=%s), "
               "m_nCurrentTimeOutValue = %lld",
               static_cast<long long>(queued), InputYesNo(portEmpty), static_cast<long long>(m_nCurrentTimeOutValue));
        RestartCountdownLocked();
      }
    }
  }

  // An answer that completed the packet before this wait saw the send end
  // is "during send" only when the send is really still going: the writer
  // marks its bytes gone just after writing them, and a quick phone can
  // answer in between. A short grace (kSendSettleMs) tells the two apart.
  for (std::uint32_t waited = 0; waited < kSendSettleMs; ++waited) {
    {
      CMonitorLock lock(*this);
      if (!m_bWaitForSend) break;
      const bool stalled = m_Port != nullptr && m_Port->IsWriteStalled();
      const bool sent = (m_Output == nullptr || !m_Output->IsSending()) && (m_Port == nullptr || m_Port->IsOutBufferEmpty());
      if (sent || stalled) {
        m_bWaitForSend = false;
        break;
      }
    }
    plat::Sleep(1);
  }

  CMonitorLock lock(*this);
  if (m_Packet != nullptr) {
    // Reached with an open packet when the port was lost or the worker stopped. A packet that
    // timed out or completed keeps its state.
    if (m_Packet->GetState() == 0 || ReceivingLocked()) m_Packet->SetState(PacketState_Failed);
    // If the packet completed before the release took effect, it is delivered as a normal one and
    // changes owner.
    if (m_bUnsolicited.load() && m_bRelease.load() &&
        !m_Packet->IsState(static_cast<std::uint32_t>(PacketState_Complete))) {
      m_Packet->AddStateFlag(PacketFlag_Free);
    }
    if (m_bWaitForSend) {
      KvcLog(kvcomml::kSevInfo, kLogIop, ctx.c_str(), "CInputBuffer::EndWaitPacket - Packet delivered during send.");
      m_Packet->AddStateFlag(PacketFlag_DuringSend);
    }
  }
  bool result = false;
  if (m_Packet != nullptr && m_Packet->IsState(static_cast<std::uint32_t>(PacketFlag_Free)) && m_bUnsolicited.load()) {
    packet = m_Packet.get();  // stays current; the caller does not own it
    result = true;
    KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::EndWaitPacket - Free Packet delivered");
  } else {
    // Ownership passes to the caller even when the result is false, so a failed or timed-out
    // packet must be freed by the caller too. With no packet at all, the result is false and the
    // pointer null.
    packet = m_Packet.release();
    result = packet != nullptr && packet->IsState(static_cast<std::uint32_t>(PacketState_Complete));
    KvcLog(result ? kvcomml::kSevVerbose : kvcomml::kSevWarning, kLogIop, ctx.c_str(),
           result ? "CInputBuffer::EndWaitPacket - Normal Packet delivered"
                  : "CInputBuffer::EndWaitPacket - Packet delivery failed");
  }
  // Both flags serve one wait only; the next one is ordinary unless SetUnsolicitedWait is called
  // again.
  m_bUnsolicited.store(false);
  m_bRelease.store(false);
  return result;
}

bool CInputBuffer::AbortWaitPacketOperation(bool purge) {
  const std::string ctx = get_LogContext();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::AbortWaitPacketOperation - Begin with %s",
         purge ? "PurgeComm()" : "InitComm()");
  if (m_Port != nullptr) {
    if (purge) {
      (void)m_Port->PurgeComm();
    } else {
      (void)m_Port->InitComm();
    }
  }
  {
    CMonitorLock lock(*this);
    // This also destroys a free packet that EndWaitPacket handed out while it stayed current, so
    // such a pointer must not be used afterwards. A caller still waiting wakes, finds no packet
    // and returns false.
    m_Packet.reset();
    m_Processing.Release();
  }
  m_Wake.Set();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "CInputBuffer::AbortWaitPacketOperation - End");
  return true;
}

void CInputBuffer::SetUnsolicitedWait() { m_bUnsolicited.store(true); }

bool CInputBuffer::FreeUnsolicitedPacket() {
  CMonitorLock lock(*this);
  if (m_Packet == nullptr) return false;
  m_bRelease.store(true);
  m_Wake.Set();
  return true;
}

void CInputBuffer::put_ReplyTimeOut(std::uint64_t ms) {
  CMonitorLock lock(*this);
  m_ReplyTimeOut = ms;
  // A countdown in progress starts over with the new value.
  RestartCountdownLocked();
}

std::uint64_t CInputBuffer::get_ReplyTimeOut() {
  CMonitorLock lock(*this);
  return m_ReplyTimeOut;
}

// Refills the reply time and sets exactly one of the two flags: the countdown runs now, or
// EndWaitPacket starts it when the send is over. The wake makes a sleeping EndWaitPacket work out
// its sleep again.
void CInputBuffer::SetTimeOutMode(bool waitForSend) {
  CMonitorLock lock(*this);
  RestartCountdownLocked();
  m_bWaitForSend = waitForSend;
  m_bCounting = !waitForSend;
  m_Wake.Set();
}

// With both flags off a wait cannot time out; it lasts until the packet ends, the port is lost, or
// the wait is released, aborted or stopped.
void CInputBuffer::TimeOutOff() {
  CMonitorLock lock(*this);
  m_bCounting = false;
  m_bWaitForSend = false;
  m_Wake.Set();
}

// Discards received bytes here and in the port but leaves the current packet and its wait open,
// unlike AbortWaitPacketOperation.
void CInputBuffer::Purge() {
  {
    CMonitorLock lock(*this);
    m_Processing.Release();
  }
  if (m_Port != nullptr) (void)m_Port->PurgeComm();
}

void CInputBuffer::SetLinkValue(std::uint32_t value) { m_LinkValue.store(value); }

}  // namespace TransportLayer
