/*
 * Forwards each operation to a shared platform port handle and turns failures into a trace plus a
 * plain result. The methods share one pattern: test port_, make the call, and on failure let
 * HandleError choose the code for LogFailure. WriteSync and Read add temporary time-outs, and they
 * alone feed NoteFailure, which marks the device as gone. The list of present ports is separate
 * from the objects: it is process-wide and guarded by its own mutex.
 */
#include "connect/device/SerialPort.h"

#include <mutex>
#include <optional>
#include <utility>

#include "connect/device/DeviceStrings.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/LineModes.h"
#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

namespace ids = device_strings;

std::mutex g_enumMutex;
// No value means nobody has looked yet; an empty vector means a look found no port, and that
// answer is kept too.
std::optional<std::vector<std::uint16_t>> g_enumCache;

}  // namespace

CSerialPort::CSerialPort(CLogClient* log, std::uint16_t comNumber, bool ownsHandle)
    : log_(log), ownsHandle_(ownsHandle), comNumber_(comNumber) {
  const std::string name = plat::Format("\\\\.\\COM%hu", comNumber);
  LogTraceRes(log_, 'T', 1, ids::kOpening, name);
  port_ = plat::OpenComPort(comNumber);
  if (!port_) {
    // Saved before the trace call, which could change the last error. port_ stays null, and that
    // is what makes every later call fail.
    openError_ = plat::LastError();
    LogFailure("CSerialPort::CSerialPort", "CreateFile", openError_, 'E');
  }
  Initialize();
}

// The number is unknown for a handle opened elsewhere, so comNumber() gives 0 here.
CSerialPort::CSerialPort(CLogClient* log, std::shared_ptr<plat::SerialPort> handle, bool ownsHandle)
    : log_(log), ownsHandle_(ownsHandle), port_(std::move(handle)), comNumber_(0) {
  Initialize();
}

CSerialPort::~CSerialPort() {
  // Without ownership just this object's reference is dropped, and the line that supplied the
  // handle can go on using it.
  if (ownsHandle_) Close();
}

void CSerialPort::Initialize() {
  // Records the mode only; the port's control block stays as it is until SetFlowControl writes it.
  flowControl_ = kFlowHard;
  // A caller on the user-interface thread keeps its windows alive while the
  // device takes its time.
  if (port_) port_->PumpWhileWaiting(true);
}

void CSerialPort::Close() {
  if (!port_) return;
  LogTraceRes(log_, 'T', 1, ids::kClosing, comNumber_);
  // Closed explicitly because dropping the reference would not close a port that another
  // shared_ptr still holds. The reset then makes a second Close do nothing.
  port_->Close();
  port_.reset();
}

// Reads the last error, so it must run directly after the failing call, before another system call
// can replace the code. With no port there was no such call, and a fixed code stands in.
plat::ErrorCode CSerialPort::HandleError() const { return port_ ? plat::LastError() : plat::err::InvalidHandle; }

void CSerialPort::NoteFailure(plat::ErrorCode error) {
  // Nothing in this class clears the flag again: after this error IsHandleValid() stays false
  // although port_ still exists, and a new object is needed.
  if (error == plat::err::DeviceNotConnected) gone_ = true;
}

void CSerialPort::LogFailure(std::string_view method, std::string_view function, plat::ErrorCode error,
                             char level) const {
  LogTraceResError(log_, level, 1, ids::kErrorMethod, error, method, function);
}

// --- settings ------------------------------------------------------------------

plat::Dcb CSerialPort::GetState() {
  plat::Dcb dcb;
  if (port_ && port_->GetCommState(&dcb)) return dcb;
  LogFailure("CSerialPort::operator DCB", "GetCommState", HandleError());
  return plat::ZeroDcb();
}

bool CSerialPort::SetState(const plat::Dcb& dcb) {
  if (port_ && port_->SetCommState(dcb)) return true;
  LogFailure("CSerialPort::operator =", "SetCommState", HandleError());
  return false;
}

