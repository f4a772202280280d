/*
 * Carries out the part of a serial port that is the same for every backend: checks, time-outs,
 * cancelling and the event wait. Public calls test the port and their arguments, call the
 * backend's virtual methods and turn an error code into LastError() and false. Read and Write
 * share one pattern: move what is possible now, work out the time left, then wait for the device
 * or for the abort event of their PendingIo. mutex_ guards the settings, the open flag and the
 * list of pending calls, and is released before the backend is called. Line events are awaited on
 * a separate thread, which Close() and SetCommMask() end before they go on.
 */
#include "platform/serial/SerialPort.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/serial/TimeoutPlan.h"
#include "platform/sync/ThreadWaitPump.h"
#include "platform/sync/Wait.h"

namespace plat {
namespace {

// Milliseconds left of `limitMs` counted from `since` (TimeoutPlan::kNone stays).
std::uint32_t Remaining(std::uint32_t limitMs, std::uint64_t since) {
  // An unlimited wait must not be counted down. Otherwise a limit of 500 begun 120 ms ago leaves
  // 380, and from 500 ms on the result is 0 instead of wrapping round.
  if (limitMs == TimeoutPlan::kNone) return TimeoutPlan::kNone;
  const std::uint64_t elapsed = TickCount64() - since;
  return elapsed >= limitMs ? 0 : static_cast<std::uint32_t>(limitMs - elapsed);
}

// How often a write with a total time-out looks whether the device sent it.
constexpr std::uint32_t kSentCheckMs = 2;

}  // namespace

// One read or write in progress: its abort event is on the port's list, so
// that CancelIo() and purges can end it.
class SerialPort::PendingIo {
 public:
  PendingIo(SerialPort& port, IoKind kind) : port_(port), kind_(kind) {
    std::lock_guard lock(port_.mutex_);
    port_.pending_.push_back(this);
  }
  // Leaves the list under the lock before `aborted` is destroyed, so Abort() cannot set an event
  // that is gone.
  ~PendingIo() {
    std::lock_guard lock(port_.mutex_);
    std::erase(port_.pending_, this);
  }
  PendingIo(const PendingIo&) = delete;
  PendingIo& operator=(const PendingIo&) = delete;

  [[nodiscard]] IoKind kind() const noexcept { return kind_; }
  // Manual reset keeps an abort visible when it arrives while the call is moving bytes: the next
  // wait still finds it set.
  Event aborted{EventReset::Manual};

 private:
  SerialPort& port_;
  const IoKind kind_;
};

SerialPort::SerialPort(std::string name, const Dcb& initial) : name_(std::move(name)), dcb_(initial) {}

// The device cannot be closed from here: the derived part is already destroyed, and CloseDevice()
// is pure virtual in this class.
SerialPort::~SerialPort() = default;

bool SerialPort::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool SerialPort::CheckOpen() const {
  std::lock_guard lock(mutex_);
  if (!open_) SetLastError(err::InvalidHandle);
  return open_;
}

// The order matters: the event thread works on the backend, so it is ended before the device is
// released. mutex_ is not held during that wait, because a `done` callback may still need it for a
// getter such as GetCommState().
void SerialPort::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
  }
  EndEventWait();
  {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  CloseDevice();
}

Dcb SerialPort::CurrentDcb() const {
  std::lock_guard lock(mutex_);
  return dcb_;
}

ErrorCode SerialPort::ValidateDcb(const Dcb& d) noexcept {
  const bool ok = d.baudRate != 0 && d.byteSize >= 5 && d.byteSize <= 8 && d.parity <= Dcb::SpaceParity &&
                  d.stopBits <= Dcb::TwoStopBits && !(d.stopBits == Dcb::One5StopBits && d.byteSize != 5) &&
                  !(d.stopBits == Dcb::TwoStopBits && d.byteSize == 5) && d.dtrControl <= Dcb::DtrHandshake &&
                  d.rtsControl <= Dcb::RtsToggle && !((d.outX || d.inX) && d.xonChar == d.xoffChar);
  return ok ? err::Success : err::InvalidParameter;
}

// dcb_ is passed by reference and copied inside Snapshot() under the lock, not here.
bool SerialPort::GetCommState(Dcb* out) const { return Snapshot(out, dcb_); }

