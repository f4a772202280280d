#pragma once
// One open serial port, with the calls of the Windows serial functions:
// device control block, time-outs, reads and writes that follow those
// time-outs, modem lines, port events, purge and the error report.
//
// Two kinds stand behind this interface: a real device driven through
// termios (TermiosPort.h, opened by COM number through ComPorts.h) and an
// in-process fake whose other side a test drives (FakeSerialDevice.h). The
// rules below hold for both.
//
// Reads and writes block the calling thread for at most what the time-outs
// allow (TimeoutPlan.h has the rules), waiting through the platform's waits,
// so under a plat::VirtualClock every time-out runs on virtual time. A read
// or write that ends at its time-out succeeds with the bytes it moved (maybe
// none), as on the callers' platform. A read never stores more than the size
// it was given.
//
// Results follow the "false, then LastError()" convention:
//   err::InvalidHandle (6)        the port is closed
//   err::InvalidParameter (87)    a bad block, flag, function or argument
//   err::OperationAborted (995)   CancelIo() or a purge ended the read or write
//   err::DeviceNotConnected (1167) the device went away (an unplugged USB
//                                 adapter, a pty whose other side closed);
//                                 every later call fails the same way. A read
//                                 that had already got bytes returns them
//                                 first; the next call reports the loss.
//   other numbers                 what the driver refused (ErrorFromErrno)
//
// Ports without modem lines (ptys, many USB adapters) answer without
// failing: their modem status is 0 and raising or dropping DTR or RTS does
// nothing.
//
// Port events: SetCommMask chooses the events; StartCommEventWait arms one
// wait that calls `done` (on a thread of the port) once an event of the mask
// happens, with the events that happened. Only the changes of the modem
// lines are reported (commev::kLineEvents: CTS, DSR, RLSD, and RING when the
// ring indicator comes on); other bits of a mask are accepted and never
// reported. A change of the mask and Close() end a pending wait: `done` is
// called with 0 events. When the device goes away the wait ends with 0
// events and err::DeviceNotConnected. `done` must not call back into this
// port's SetCommMask, StartCommEventWait or Close (they wait for it).
//
// Windows kept alive. A port told to PumpWhileWaiting(true) runs the
// waiting thread's paint pump (platform/sync/ThreadWaitPump.h) every
// kPumpSliceMs while a read or write waits, so a user-interface thread that
// reads a slow answer (a phone takes up to a minute to list its networks)
// keeps its windows painting; the time-outs are unchanged. That pump takes
// no user input and no queued message, so nothing it runs can start
// another exchange on this port in the middle of this one. Threads without
// a pump, and ports left at the default, just wait.
//
// Threads: one thread at a time reads, one writes; any thread may read the
// modem status, wait for events, purge or CancelIo meanwhile. Close() (and
// destruction) must come when no other thread is inside a read or write of
// the port: CancelIo() first, then let them return.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/serial/SerialTypes.h"
#include "platform/sync/Event.h"
#include "platform/sync/StopToken.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Waitable.h"

namespace plat {

class SerialPort {
 public:
  // events: what happened (0 when the wait was ended); error: err::Success,
  // or why the wait could not go on.
  using CommEventDone = std::function<void(std::uint32_t events, ErrorCode error)>;

  virtual ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The device path ("/dev/ttyUSB0") or the fake's name, for traces.
  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  // Whether the speed set is only nominal: the device carries bytes the same
  // at any speed (a pty, a USB modem of the communication class), so what it
  // sent before a speed change still arrives readable after it (the fake
  // device keeps the default: its speed is a real line's).
  [[nodiscard]] virtual bool SpeedIsNominal() const noexcept { return false; }
  [[nodiscard]] bool IsOpen() const;
  // Ends the event wait, aborts nothing (see Threads above) and releases the
  // device. Calling it again does nothing.
  void Close();

  [[nodiscard]] bool GetCommState(Dcb* out) const;
  [[nodiscard]] bool SetCommState(const Dcb& dcb);
  [[nodiscard]] bool GetCommTimeouts(CommTimeouts* out) const;
  [[nodiscard]] bool SetCommTimeouts(const CommTimeouts& timeouts);

  [[nodiscard]] bool Read(void* buffer, std::uint32_t size, std::uint32_t* read);
  [[nodiscard]] bool Write(const void* data, std::uint32_t size, std::uint32_t* written);

  [[nodiscard]] bool EscapeCommFunction(std::uint32_t function);
  [[nodiscard]] bool GetCommModemStatus(std::uint32_t* status);
  [[nodiscard]] bool PurgeComm(std::uint32_t flags);
  [[nodiscard]] bool ClearCommError(std::uint32_t* errors, ComStat* stat);

  [[nodiscard]] bool SetCommMask(std::uint32_t mask);
  [[nodiscard]] bool GetCommMask(std::uint32_t* mask) const;
  // false with err::InvalidParameter when a wait is pending already, the
  // mask is 0 or `done` is empty.
  [[nodiscard]] bool StartCommEventWait(CommEventDone done);