plat::CommTimeouts CSerialPort::GetTimeouts() {
  LogTraceRes(log_, 'D', 2, ids::kTimeoutsRead);
  plat::CommTimeouts t;
  if (port_ && port_->GetCommTimeouts(&t)) return t;
  LogFailure("CSerialPort::operator COMMTIMEOUTS", "GetCommTimeouts", HandleError());
  return plat::CommTimeouts{};
}

bool CSerialPort::SetTimeouts(const plat::CommTimeouts& timeouts) {
  LogTraceRes(log_, 'D', 2, ids::kTimeoutsWritten);
  if (port_ && port_->SetCommTimeouts(timeouts)) return true;
  LogFailure("CSerialPort::operator =", "SetCommTimeouts", HandleError());
  return false;
}

bool CSerialPort::SetCommMask(std::uint32_t mask) {
  LogTraceRes(log_, 'D', 2, ids::kEventsSet, mask);
  if (port_ && port_->SetCommMask(mask)) return true;
  LogFailure("CSerialPort::SetCommMask", "SetCommMask", HandleError());
  return false;
}

std::uint32_t CSerialPort::GetCommMask() {
  LogTraceRes(log_, 'D', 2, ids::kEventsRead);
  std::uint32_t mask = 0;
  if (port_ && port_->GetCommMask(&mask)) return mask;
  LogFailure("CSerialPort::GetCommMask", "GetCommMask", HandleError());
  return 0;
}

bool CSerialPort::ClearError(std::uint32_t* errors) {
  std::uint32_t bits = 0;
  const bool ok = port_ && port_->ClearCommError(&bits, nullptr);
  // The caller's value is written in both cases, so it never keeps stale bits after a failure.
  if (errors != nullptr) *errors = ok ? bits : 0;
  if (!ok) LogFailure("CSerialPort::ClearError", "ClearCommError", HandleError());
  return ok;
}

int CSerialPort::SetDTESpeed(std::uint32_t speed) {
  plat::Dcb dcb;
  if (!port_ || !port_->GetCommState(&dcb)) {
    LogFailure("CSerialPort::SetDTESpeed", "GetCommState", HandleError());
    return 0;
  }
  LogTraceRes(log_, 'T', 2, ids::kSpeedChange, dcb.baudRate, speed);
  // Already at this speed: success without writing the block. Otherwise the block just read goes
  // back with baudRate alone changed, which keeps parity, flow control and the rest.
  if (dcb.baudRate == speed) return 1;
  dcb.baudRate = speed;
  if (!port_->SetCommState(dcb)) {
    LogFailure("CSerialPort::SetDTESpeed", "SetCommState", plat::LastError());
    return 0;
  }
  return 1;
}

std::uint32_t CSerialPort::GetDTESpeed() { return GetState().baudRate; }

void CSerialPort::SetDTR(bool on) {
  LogTraceRes(log_, 'D', 2, ids::kDtrSignal, on ? 1u : 0u);
  if (port_ && port_->EscapeCommFunction(on ? plat::escape::SetDtr : plat::escape::ClrDtr)) return;
  LogFailure("CSerialPort::SetDTR", "EscapeCommFunction", HandleError());
}

void CSerialPort::PurgeComm(std::uint32_t flags) {
  LogTraceRes(log_, 'D', 2, ids::kPurge, flags);
  if (port_ && port_->PurgeComm(flags)) return;
  LogFailure("CSerialPort::PurgeComm", "PurgeComm", HandleError());
}

void CSerialPort::SetFlowControl(std::uint32_t mode, bool input, bool output) {
  LogTraceRes(log_, 'D', 2, ids::kFlowControl, plat::FlowControlName(mode), input ? 1u : 0u, output ? 1u : 0u);
  // Remembered even if the port refuses the block below, so flowControl() tells the mode last
  // asked for.
  flowControl_ = mode;
  plat::Dcb dcb = GetState();
  plat::ApplyFlowControl(dcb, mode, input, output);
  (void)SetState(dcb);
}

// --- reads and writes ---------------------------------------------------------