bool SerialPort::SetCommState(const Dcb& dcb) {
  if (!CheckOpen()) return false;
  if (const ErrorCode e = ValidateDcb(dcb)) {
    SetLastError(e);
    return false;
  }
  // The block is stored only after the backend took it, so a refusal leaves GetCommState()
  // reporting the old one. mutex_ must be free here, because a backend may call CurrentDcb().
  if (const ErrorCode e = ApplyDcb(dcb)) {
    SetLastError(e);
    return false;
  }
  std::lock_guard lock(mutex_);
  dcb_ = dcb;
  return true;
}

bool SerialPort::GetCommTimeouts(CommTimeouts* out) const { return Snapshot(out, timeouts_); }

// Tests and stores under one lock. A read or write already running keeps the copy it took at its
// start.
bool SerialPort::SetCommTimeouts(const CommTimeouts& timeouts) {
  std::lock_guard lock(mutex_);
  if (!open_) {
    SetLastError(err::InvalidHandle);
    return false;
  }
  timeouts_ = timeouts;
  return true;
}

SerialPort::WaitOutcome SerialPort::WaitForIo(Waitable& signal, PendingIo& io, std::uint32_t ms) const {
  // The position in this array decides the result: index 0 is the device, index 1 the abort tested
  // below.
  Waitable* const objects[] = {&signal, &io.aborted};
  const bool pumping = pumpWhileWaiting_.load() && HasThreadPaintPump();
  // With 500 ms left, a pumping port waits 15 ms, runs the pump and returns Again; the caller then
  // computes the remaining time afresh.
  const WaitResult r = WaitAny(objects, pumping ? std::min(ms, kPumpSliceMs) : ms);
  // The caller looks at the device again and waits for what is left.
  if (pumping && r == kWaitTimeout) (void)RunThreadPaintPump();
  if (r == kWaitObject0 + 1) {
    SetLastError(err::OperationAborted);
    return WaitOutcome::Aborted;
  }
  // A time-out also comes back as Again, since only the caller knows whether its whole time has
  // passed.
  return r == kWaitFailed ? WaitOutcome::Failed : WaitOutcome::Again;
}

std::optional<CommTimeouts> SerialPort::PrepareIo(const void* data, std::uint32_t size, std::uint32_t* count) const {
  // Cleared before the checks, so a refused call reports 0 bytes moved. A null buffer is accepted
  // only with size 0.
  if (count != nullptr) *count = 0;
  if (count == nullptr || (data == nullptr && size != 0)) {
    SetLastError(err::InvalidParameter);
    return std::nullopt;
  }
  CommTimeouts timeouts;
  if (!GetCommTimeouts(&timeouts)) return std::nullopt;
  return timeouts;
}

// Takes whatever has arrived, then waits for the shorter of the total time left and, once a byte
// has come, the interval since the last one. Asked for 10 bytes with a total of 500 and an
// interval of 20, a read that gets 4 bytes at 100 ms waits min(400, 20) = 20 ms more and, if
// nothing follows, succeeds with 4.
bool SerialPort::Read(void* buffer, std::uint32_t size, std::uint32_t* read) {
  const std::optional<CommTimeouts> timeouts = PrepareIo(buffer, size, read);
  if (!timeouts) return false;
  if (size == 0) return true;

  PendingIo io(*this, IoKind::Read);
  const TimeoutPlan plan = PlanRead(*timeouts, size);
  const std::uint64_t start = TickCount64();
  std::uint64_t lastByte = start;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t got = 0;
  while (got < size) {
    ErrorCode error = err::Success;
    const long n = ReadSome(bytes + got, size - got, &error);
    if (n < 0) {
      if (got > 0) break;  // hand over what came; the next call meets the failure
      SetLastError(error);
      return false;
    }
    if (n > 0) {
      got += static_cast<std::uint32_t>(n);
      lastByte = TickCount64();
      // The total is also tested after bytes came, or a steady stream could carry the read past
      // its limit.
      if (plan.returnOnFirst || Remaining(plan.totalMs, start) == 0) break;
      continue;
    }
    if (plan.immediate || (plan.returnOnFirst && got > 0)) break;
    std::uint32_t wait = Remaining(plan.totalMs, start);
    if (got > 0) wait = std::min(wait, Remaining(plan.intervalMs, lastByte));
    // Tested only after ReadSome() found nothing, so bytes that arrive right at the deadline are
    // still handed over.
    if (wait == 0) break;
    const WaitOutcome outcome = WaitForIo(ReadableSignal(), io, wait);
    if (outcome != WaitOutcome::Again) {
      *read = got;
      return false;
    }
  }
  *read = got;
  return true;
}

