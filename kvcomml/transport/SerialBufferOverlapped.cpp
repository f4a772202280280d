/*
 * Runs a port with two threads, so that a read waiting for data does not hold up output. The
 * reader passes what it gets to Deliver; the writer takes chunks from the output queue whenever
 * the driver holds none, and feeds the stall watch with the outcome. Both look up the port anew in
 * each pass. The base Start reaches SetThreadName, which brings up the writer before the reader;
 * the base Stop reaches BeforeStop, which ends the writer before the reader is dropped. Either
 * thread is stopped by setting its flag and event first and then cancelling the port's I/O until
 * its running flag clears.
 */
#include "kvcomml/transport/SerialBufferOverlapped.h"

#include <vector>

#include "commserver/frameworklib/BootTime.h"
#include "commserver/frameworklib/CommTimer.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/SerialComm.h"
#include "platform/core/Errors.h"
#include "platform/serial/SerialPort.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;
using kvcomml::kLogSerial;

std::atomic<std::uint32_t> CSerialBufferOverlapped::s_LargestRead{0};

namespace {

// The events the reader arms once per run (CTS, DSR, RLSD, BREAK, ERR, RING).
constexpr std::uint32_t kReaderEventMask = 0x1F8;

// Cancels the port's I/O until `running` clears or the budget is spent; a
// read or write that starts just after a cancel is cancelled by the next one.
std::int64_t CancelUntilStopped(CSerialBufferBase& buffer, const std::atomic<bool>& running, std::uint32_t budgetMs) {
  // The result is what is left of the budget: 970 when a budget of 1000 ms was met after 30 ms,
  // and a negative number after an overrun.
  const std::uint64_t start = FBootTime();
  while (running.load()) {
    const std::uint64_t spent = FBootTime() - start;
    if (spent >= budgetMs) return static_cast<std::int64_t>(budgetMs) - static_cast<std::int64_t>(spent);
    if (plat::SerialPort* port = buffer.Port()) port->CancelIo();
    System::CCommTimer::myDelay(1, 0);
  }
  return static_cast<std::int64_t>(budgetMs) - static_cast<std::int64_t>(FBootTime() - start);
}

}  // namespace

// The writer object lives as long as the buffer; Restart gives it a new thread for each run. Its
// constructor only stores `this`, as the buffer is still being built.
CSerialBufferOverlapped::CSerialBufferOverlapped(CSerialComm* owner)
    : CSerialBufferBase(owner), m_Writer(std::make_unique<CWriterThread>(this, owner)) {}

CSerialBufferOverlapped::~CSerialBufferOverlapped() {
  KvcLog(kvcomml::kSevVerbose, kLogIop, OwnerContext().c_str(), "IN CSerialBufferOverlapped::~CSerialBufferOverlapped");
  // The threads go before the members they use.
  Stop();
  m_Writer.reset();
  KvcLog(kvcomml::kSevVerbose, kLogIop, OwnerContext().c_str(), "OUT CSerialBufferOverlapped::~CSerialBufferOverlapped");
}

void CSerialBufferOverlapped::SetThreadName() {
  if (m_Thread) m_Thread->SetName("SER_OV_READER");
  // BeforeStop leaves this event set, and the reader would quit at its first wait if it were not
  // reset before the start.
  m_ThreadExitEvent.Reset();
  m_Writer->Restart();
}

void CSerialBufferOverlapped::BeforeStop() {
  const std::string ctx = OwnerContext();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "IN CSerialBufferOverlapped::BeforeStop");
  m_ThreadExitEvent.Set();
  // Unread input and unsent output are dropped here. The listener hears of an empty output queue
  // for this too, so that notice does not prove that the bytes were sent.
  ClearBuffers();
  m_Writer->StopThread();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialBufferOverlapped::BeforeStop");
}

