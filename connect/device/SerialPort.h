#pragma once
// CSerialPort: one COM port of the connection manager: open and close,
// writes and reads bounded by the port's time-outs, the port settings
// (device control block, time-outs, flow control, DTR, event mask, purge)
// and the list of the COM ports present. Every step goes to the caller's
// trace channel (not owned).
//
//   CSerialPort port(log, 3, true);          // opens COM3 exclusively
//   if (!port.IsHandleValid()) return port.openError();   // 2: no COM3; 5: in use
//
// The port is opened by number through the platform's port map, or built on
// a port handle that somebody else owns (a TAPI line), which it then never
// closes. It stays usable after any failure: a failing call is traced as
// string 10000 "Error method %s / Function %s" with the method, the name of
// the call it stands for and the error text (level E while constructing, W
// otherwise), and gives 0 (or an all-zero block). Write and read failures
// also trace the line-error bits (ReportIOErrors). A port that failed to open
// has no handle; every call fails.
//
// Reads and writes wait through the platform clock for at most what the
// port's time-outs allow (virtual time in tests), so they never hang, also
// when the device goes away (1167). While they wait, the calling thread's
// wait pump runs (the user-interface thread's windows keep painting and
// answering during a minute-long network list); the AT channel also lets
// the thread's window messages run between reads (PumpWaitingMessage).
//
// EnumPorts lists the COM numbers of the machine's port map (present
// devices, in use or not) without opening any of them: an open would toggle
// DTR and reset some devices. The list is kept for the process; asked with
// useCache, the kept list is given again.
//
// Threads: one thread at a time uses a port.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "platform/core/Errors.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialTypes.h"
#include "platform/sync/Event.h"

namespace nuvgprs {

class CSerialPort {
 public:
  // Flow-control modes.
  static constexpr std::uint32_t kFlowNone = 0;
  static constexpr std::uint32_t kFlowHard = 1;
  static constexpr std::uint32_t kFlowSoft = 2;
  static constexpr std::uint32_t kFlowHardSoft = 3;
  // "No time-out change" for WriteSync and Read.
  static constexpr std::uint32_t kKeepTimeouts = 0xFFFFFFFFu;

  CSerialPort(CLogClient* log, std::uint16_t comNumber, bool ownsHandle);
  CSerialPort(CLogClient* log, std::shared_ptr<plat::SerialPort> handle, bool ownsHandle);
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Clears the port's error state and traces the bits found (10011).
  virtual void ReportIOErrors();

  void Close();
  // False once the device has gone away (1167): no call can work again.
  [[nodiscard]] bool IsHandleValid() const { return port_ != nullptr && port_->IsOpen() && !gone_; }
  [[nodiscard]] std::uint16_t comNumber() const noexcept { return comNumber_; }
  [[nodiscard]] plat::ErrorCode openError() const noexcept { return openError_; }
  [[nodiscard]] std::uint32_t flowControl() const noexcept { return flowControl_; }
  [[nodiscard]] CLogClient* logger() const noexcept { return log_; }
  // The open port itself, for checks of the platform's (none once closed).
  [[nodiscard]] plat::SerialPort* device() const noexcept { return port_.get(); }

  // 1 when every byte went out. A time-out other than kKeepTimeouts is this
  // write's whole budget (the port's time-outs are put back afterwards).
  // The slot is kept for callers that alternate two writes; writes here
  // complete before they return, so both behave alike.
  int WriteSync(const void* bytes, std::uint32_t length, std::uint32_t timeoutMs = kKeepTimeouts, int slot = 0);
  // 1 for a read of at least one byte; *count gets the count. A time-out
  // other than kKeepTimeouts bounds this read alone.
  int Read(void* buffer, std::uint32_t size, std::uint32_t* count, std::uint32_t timeoutMs = kKeepTimeouts);
  bool ClearError(std::uint32_t* errors);
  // Once the event is set, writes and reads fail at once (a reader that is
  // told to stop, such as the status poller, ends within one time-out).
  void SetStopEvent(const plat::Event* stop) noexcept { stop_ = stop; }
  // Once this one is set, writes fail at once while reads go on: a reader
  // asked to give the port up (the status poller) sends nothing more but
  // still reads the answers to what it sent.
  void SetWriteStopEvent(const plat::Event* stop) noexcept { writeStop_ = stop; }

  int SetDTESpeed(std::uint32_t speed);
  // The speed of the current block (0 when it cannot be read).
  std::uint32_t GetDTESpeed();
  void SetDTR(bool on);
  void PurgeComm(std::uint32_t flags);
  void SetFlowControl(std::uint32_t mode, bool input, bool output);

  // The device control block and the time-outs; a failed read gives zeros.
  plat::Dcb GetState();
  bool SetState(const plat::Dcb& dcb);
  plat::CommTimeouts GetTimeouts();
  bool SetTimeouts(const plat::CommTimeouts& timeouts);
  CSerialPort& operator=(const plat::Dcb& dcb) {
    (void)SetState(dcb);
    return *this;
  }
  CSerialPort& operator=(const plat::CommTimeouts& timeouts) {
    (void)SetTimeouts(timeouts);
    return *this;
  }
  explicit operator plat::Dcb() { return GetState(); }
  explicit operator plat::CommTimeouts() { return GetTimeouts(); }
  bool SetCommMask(std::uint32_t mask);
  std::uint32_t GetCommMask();

  // The present COM numbers, ascending; the count is the result. With
  // useCache the list of the last look is given again (the first call always
  // looks). Traced as 10021 or 10022 when a channel is given.
  static std::uint32_t EnumPorts(std::vector<std::uint16_t>* list, CLogClient* log, bool useCache);

  // Pure: the text of trace 10011 for error bits ("None", "FRAME RXPARITY ", "?").
  [[nodiscard]] static std::string ErrorNames(std::uint32_t errors);

 protected:
  void LogFailure(std::string_view method, std::string_view function, plat::ErrorCode error, char level = 'W') const;

 private:
  void Initialize();
  [[nodiscard]] plat::ErrorCode HandleError() const;
  void NoteFailure(plat::ErrorCode error);

  std::uint32_t flowControl_ = kFlowHard;
  CLogClient* const log_;
  const bool ownsHandle_;
  std::shared_ptr<plat::SerialPort> port_;
  plat::ErrorCode openError_ = plat::err::Success;
  const std::uint16_t comNumber_;
  bool gone_ = false;
  const plat::Event* stop_ = nullptr;
  const plat::Event* writeStop_ = nullptr;
};

}  // namespace nuvgprs