bool SerialPort::Write(const void* data, std::uint32_t size, std::uint32_t* written) {
  const std::optional<CommTimeouts> timeouts = PrepareIo(data, size, written);
  if (!timeouts) return false;
  if (size == 0) return true;

  PendingIo io(*this, IoKind::Write);
  const TimeoutPlan plan = PlanWrite(*timeouts, size);
  const std::uint64_t start = TickCount64();
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint32_t put = 0;
  while (put < size) {
    ErrorCode error = err::Success;
    const long n = WriteSome(bytes + put, size - put, &error);
    // Unlike Read(), a failure is reported at once, together with the count accepted so far.
    if (n < 0) {
      *written = put;
      SetLastError(error);
      return false;
    }
    if (n > 0) {
      put += static_cast<std::uint32_t>(n);
      continue;
    }
    const std::uint32_t wait = Remaining(plan.totalMs, start);
    // Running out of time is no failure: the call succeeds with fewer bytes than asked.
    if (wait == 0) break;
    if (WaitForIo(WritableSignal(), io, wait) != WaitOutcome::Again) {
      *written = put;
      return false;
    }
  }
  *written = put;
  // Without a total time-out the call returns as soon as the backend has accepted all bytes, sent
  // or not.
  if (put == size && plan.totalMs != TimeoutPlan::kNone) return WaitUntilSent(plan.totalMs, start, written);
  return true;
}

// With a total time-out the write counts only what the device sent within
// it, as on the callers' platform: bytes still queued when it passes (output
// held back by flow control) are discarded and not counted.
bool SerialPort::WaitUntilSent(std::uint32_t totalMs, std::uint64_t start, std::uint32_t* written) {
  for (;;) {
    const std::uint32_t unsent = Unsent();
    if (unsent == 0) return true;
    const std::uint32_t wait = Remaining(totalMs, start);
    if (wait == 0) {
      (void)Discard(purge::TxClear);
      *written -= std::min(*written, unsent);
      return true;
    }
    Sleep(std::min(wait, kSentCheckMs));
  }
}

bool SerialPort::EscapeCommFunction(std::uint32_t function) {
  if (!CheckOpen()) return false;
  // The function numbers run from 1 to 9 without a gap, so two comparisons cover them.
  if (function < escape::SetXoff || function > escape::ClrBreak) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  if (const ErrorCode e = Escape(function)) {
    SetLastError(e);
    return false;
  }
  return true;
}

bool SerialPort::GetCommModemStatus(std::uint32_t* status) {
  if (status == nullptr) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  *status = 0;
  if (!CheckOpen()) return false;
  // The status is cleared again on failure, as the backend may already have written to it.
  if (const ErrorCode e = ModemStatus(status)) {
    *status = 0;
    SetLastError(e);
    return false;
  }
  return true;
}

bool SerialPort::PurgeComm(std::uint32_t flags) {
  if (!CheckOpen()) return false;
  // Unknown bits are refused before anything is aborted or discarded.
  if ((flags & ~purge::kAll) != 0) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  // Flags 0x000A, RxAbort and RxClear, end the pending reads and then discard the received bytes.
  // Aborting only signals those reads; it does not wait until they have returned.
  Abort((flags & purge::RxAbort) != 0, (flags & purge::TxAbort) != 0);
  const std::uint32_t clear = flags & (purge::RxClear | purge::TxClear);
  if (clear == 0) return true;
  if (const ErrorCode e = Discard(clear)) {
    SetLastError(e);
    return false;
  }
  return true;
}