void CSerialBufferOverlapped::Run() {
  m_Running.store(true);
  const std::string ctx = OwnerContext();
  std::vector<unsigned char> buffer(kReadChunk);
  bool maskSet = false;
  bool reading = true;
  while (!m_Stop.load()) {
    // The read itself waits for the first byte (and a stop cancels it), so
    // a reader that reads on does not pause between reads: a pause there
    // would delay every answer that comes right after another.
    const int pause = !reading ? 100 : (Port() == nullptr ? 1 : 0);
    // Waiting on the event instead of sleeping lets a stop cut short the 100 ms pause of a reader
    // that has given up.
    if (m_ThreadExitEvent.WaitOne(pause)) {
      m_Stop.store(true);
      break;
    }
    plat::SerialPort* port = Port();
    if (port == nullptr) continue;
    if (!maskSet) {
      // Set before the call, so a failure is logged once per run and not tried again; reading goes
      // on without the mask.
      maskSet = true;
      if (!port->SetCommMask(kReaderEventMask)) {
        KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(), "ReaderAndStatusProc Overlapped - SetCommMask fail.");
      }
    }
    // The thread stays alive and idle here, so IsReaderRunning() remains true after such an error
    // until the stop.
    if (!reading) continue;  // a read failed: wait for the stop
    std::uint32_t got = 0;
    if (port->Read(buffer.data(), kReadChunk, &got)) {
      if (got > 0) Deliver(buffer.data(), got, s_LargestRead);
      continue;
    }
    // Fetched before Deliver, whose own calls could change the last error.
    const plat::ErrorCode error = plat::LastError();
    if (got > 0) Deliver(buffer.data(), got, s_LargestRead);
    // An aborted read does not end the reader by itself. The writer's Abort cancels I/O on the
    // same port, so the loop condition decides: with m_Stop set the thread leaves, otherwise it
    // reads again.
    if (error == plat::err::OperationAborted) {
      KvcLog(kvcomml::kSevWarning, kLogSerial, ctx.c_str(), "ReaderAndStatusProc Overlapped - Read aborted.");
      std::uint32_t errors = 0;
      plat::ComStat stat;
      (void)port->ClearCommError(&errors, &stat);
      continue;
    }
    KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(), "ReaderAndStatusProc Overlapped - ReadFile error: %d",
           static_cast<int>(error));
    if (error == plat::err::DeviceNotConnected) {
      // The device went away: no read will ever succeed again.
      MarkPortLost();
      break;
    }
    reading = false;
  }
  m_Running.store(false);
}

bool CSerialBufferOverlapped::Abort() {
  // The flag comes before the cancel, so a read that returns aborted finds the loop condition
  // false and is not started again.
  m_Stop.store(true);
  m_ThreadExitEvent.Set();
  return CancelUntilStopped(*this, m_Running, kAbortWaitMs) >= 0;
}

// ---- the writer ----

CSerialBufferOverlapped::CWriterThread::CWriterThread(CSerialBufferOverlapped* parent, CSerialComm* owner)
    : m_Parent(parent), m_Owner(owner), m_Created(FBootTime()) {}

// Reached from the body of the buffer's destructor, so m_Parent can still be asked for its log
// context. The thread is dropped while the event and flags it uses still exist.
CSerialBufferOverlapped::CWriterThread::~CWriterThread() {
  const std::string ctx = m_Parent->OwnerContext();
  KvcLog(kvcomml::kSevVerbose, kLogIop, ctx.c_str(), "IN CWriterThread::~CWriterThread");
  m_Thread.reset();
  KvcLog(kvcomml::kSevVerbose, kLogIop, "Detect", "OUT CWriterThread::~CWriterThread - overall processing: %llu ms",
         static_cast<unsigned long long>(FBootTime() - m_Created));
}

void CSerialBufferOverlapped::CWriterThread::StopThread() {
  if (!m_Thread) return;
  KvcLog(kvcomml::kSevVerbose, kLogSerial, m_Parent->OwnerContext().c_str(),
         "IN CSerialBufferOverlapped::CWriterThread::Stop");
  m_Thread.reset();
}

void CSerialBufferOverlapped::CWriterThread::Restart() {
  // The old thread has to be gone before the flags are cleared, or it could see m_Stop false again
  // and carry on beside the new one.
  StopThread();
  m_Stop.store(false);
  m_Running.store(false);
  m_ExitEvent.Reset();
  m_Thread = std::make_unique<System::Threading::CComThread>(this);
  m_Thread->SetName("SER_OW");
  (void)m_Thread->Start();
}

