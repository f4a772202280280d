#pragma once
// A real serial device (/dev/ttyS*, ttyUSB*, ttyACM*, rfcomm*, a pty) behind
// the SerialPort interface, driven through termios.
//
// Open() takes the device for this handle alone: an exclusive flock on the
// device node (which the kernel drops when the process dies, and which holds
// for root too) and TIOCEXCL, so that a second open, from this process or
// another, fails with err::AccessDenied (5) instead of two programs mixing
// their commands on one phone. A device that another process holds open
// without our lock (a terminal program, a modem daemon, socat) is in use
// too: AccessDenied, as the user expects. Other outcomes of Open():
//   err::FileNotFound (2)   no such device, or the node is not a terminal
//   err::AccessDenied (5)   in use (see above), or no permission
//   other numbers           what the system said (ErrorFromErrno)
// The port starts in raw mode with the speed and framing the device had, no
// flow control, DTR and RTS raised (the kernel raises them at open).
//
// Time-outs are kept with poll(), through the platform's descriptor waits.
// Modem lines come from TIOCMGET; a device without them (a pty) reports 0.
// Line events come from TIOCMIWAIT where the driver keeps line counters
// (TIOCGICOUNT: 8250 ports, most USB adapters), else from the line states,
// read every 50 ms. The error report (ClearCommError) takes frame, overrun,
// parity, break and buffer-overrun errors from those counters; it reports
// commerr::Ioe once after the device went away. Close() discards unsent
// output first, so that closing never waits for a flow-controlled line.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/UniqueFd.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/DescriptorReady.h"

namespace plat {

class ModemManagerHold;

class TermiosPort final : public SerialPort {
 public:
  // How often line states are read for line events without line counters.
  static constexpr std::uint32_t kLinePollMs = 50;

  [[nodiscard]] static std::unique_ptr<SerialPort> Open(const std::string& path);
  ~TermiosPort() override;
  [[nodiscard]] bool SpeedIsNominal() const noexcept override { return speedIsNominal_; }
  // Pure: whether a terminal of this device major is one of those (pty
  // slaves, USB communication-class modems, Bluetooth serial links).
  [[nodiscard]] static bool NominalSpeedMajor(unsigned major) noexcept;

 protected:
  long ReadSome(void* buffer, std::uint32_t size, ErrorCode* error) override;
  long WriteSome(const void* data, std::uint32_t size, ErrorCode* error) override;
  Waitable& ReadableSignal() override { return readable_; }
  Waitable& WritableSignal() override { return writable_; }
  std::uint32_t Unsent() override;
  ErrorCode ApplyDcb(const Dcb& dcb) override;
  ErrorCode Escape(std::uint32_t function) override;
  ErrorCode ModemStatus(std::uint32_t* status) override;
  ErrorCode Discard(std::uint32_t flags) override;
  ErrorCode TakeErrors(std::uint32_t* errors, ComStat* stat) override;
  LineState CaptureLines() override;
  LineWait WaitLineEvents(std::uint32_t mask, const LineState& since, const StopToken& stop) override;
  void InterruptLineWait() override;
  void CloseDevice() override;

 private:
  struct Counters;
  TermiosPort(const std::string& path, UniqueFd fd, const Dcb& initial, bool hasCounters);

  // Failure of a system call: marks the device gone when it is.
  [[nodiscard]] ErrorCode Failed(int errnoValue);
  [[nodiscard]] ErrorCode Gone();
  [[nodiscard]] ErrorCode SetLines(std::uint32_t set, std::uint32_t clear);
  [[nodiscard]] bool ReadCounters(Counters& out) const;
  LineWait WaitWithCounters(std::uint32_t mask, const LineState& since, const StopToken& stop);
  LineWait WaitByPolling(std::uint32_t mask, const LineState& since, const StopToken& stop);

  std::unique_ptr<ModemManagerHold> modemManager_;  // given back after the device closed
  UniqueFd fd_;
  DescriptorReady readable_;
  DescriptorReady writable_;
  const bool hasCounters_;
  bool speedIsNominal_ = false;
  std::atomic<bool> gone_{false};
  std::atomic<bool> goneReported_{false};

  std::mutex errorMutex_;  // the error counters seen by the last report
  int seenFrame_ = 0, seenOverrun_ = 0, seenParity_ = 0, seenBreak_ = 0, seenBufOverrun_ = 0;

  std::mutex waiterMutex_;  // the thread blocked in TIOCMIWAIT, if any
  bool waiterBlocked_ = false;
  pthread_t waiterThread_{};
};

}  // namespace plat