int CSerialPort::WriteSync(const void* bytes, std::uint32_t length, std::uint32_t timeoutMs, int slot) {
  (void)slot;
  // A stop is not an error: it gives 0 with no trace and leaves the gone mark alone.
  if (stop_ != nullptr && stop_->IsSet()) return 0;
  if (writeStop_ != nullptr && writeStop_->IsSet()) return 0;
  std::optional<plat::CommTimeouts> saved;
  if (timeoutMs != kKeepTimeouts && port_) {
    saved = GetTimeouts();
    plat::CommTimeouts once = *saved;
    // The multiplier must be zero for timeoutMs to be the whole budget. With 500 ms and 40 bytes,
    // a multiplier left at 2 would allow 580 ms. The read time-outs stay as copied.
    once.writeTotalTimeoutMultiplier = 0;
    once.writeTotalTimeoutConstant = timeoutMs;
    (void)SetTimeouts(once);
  }
  std::uint32_t written = 0;
  const bool ok = port_ && port_->Write(bytes, length, &written);
  // Taken before the time-outs are put back, since those calls could overwrite the last error.
  const plat::ErrorCode error = HandleError();
  if (saved) (void)SetTimeouts(*saved);
  if (ok && written == length) return 1;
  NoteFailure(error);
  // A write that ran out of time with bytes left is a failure as well.
  LogFailure("CSerialPort::WriteSync", "WriteFile", ok ? plat::err::Timeout : error);
  ReportIOErrors();
  return 0;
}

int CSerialPort::Read(void* buffer, std::uint32_t size, std::uint32_t* count, std::uint32_t timeoutMs) {
  if (stop_ != nullptr && stop_->IsSet()) {
    if (count != nullptr) *count = 0;
    return 0;
  }
  std::optional<plat::CommTimeouts> saved;
  if (timeoutMs != kKeepTimeouts && port_) {
    // SetTimeouts replaces all five values, so the write pair is carried over from the saved set.
    // An interval of 0 means that a gap between bytes does not end this read; it lasts until size
    // bytes have come or timeoutMs has passed.
    saved = GetTimeouts();
    (void)SetTimeouts(plat::CommTimeouts{0, 0, timeoutMs, saved->writeTotalTimeoutMultiplier,
                                         saved->writeTotalTimeoutConstant});
  }
  std::uint32_t got = 0;
  const bool ok = port_ && port_->Read(buffer, size, &got);
  const plat::ErrorCode error = HandleError();
  if (saved) (void)SetTimeouts(*saved);
  if (count != nullptr) *count = ok ? got : 0;
  if (!ok) {
    NoteFailure(error);
    LogFailure("CSerialPort::Read", "ReadFile", error);
    ReportIOErrors();
    return 0;
  }
  // A read that times out with nothing received also gives 0, but untraced and with *count at 0.
  // Callers that must tell silence from failure cannot do so by the result alone.
  return got > 0 ? 1 : 0;
}

std::string CSerialPort::ErrorNames(std::uint32_t errors) { return plat::CommErrorNames(errors); }

void CSerialPort::ReportIOErrors() {
  std::uint32_t errors = 0;
  // ClearError has already traced its own failure, and there are no bits to name then.
  if (!ClearError(&errors)) return;
  LogTraceRes(log_, 'W', 2, ids::kSerialErrors, ErrorNames(errors));
}

// --- the ports present ------------------------------------------------------------

std::uint32_t CSerialPort::EnumPorts(std::vector<std::uint16_t>* list, CLogClient* log, bool useCache) {
  std::vector<std::uint16_t> numbers;
  {
    std::lock_guard lock(g_enumMutex);
    // A call without useCache also renews the list for later callers. The copy is made under the
    // lock, so tracing and handing over the result need no lock.
    if (!useCache || !g_enumCache) g_enumCache = plat::PresentComPorts();
    numbers = *g_enumCache;
  }
  const auto count = static_cast<std::uint32_t>(numbers.size());
  if (count > 0) {
    // front() and back() need a non-empty list. Ports 1, 3 and 7 are traced as count 3, range 1 to
    // 7.
    LogTraceRes(log, 'D', 1, ids::kSerialPortRange, count, numbers.front(), numbers.back());
  } else {
    LogTraceRes(log, 'W', 1, ids::kNoSerialPort);
  }
  // Moving empties numbers, which is why count was taken earlier.
  if (list != nullptr) *list = std::move(numbers);
  return count;
}

}  // namespace nuvgprs