void CSerialBufferOverlapped::CWriterThread::Run() {
  const std::string ctx = m_Parent->OwnerContext();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "Enter TransportLayer::CSerialBufferOverlapped::CWriterThread::Run");
  m_Stop.store(false);
  m_Running.store(true);
  std::vector<unsigned char> chunk(kWriteChunk);
  // What the driver still held at the last pass: a queue that stops draining
  // is a stall too, or a device that never takes its bytes would never be
  // reported (the writer hands over nothing while the driver holds output).
  std::uint32_t driverHeld = 0;
  while (!m_Stop.load()) {
    std::uint32_t fetched = 0;
    plat::SerialPort* port = m_Parent->Port();
    // After a loss nothing more is handed to the port; the thread keeps passing through the loop
    // until the stop.
    if (!m_Parent->IsStopping() && port != nullptr && !m_Parent->PortLost() && m_Parent->OutSize() > 0) {
      std::uint32_t errors = 0;
      plat::ComStat stat;
      // Output is handed over only when the driver holds none, at most one chunk at a time, so the
      // rest stays in the buffer's queue, where OutClear can still drop it.
      if (port->ClearCommError(&errors, &stat) && stat.outQueue == 0) {
        fetched = m_Parent->OutCopy(chunk.data(), kWriteChunk);
        driverHeld = 0;
      } else {
        // If the driver holds 500, 500 and then 300 bytes in successive passes, the first is only
        // remembered, the second counts as a stall step and the third resets the watch, because
        // the queue has shrunk.
        if (stat.outQueue != 0 && stat.outQueue < driverHeld) {
          m_Parent->StallReset();
        } else if (stat.outQueue != 0 && stat.outQueue == driverHeld) {
          m_Parent->StallStep();
        }
        driverHeld = stat.outQueue;
        System::CCommTimer::myDelay(2, 0);
      }
    }
    // A stop may have come since the copy. The bytes were copied and not removed, so skipping the
    // write takes nothing from the queue.
    if (fetched > 0 && !m_Stop.load()) {
      std::uint32_t written = 0;
      const std::uint32_t result = WriterGeneric(chunk.data(), fetched, &written);
      // A result of kError or above falls to the last branch, whichever flag bits it carries.
      if ((result & kComplete) == kComplete && result < kError) {
        m_Parent->StallReset();
        m_Parent->HexTrace("WRITE_F", chunk.data(), written);
      } else if ((result & kPartial) == kPartial && result < kError) {
        // A timed-out write that moved some bytes counts as progress: 100 of 4096 resets the
        // watch, 0 adds a stall step.
        if (written == 0) {
          m_Parent->StallStep();
        } else {
          m_Parent->StallReset();
        }
        m_Parent->HexTrace("WRITE_P", chunk.data(), written);
      } else {
        m_Parent->StallStep();
      }
      // Done for each kind of result, so bytes that went out before a failure are not sent a
      // second time.
      if (written > 0) {
        m_Parent->CountWritten(written);
        m_Parent->OutRemove(written);
      }
    }
    // Nothing (more) queued: sleep until bytes are queued (or the stop)
    // instead of passing every millisecond.
    const std::uint32_t pause = m_Parent->OutSize() == 0 ? kIdleWriterWaitMs : 1;
    if (pause > 1) {
      // True means that the exit event is set; false leads to another look at the queue.
      if (m_Parent->WaitForQueued(m_ExitEvent, pause)) break;
    } else if (m_ExitEvent.WaitOne(1)) {
      break;
    }
  }
  m_Running.store(false);
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "Leave TransportLayer::CSerialBufferOverlapped::CWriterThread::Run");
}

// Sorts one write into complete, partial, aborted or failed. `written` is zeroed first and is
// filled by the port, so the caller can use it whatever the result.
std::uint32_t CSerialBufferOverlapped::CWriterThread::WriterGeneric(const unsigned char* data, std::uint32_t count,
                                                                    std::uint32_t* written) {
  *written = 0;
  plat::SerialPort* port = m_Parent->Port();
  const std::string ctx = m_Parent->OwnerContext();
  if (port == nullptr) return kError;
  if (port->Write(data, count, written)) {
    // During a stop a short write is reported as complete, which keeps it out of the log as a
    // time-out; the caller still removes only the bytes written.
    if (m_Stop.load() || *written == count) return kComplete;
    KvcLog(kvcomml::kSevWarning, kLogSerial, ctx.c_str(),
           "CSerialBufferOverlapped::WriterGeneric - Write timed out. (overlapped) Written %d - toWrite %d",
           static_cast<int>(*written), static_cast<int>(count));
    return kPartial;
  }
  const plat::ErrorCode error = plat::LastError();
  if (error == plat::err::OperationAborted) {
    KvcLog(kvcomml::kSevWarning, kLogSerial, ctx.c_str(), "CSerialBufferOverlapped::WriterGeneric - Write aborted");
    return kAborted;
  }
  // The writer may meet the loss before the reader does; MarkPortLost sees to it that the listener
  // is told once.
  if (error == plat::err::DeviceNotConnected) m_Parent->MarkPortLost();
  KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(),
         "CSerialBufferOverlapped::WriterGeneric - writefile failed [LastErr=%d], but it isn't delayed",
         static_cast<int>(error));
  return kError;
}

bool CSerialBufferOverlapped::CWriterThread::Abort() {
  const std::string ctx = m_Parent->OwnerContext();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "IN CSerialBufferOverlapped::CWriterThread::Abort");
  m_Stop.store(true);
  m_ExitEvent.Set();
  const std::int64_t left = CancelUntilStopped(*m_Parent, m_Running, kAbortWaitMs);
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialBufferOverlapped::CWriterThread::Abort - timeout=%lld",
         static_cast<long long>(left));
  // Answers from the running flag and not from the time left, so a thread that ended just past the
  // budget still counts as stopped.
  return !m_Running.load();
}

}  // namespace TransportLayer