  // Ends every read and write in progress with err::OperationAborted.
  void CancelIo();

  static constexpr std::uint32_t kPumpSliceMs = 15;
  void PumpWhileWaiting(bool on) noexcept { pumpWhileWaiting_ = on; }

  // Pure: err::Success, or err::InvalidParameter for a block the port cannot
  // take (speed 0, byte size outside 5..8, unknown parity or stop bits, 1.5
  // stop bits without 5 data bits, 2 with 5, control values out of range,
  // equal XON and XOFF characters while XON/XOFF is on).
  [[nodiscard]] static ErrorCode ValidateDcb(const Dcb& dcb) noexcept;

 protected:
  SerialPort(std::string name, const Dcb& initial);

  // What a backend does. Called without any lock of this class held, never
  // after CloseDevice(). Results are err:: numbers (err::Success when done).
  struct LineWait {
    std::uint32_t events = 0;
    ErrorCode error = err::Success;
  };
  // The lines as a wait starts from: their states (modem:: bits) and, where
  // the device counts changes, the counts of each line.
  struct LineState {
    std::uint32_t status = 0;
    bool counted = false;
    std::uint32_t cts = 0, dsr = 0, rlsd = 0, ring = 0;
    ErrorCode error = err::Success;  // the lines could not be read
  };
  // Pure: the events between two states (counted: by the counts; otherwise
  // by the states, RING when the ring indicator came on).
  [[nodiscard]] static std::uint32_t LineEventsBetween(const LineState& before, const LineState& after) noexcept;
  // Moves what is there now without waiting: the count (0: nothing now), or
  // -1 with *error set.
  virtual long ReadSome(void* buffer, std::uint32_t size, ErrorCode* error) = 0;
  virtual long WriteSome(const void* data, std::uint32_t size, ErrorCode* error) = 0;
  // Signalled while ReadSome or WriteSome could move something (or fail).
  virtual Waitable& ReadableSignal() = 0;
  virtual Waitable& WritableSignal() = 0;
  // Bytes written that the device has not sent yet.
  virtual std::uint32_t Unsent() { return 0; }
  virtual ErrorCode ApplyDcb(const Dcb& dcb) = 0;
  virtual ErrorCode Escape(std::uint32_t function) = 0;
  virtual ErrorCode ModemStatus(std::uint32_t* status) = 0;
  // Discards received (purge::RxClear) and unsent (purge::TxClear) bytes.
  virtual ErrorCode Discard(std::uint32_t flags) = 0;
  virtual ErrorCode TakeErrors(std::uint32_t* errors, ComStat* stat) = 0;
  // The lines now; taken when a wait is armed, so that nothing that happens
  // after StartCommEventWait returns is missed.
  virtual LineState CaptureLines() = 0;
  // Blocks until a line event of `mask` happens after `since`, or `stop` is
  // requested (then events 0). InterruptLineWait() is called, repeatedly,
  // while a stop is pending, for backends that block outside the platform's
  // waits.
  virtual LineWait WaitLineEvents(std::uint32_t mask, const LineState& since, const StopToken& stop) = 0;
  virtual void InterruptLineWait() {}
  virtual void CloseDevice() = 0;

  // The block in force, for backends that need it (flow control).
  [[nodiscard]] Dcb CurrentDcb() const;

 private:
  enum class IoKind { Read, Write };
  class PendingIo;

  enum class WaitOutcome { Again, Aborted, Failed };
  // Waits up to `ms` for `signal` or the abort of `io` (a pumping port at
  // most one slice, then runs the thread's pump).
  [[nodiscard]] WaitOutcome WaitForIo(Waitable& signal, PendingIo& io, std::uint32_t ms) const;
  // The checks a read or write starts with: the time-outs to keep, or none
  // (LastError() set) when the call cannot go on.
  [[nodiscard]] std::optional<CommTimeouts> PrepareIo(const void* data, std::uint32_t size, std::uint32_t* count) const;
  [[nodiscard]] bool CheckOpen() const;
  // A copy of one of the settings below, taken under the lock while open.
  template <class T>
  [[nodiscard]] bool Snapshot(T* out, const T& field) const {
    if (out == nullptr) {
      SetLastError(err::InvalidParameter);
      return false;
    }
    std::lock_guard lock(mutex_);
    if (!open_) {
      SetLastError(err::InvalidHandle);
      return false;
    }
    *out = field;
    return true;
  }
  void EndEventWait();
  void Abort(bool reads, bool writes);
  [[nodiscard]] bool WaitUntilSent(std::uint32_t totalMs, std::uint64_t start, std::uint32_t* written);

  const std::string name_;
  std::atomic<bool> pumpWhileWaiting_{false};

  mutable std::mutex mutex_;  // guards the members below
  bool open_ = true;
  Dcb dcb_;
  CommTimeouts timeouts_;
  std::uint32_t mask_ = 0;
  std::vector<PendingIo*> pending_;

  std::mutex eventMutex_;  // serialises arming and ending the event wait
  std::unique_ptr<Thread> eventThread_;
};

}  // namespace plat