bool SerialPort::ClearCommError(std::uint32_t* errors, ComStat* stat) {
  std::uint32_t bits = 0;
  ComStat ignored;
  if (errors != nullptr) *errors = 0;
  if (!CheckOpen()) return false;
  // Callers may pass null for either result; the backend still gets valid places to write to.
  if (const ErrorCode e = TakeErrors(&bits, stat != nullptr ? stat : &ignored)) {
    SetLastError(e);
    return false;
  }
  if (errors != nullptr) *errors = bits;
  return true;
}

bool SerialPort::SetCommMask(std::uint32_t mask) {
  if (!CheckOpen()) return false;
  // The running wait holds a copy of the old mask, so it is ended before the new one is stored. A
  // mask of 0 is accepted and leaves nothing to arm.
  EndEventWait();
  std::lock_guard lock(mutex_);
  mask_ = mask;
  return true;
}

bool SerialPort::GetCommMask(std::uint32_t* mask) const { return Snapshot(mask, mask_); }

bool SerialPort::StartCommEventWait(CommEventDone done) {
  // Held through the whole arming, so two callers cannot both start a thread. Where both locks are
  // needed, eventMutex_ is taken before mutex_.
  std::lock_guard armLock(eventMutex_);
  std::uint32_t mask = 0;
  if (!GetCommMask(&mask)) return false;
  if (!done || mask == 0 || (eventThread_ && !eventThread_->Ended())) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  // A wait that has finished leaves its thread object behind; it is joined here before a new one
  // replaces it.
  if (eventThread_) (void)eventThread_->Join();
  const LineState since = CaptureLines();
  if (since.error) {
    SetLastError(since.error);
    return false;
  }
  auto thread = std::make_unique<Thread>();
  const bool started = thread->Start(
      [this, mask, since, done = std::move(done)](StopToken stop) {
        // Only line bits reach the backend. A mask holding nothing but RxChar is armed with 0 and
        // reports no event.
        const LineWait result = WaitLineEvents(mask & commev::kLineEvents, since, stop);
        done(stop.StopRequested() ? 0 : result.events & mask, stop.StopRequested() ? err::Success : result.error);
      },
      "serial events");
  if (!started) {
    SetLastError(err::NotEnoughMemory);
    return false;
  }
  eventThread_ = std::move(thread);
  return true;
}

std::uint32_t SerialPort::LineEventsBetween(const LineState& before, const LineState& after) noexcept {
  std::uint32_t events = 0;
  // Counts also reveal a short pulse: if CTS drops and returns, the state looks unchanged, but its
  // count has moved from 4 to 6 and gives Cts.
  if (before.counted && after.counted) {
    if (after.cts != before.cts) events |= commev::Cts;
    if (after.dsr != before.dsr) events |= commev::Dsr;
    if (after.rlsd != before.rlsd) events |= commev::Rlsd;
    if (after.ring != before.ring) events |= commev::Ring;
    return events;
  }
  // Status 0x0010 before and 0x0030 after differ in 0x0020, which gives Dsr.
  const std::uint32_t changed = before.status ^ after.status;
  if (changed & modem::CtsOn) events |= commev::Cts;
  if (changed & modem::DsrOn) events |= commev::Dsr;
  if (changed & modem::RlsdOn) events |= commev::Rlsd;
  if ((changed & after.status & modem::RingOn) != 0) events |= commev::Ring;  // the ring indicator came on
  return events;
}

void SerialPort::EndEventWait() {
  std::lock_guard armLock(eventMutex_);
  if (!eventThread_) return;
  // Joins in slices of kSentCheckMs and interrupts after each one, because a single interrupt
  // could come just before the thread blocks and be lost.
  eventThread_->RequestStop();
  while (!eventThread_->Join(kSentCheckMs)) InterruptLineWait();
  eventThread_.reset();
}

void SerialPort::CancelIo() { Abort(true, true); }

// Setting the events under mutex_ keeps the listed calls alive meanwhile, as their destructors
// need the same lock. Calls that begin later have a fresh event and are not affected.
void SerialPort::Abort(bool reads, bool writes) {
  std::lock_guard lock(mutex_);
  for (PendingIo* io : pending_) {
    if ((io->kind() == IoKind::Read && reads) || (io->kind() == IoKind::Write && writes)) io->aborted.Set();
  }
}

}  // namespace plat
