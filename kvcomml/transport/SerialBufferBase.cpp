/*
 * Carries bytes between a port's threads and its callers through two queues. Write appends to the
 * output queue and signals m_Queued; the writing thread copies from the front with OutCopy and
 * trims with OutRemove what the port took, so unsent bytes keep their place. Received bytes pass
 * through Deliver into the input queue, and then the listener is told. Start clears the stop and
 * loss flags before it makes a thread; Stop sets the stop flag, calls BeforeStop and then drops
 * the thread. A derived class has to call Stop in its own destructor, while its overrides still
 * exist.
 */
#include "kvcomml/transport/SerialBufferBase.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "commserver/frameworklib/BootTime.h"
#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/SerialComm.h"
#include "platform/serial/SerialPort.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;
using kvcomml::kLogSerial;
using System::Threading::CMonitorLock;

CSerialBufferBase::CSerialBufferBase(CSerialComm* owner) : m_Owner(owner) {}

CSerialBufferBase::~CSerialBufferBase() {
  const std::uint64_t start = FBootTime();
  KvcLog(kvcomml::kSevVerbose, kLogIop, OwnerContext().c_str(), "IN CSerialBufferBase::~CSerialBufferBase");
  ClearBuffers();
  KvcLog(kvcomml::kSevVerbose, kLogIop, "Detect",
         "OUT CSerialBufferBase::~CSerialBufferBase - Clear IN/OUT buffer processing: %llu ms",
         static_cast<unsigned long long>(FBootTime() - start));
}

std::string CSerialBufferBase::OwnerContext() const {
  return m_Owner != nullptr ? m_Owner->get_LogContext() : get_LogContext();
}

void CSerialBufferBase::Start() {
  const std::string ctx = OwnerContext();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "IN CSerialBufferBase::Start");
  if (m_Thread) Stop();
  // Cleared only after the old thread is gone: Stop leaves this flag true, and a new thread would
  // quit at once.
  m_Stop.store(false);
  m_PortLost.store(false);
  m_Thread = std::make_unique<System::Threading::CComThread>(this);
  // This virtual call is also a start hook: the overlapped buffer resets its exit event and starts
  // its writer here, so it has to come before the reader starts.
  SetThreadName();
  (void)m_Thread->Start();
  if (!m_Thread->IsValidThread()) {
    KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(), "CSerialComm::StartThread - The port handle is invalid (%X)",
           static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(Port())));
  }
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialBufferBase::Start");
}

void CSerialBufferBase::Stop() {
  const std::string ctx = OwnerContext();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "IN CSerialBufferBase::Stop - Stop serial buffer");
  {
    CMonitorLock lock(m_Monitor);
    // The second caller does not wait, so its return does not mean that the threads have ended.
    if (++m_StopCount != 1) return;  // a stop is under way already
  }
  m_Stop.store(true);
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialBufferBase::Stop - before call before stop");
  BeforeStop();
  if (m_Thread) {
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialBufferBase::Stop - before delete thread");
    m_Thread.reset();  // aborts the runnable and waits for it
  }
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialBufferBase::Stop - Stop serial buffer");
  CMonitorLock lock(m_Monitor);
  m_StopCount = 0;
}

void CSerialBufferBase::SetThreadName() {
  if (m_Thread) m_Thread->SetName("SER_BASE");
}

void CSerialBufferBase::MarkPortLost() {
  // Reader and writer can both find the device gone; the exchange lets only the first of them
  // notify. Start arms it again.
  if (!m_PortLost.exchange(true)) Notify(SerialActivity_PortLost);
}

bool CSerialBufferBase::Write(const unsigned char* data, std::uint32_t length) {
  if (data == nullptr && length > 0) return false;
  // Bytes for a device that went away would never leave.
  if (m_PortLost.load()) return false;
  {
    CMonitorLock lock(m_Monitor);
    m_OutQueue.insert(m_OutQueue.end(), data, data + length);
    // Changed under the same monitor as the queue, so event and queue agree. A write of zero bytes
    // to an empty queue leaves the event set.
    if (!m_OutQueue.empty()) m_OutEmpty.Reset();
  }
  m_Queued.Set();
  return true;
}

bool CSerialBufferBase::WaitForQueued(System::Threading::CManualResetEvent& exit, std::uint32_t ms) {
  const std::uint64_t start = FBootTime();
  // Waits in slices of 50 ms so that an exit is noticed soon. A signal left over from bytes
  // already sent can end the wait early, so false only tells the caller to look at the queue
  // again.
  while (FBootTime() - start < ms) {
    if (exit.WaitOne(0)) return true;
    if (OutSize() > 0) return false;
    if (m_Queued.WaitOne(50)) return exit.WaitOne(0);
  }
  return exit.WaitOne(0);
}

std::uint32_t CSerialBufferBase::OutSize() {
  CMonitorLock lock(m_Monitor);
  return static_cast<std::uint32_t>(m_OutQueue.size());
}

std::uint32_t CSerialBufferBase::OutCopy(unsigned char* buffer, std::uint32_t n) {
  CMonitorLock lock(m_Monitor);
  const std::uint32_t count = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(m_OutQueue.size()));
  std::copy_n(m_OutQueue.begin(), count, buffer);
  return count;
}

void CSerialBufferBase::OutRemove(std::uint32_t n) {
  bool emptied = false;
  {
    CMonitorLock lock(m_Monitor);
    const bool had = !m_OutQueue.empty();
    // The queue may have been cleared since the bytes were copied, so n can be larger than what is
    // left; the minimum keeps the erase in range.
    m_OutQueue.erase(m_OutQueue.begin(), m_OutQueue.begin() + std::min<std::size_t>(n, m_OutQueue.size()));
    emptied = had && m_OutQueue.empty();
    if (m_OutQueue.empty()) m_OutEmpty.Set();
  }
  // Told after the monitor is released, and only when this call took the last bytes; trimming a
  // queue that was already empty gives no second notice.
  if (emptied) Notify(SerialActivity_OutputEmpty);
}

void CSerialBufferBase::OutClear() {
  {
    CMonitorLock lock(m_Monitor);
    m_OutQueue.clear();
    m_OutQueue.shrink_to_fit();
    m_OutEmpty.Set();
  }
  Notify(SerialActivity_OutputEmpty);
}

bool CSerialBufferBase::WaitOutEmpty(std::uint32_t ms) {
  // The limit keeps a large wait from turning negative in the conversion to int.
  return m_OutEmpty.WaitOne(static_cast<int>(std::min<std::uint32_t>(ms, 0x7FFFFFFF)));
}

void CSerialBufferBase::SetActivityListener(ISerialActivity* listener) {
  std::lock_guard lock(m_ListenerLock);
  m_Listener = listener;
}

void CSerialBufferBase::Notify(std::uint32_t what) {
  // The lock is held through the call, so once SetActivityListener returns, the previous listener
  // is no longer in use. It is not recursive: a listener that came back here would block itself.
  std::lock_guard lock(m_ListenerLock);
  if (m_Listener != nullptr) m_Listener->OnSerialActivity(what);
}

void CSerialBufferBase::ClearBuffers() {
  m_InQueue.Release();
  OutClear();
}

void CSerialBufferBase::StallStep() {
  if (m_WriteStalled.load()) return;
  const std::uint64_t now = FBootTime();
  // The first step without progress only notes the time; the budget is charged from the next step
  // on.
  if (m_StallStart == 0) {
    m_StallStart = now;
    return;
  }
  m_StallBudget -= static_cast<std::int64_t>(now - m_StallStart);
  if (m_StallBudget < 0) {
    // The flag makes later steps return early, so a stall is reported once until StallReset clears
    // it.
    m_WriteStalled.store(true);
    Notify(SerialActivity_WriteStalled);
  }
}

void CSerialBufferBase::StallReset() {
  m_StallBudget = kStallBudgetMs;
  m_StallStart = 0;
  m_WriteStalled.store(false);
}

void CSerialBufferBase::Deliver(unsigned char* data, std::uint32_t n, std::atomic<std::uint32_t>& largest) {
  if (n == 0) return;
  HexTrace("READ", data, n);
  m_BytesRead.fetch_add(n);
  std::uint32_t seen = largest.load();
  // A failed exchange reloads `seen`. With 100 stored and n = 300, the loop ends without a log
  // line if another port stores 400 meanwhile.
  while (n > seen) {
    if (largest.compare_exchange_weak(seen, n)) {
      KvcLog(kvcomml::kSevVerbose, kLogSerial, OwnerContext().c_str(), "Max bytes read is %i", static_cast<int>(n));
      break;
    }
  }
  m_InQueue.Add(data, n);
  // The bytes are queued first, so a consumer woken by this notice finds them.
  Notify(SerialActivity_Received);
}

void CSerialBufferBase::HexTrace(const char* tag, const unsigned char* data, std::uint32_t n) {
  if (!System::Diagnostics::FLog::Enabled(kvcomml::kSevVerbose, kLogSerial) || data == nullptr) return;
  std::string port = m_Owner != nullptr ? m_Owner->PortNameUtf8() : std::string();
  // Keeps what follows the last backslash: "\\.\COM5" is traced as "COM5".
  if (const auto cut = port.find_last_of('\\'); cut != std::string::npos) port.erase(0, cut + 1);
  const std::string ctx = OwnerContext();
  // Each line shows 16 bytes as hex and then as text. For 18 bytes the second line has two hex
  // pairs and 14 blanks of three spaces, which keeps the text column aligned.
  for (std::uint32_t line = 0; line < n; line += 16) {
    std::string text;
    char hex[4];
    for (std::uint32_t i = 0; i < 16; ++i) {
      if (line + i < n) {
        std::snprintf(hex, sizeof hex, "%02X ", data[line + i]);
        text += hex;
      } else {
        text += "   ";
      }
    }
    text += "   ";
    for (std::uint32_t i = 0; i < 16; ++i) {
      if (line + i < n) {
        const unsigned char c = data[line + i];
        text += c <= 32 ? '.' : static_cast<char>(c);
      } else {
        text += ' ';
      }
    }
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "%s(%s):%s", tag, port.c_str(), text.c_str());
  }
}

}  // namespace TransportLayer
