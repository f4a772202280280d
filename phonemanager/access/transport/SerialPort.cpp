/*
 * Drives one COM port through the handle in port_; the wrapped calls trace a failure and answer 0,
 * false or a zeroed record. WriteSync and Read hold ioMutex_ for their whole duration, and the
 * idle watcher takes the same mutex only when it is free, leaving its bytes in pending_ for the
 * next Read. Both byte paths feed ScanForRingLine, which sets the event that StartRITrack made.
 * ringMutex_ guards the ring members and may be taken inside ioMutex_; nothing here takes them in
 * the opposite order. Tracking stops before the port is let go, because its threads use port_.
 */
#include "phonemanager/access/transport/SerialPort.h"

#include "phonemanager/access/transport/PhoneWaitPump.h"

#include <algorithm>
#include <cstring>

#include <array>
#include <optional>
#include <utility>

#include "phonemanager/access/transport/SystemVersion.h"
#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/LineModes.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/Wait.h"

namespace dravinsel {
namespace {

namespace ids = transport_strings;
using nuvgprs::LogTraceRes;

std::mutex g_enumMutex;
// No value means nobody has looked yet; an empty vector is a finished look that found no port, and
// counts as a cached answer.
std::optional<std::vector<std::uint16_t>> g_enumCache;

}  // namespace

CSerialPort::CSerialPort(nuvgprs::CLogClient* log, std::uint16_t comNumber, bool ownsHandle)
    : log_(log), ownsHandle_(ownsHandle), comNumber_(comNumber) {
  const std::string name = plat::Format("\\\\.\\COM%hu", comNumber);
  LogTraceRes(log_, 'T', 1, ids::kOpening, name);
  port_ = plat::OpenComPort(comNumber);
  if (!port_) {
    // The code is kept before the trace call, which could change the last error; CheckOpen hands
    // it out later.
    openError_ = plat::LastError();
    LogFailure("CSerialPort::CSerialPort", "CreateFile", openError_);
  }
  Initialize();
}

// openError_ stays at Success here even for a null handle, so CheckOpen's result, not the error
// code, tells whether the port can be used.
CSerialPort::CSerialPort(nuvgprs::CLogClient* log, std::shared_ptr<plat::SerialPort> handle, bool ownsHandle)
    : log_(log), ownsHandle_(ownsHandle), port_(std::move(handle)), comNumber_(0) {
  Initialize();
}

// Tracking is stopped here as well as in Close, since Close is skipped for a handle that is not
// owned and the ring threads run on this object. Such a handle merely loses one reference.
CSerialPort::~CSerialPort() {
  (void)StopRITrack();
  if (ownsHandle_) Close();
}

void CSerialPort::Initialize() { flowControl_ = kFlowHard; }

bool CSerialPort::CheckOpen(plat::ErrorCode* error) const {
  if (error != nullptr) *error = openError_;
  return IsHandleValid();
}

// A second call finds port_ empty and does nothing. StopRITrack comes first because it still needs
// the open port to take the ring bit out of the event mask, and because the threads read port_.
void CSerialPort::Close() {
  if (!port_) return;
  (void)StopRITrack();
  LogTraceRes(log_, 'T', 1, ids::kClosure, comNumber_);
  port_->Close();
  port_.reset();
}

void CSerialPort::LogFailure(std::string_view method, std::string_view function, plat::ErrorCode error,
                             char level) const {
  nuvgprs::LogTraceResError(log_, level, 1, ids::kErrorMethod, error, method, function);
}

// --- the wrapped calls ------------------------------------------------------

plat::Dcb CSerialPort::GetState() {
  plat::Dcb dcb;
  if (port_ && port_->GetCommState(&dcb)) return dcb;
  // Without a port no system call was made, so the last error would belong to something else;
  // InvalidHandle is given in its place. The other wrappers do the same.
  LogFailure("CSerialPort::operator DCB", "GetCommState", port_ ? plat::LastError() : plat::err::InvalidHandle);
  return plat::ZeroDcb();
}

bool CSerialPort::SetState(const plat::Dcb& dcb) {
  if (port_ && port_->SetCommState(dcb)) return true;
  LogFailure("CSerialPort::operator =", "SetCommState", port_ ? plat::LastError() : plat::err::InvalidHandle);
  return false;
}

plat::CommTimeouts CSerialPort::GetTimeouts() {
  plat::CommTimeouts t;
  if (port_ && port_->GetCommTimeouts(&t)) {
    LogTraceRes(log_, 'D', 2, ids::kTimeoutsRead);
    return t;
  }
  LogFailure("CSerialPort::operator COMMTIMEOUTS", "GetCommTimeouts",
             port_ ? plat::LastError() : plat::err::InvalidHandle);
  return plat::CommTimeouts{};
}

bool CSerialPort::SetTimeouts(const plat::CommTimeouts& timeouts) {
  if (port_ && port_->SetCommTimeouts(timeouts)) {
    LogTraceRes(log_, 'D', 2, ids::kTimeoutsWritten);
    return true;
  }
  LogFailure("CSerialPort::operator =", "SetCommTimeouts", port_ ? plat::LastError() : plat::err::InvalidHandle);
  return false;
}

std::uint32_t CSerialPort::GetCommMask() {
  std::uint32_t mask = 0;
  if (port_ && port_->GetCommMask(&mask)) {
    LogTraceRes(log_, 'D', 2, ids::kEventsRead);
    return mask;
  }
  LogFailure("CSerialPort::GetCommMask", "GetCommMask", port_ ? plat::LastError() : plat::err::InvalidHandle);
  return 0;
}

bool CSerialPort::SetCommMask(std::uint32_t mask) {
  if (port_ && port_->SetCommMask(mask)) {
    LogTraceRes(log_, 'D', 2, ids::kEventsSet, mask);
    return true;
  }
  LogFailure("CSerialPort::SetCommMask", "SetCommMask", port_ ? plat::LastError() : plat::err::InvalidHandle);
  return false;
}

bool CSerialPort::ClearError(std::uint32_t* errors, plat::ComStat* stat) {
  if (port_ && port_->ClearCommError(errors, stat)) return true;
  LogFailure("CSerialPort::ClearError", "ClearCommError", port_ ? plat::LastError() : plat::err::InvalidHandle);
  return false;
}

// --- speed, lines, purge, flow control ----------------------------------------

int CSerialPort::SetDTESpeed(std::uint32_t speed) {
  plat::Dcb dcb;
  if (!port_ || !port_->GetCommState(&dcb)) {
    LogFailure("CSerialPort::SetDTESpeed", "GetCommState", port_ ? plat::LastError() : plat::err::InvalidHandle);
    return 0;
  }
  LogTraceRes(log_, 'D', 1, ids::kSpeedChange, dcb.baudRate, speed);
  if (dcb.baudRate == speed) return 1;
  dcb.baudRate = speed;
  if (!port_->SetCommState(dcb)) {
    LogFailure("CSerialPort::SetDTESpeed", "SetCommState", plat::LastError());
    return 0;
  }
  return 1;
}

std::uint32_t CSerialPort::GetSpeed() { return GetState().baudRate; }

void CSerialPort::SetDTR(bool on) {
  LogTraceRes(log_, 'D', 1, ids::kDtrSignal, on ? 1u : 0u);
  if (port_ && port_->EscapeCommFunction(on ? plat::escape::SetDtr : plat::escape::ClrDtr)) return;
  LogFailure("CSerialPort::SetDTR", "EscapeCommFunction", port_ ? plat::LastError() : plat::err::InvalidHandle);
}

void CSerialPort::PurgeComm(std::uint32_t flags) {
  LogTraceRes(log_, 'D', 1, ids::kPurge, flags);
  // Bytes the watcher took up have left the driver's queue, so a receive purge must drop them here
  // too, or the next Read would return stale data. Taking ioMutex_ makes this wait for a read or
  // write in progress.
  if (flags & plat::purge::RxClear) {
    std::lock_guard io(ioMutex_);
    pending_.clear();
  }
  if (port_ && port_->PurgeComm(flags)) return;
  LogFailure("CSerialPort::PurgeComm", "PurgeComm", port_ ? plat::LastError() : plat::err::InvalidHandle);
}

void CSerialPort::SetFlowControl(std::uint32_t mode, bool input, bool output) {
  // The remainder only keeps the name lookup within the four modes, so 5 is traced as mode 1;
  // flowControl_ and the control block get the mode unreduced.
  LogTraceRes(log_, 'D', 1, ids::kFlowControl, plat::FlowControlName(mode % 4), input ? 1u : 0u, output ? 1u : 0u);
  flowControl_ = mode;
  plat::Dcb dcb = GetState();
  plat::ApplyFlowControl(dcb, mode, input, output);
  (void)SetState(dcb);
}

// --- reads and writes ---------------------------------------------------------

int CSerialPort::WriteSync(const void* bytes, std::uint32_t length) {
  std::lock_guard io(ioMutex_);
  std::uint32_t written = 0;
  if (!port_ || !port_->Write(bytes, length, &written)) {
    LogFailure("CSerialPort::WriteSync", "WriteFile", port_ ? plat::LastError() : plat::err::InvalidHandle);
    // Runs with ioMutex_ held, as in Read. The mutex is not recursive, so an override of
    // ReportErrors must not call Read or WriteSync.
    ReportErrors();
    return 0;
  }
  if (written != length) {  // the write time-out passed with bytes not sent
    LogFailure("CSerialPort::WaitAsyncWriteCompletion", "GetOverlappedResult", plat::err::Timeout);
    ReportErrors();
    return 0;
  }
  return 1;
}

int CSerialPort::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  std::lock_guard io(ioMutex_);
  // Held-back bytes go out alone, without waiting for more from the port: with 5 pending and room
  // for 259, the caller gets 5 at once. They are not scanned for a ring again, since the watcher
  // did that when it took them; a second scan would report the same call twice.
  if (!pending_.empty() && count > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, pending_.size()));
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    if (read != nullptr) *read = n;
    return 1;
  }
  std::uint32_t got = 0;
  // The pump belongs to the calling thread's wait; without one the read simply blocks up to the
  // port's time-outs.
  const PhoneWaitPump* pump = CurrentPhoneWaitPump();
  const bool ok = port_ && (pump != nullptr ? ReadPumping(*pump, buffer, count, &got) : port_->Read(buffer, count, &got));
  if (read != nullptr) *read = got;
  if (ok && got > 0) ScanForRingLine(std::string_view(static_cast<const char*>(buffer), got));
  if (!ok) {
    LogFailure("CSerialPort::Read", "ReadFile", port_ ? plat::LastError() : plat::err::InvalidHandle);
    ReportErrors();
    return 0;
  }
  // A read that timed out with no data also answers 0, but without a trace: silence from the phone
  // is not a failure of the port.
  return got > 0 ? 1 : 0;
}

// Called with ioMutex_ held and port_ not null. The lock stays with the calling thread while the
// reader works, so anything the pump runs must not read from or write to this port.
bool CSerialPort::ReadPumping(const PhoneWaitPump& pump, void* buffer, std::uint32_t count, std::uint32_t* got) {
  // Bytes already here are read at once, without a thread.
  std::uint32_t errors = 0;
  plat::ComStat stat;
  if (port_->ClearCommError(&errors, &stat)) {
    if (errors != 0) LogTraceRes(log_, 'W', 1, ids::kSerialErrors, ErrorNames(errors));
    if (stat.inQueue > 0) return port_->Read(buffer, count, got);
  }
  // Else the read waits on a thread of its own, up to the port's time-outs,
  // while this thread pumps; a pump that says stop cancels the read.
  const std::shared_ptr<plat::SerialPort> port = port_;
  bool ok = false;
  plat::ErrorCode error = plat::err::Success;
  // The lambda holds references to this function's locals and the caller's buffer, so the function
  // may not return before the join below. The error is fetched inside because the last error is
  // kept per thread.
  plat::Thread reader(plat::Thread::Body([&, port](const plat::StopToken&) -> std::uint32_t {
                        ok = port->Read(buffer, count, got);
                        error = ok ? plat::err::Success : plat::LastError();
                        return 0;
                      }),
                      "phone read");
  bool cancelled = false;
  plat::Waitable* const waits[] = {&reader};
  // Wakes every 30 ms to pump. Once the pump has refused, it is not asked again and the cancel is
  // sent once, but the loop goes on until the reader has really ended.
  while (plat::WaitAny(waits, kPumpSliceMs) != plat::kWaitObject0) {
    if (!cancelled && !pump()) {
      cancelled = true;
      port->CancelIo();
    }
  }
  (void)reader.Join();
  // Puts the reader's error into the calling thread, where Read fetches it for its trace.
  if (!ok) plat::SetLastError(error);
  return ok;
}

// Takes no lock on purpose: the read to be ended holds ioMutex_, so waiting for it here would
// defeat the cancel.
void CSerialPort::CancelIo() {
  if (port_) port_->CancelIo();
}

std::string CSerialPort::ErrorNames(std::uint32_t errors) { return plat::CommErrorNames(errors); }

void CSerialPort::ReportErrors() {
  std::uint32_t errors = 0;
  if (!ClearError(&errors, nullptr)) return;
  LogTraceRes(log_, 'W', 1, ids::kSerialErrors, ErrorNames(errors));
}

// --- ring tracking --------------------------------------------------------------

std::shared_ptr<plat::Event> CSerialPort::GetRIEvent() const {
  std::lock_guard lock(ringMutex_);
  return ringEvent_;
}

bool CSerialPort::RingWaitArmed() const {
  std::lock_guard lock(ringMutex_);
  return ringWait_;
}

// Only a ring sets the ring event: a wait that ended because the mask
// changed or the device went away is no incoming call.
bool CSerialPort::ArmRingWait() {
  std::shared_ptr<plat::Event> ring = GetRIEvent();
  if (!port_ || !ring) return false;
  // The callback holds its own reference to the event and nothing of this object, so a late
  // completion after StopRITrack sets an event that still exists.
  return port_->StartCommEventWait([ring](std::uint32_t events, plat::ErrorCode) {
    if (events & plat::commev::Ring) ring->Set();
  });
}

// Starting again first ends the earlier tracking, so two sets of threads never run together. The
// event must be stored before ArmRingWait, which fetches it through GetRIEvent.
int CSerialPort::StartRITrack() {
  (void)StopRITrack();
  auto ring = std::make_shared<plat::Event>(plat::EventReset::Auto);
  {
    std::lock_guard lock(ringMutex_);
    ringEvent_ = ring;
  }
  if (SystemVersion::Current().ntPlatform) {
    // The ring bit is added to the mask in force, so other events being watched stay enabled.
    const std::uint32_t mask = GetCommMask() | plat::commev::Ring;
    if (!SetCommMask(mask) || !ArmRingWait()) {
      LogFailure("CSerialPort::StartRITrack", "WaitCommEvent", port_ ? plat::LastError() : plat::err::InvalidHandle);
      (void)StopRITrack();
      return 0;
    }
    auto watch = std::make_unique<plat::Thread>();
    // The watcher is an addition to the port event: if its thread cannot start, tracking still
    // counts as started.
    if (watch->Start([this](plat::StopToken stop) { RingLineWatch(stop); }, "RingLine")) {
      std::lock_guard lock(ringMutex_);
      ringLineThread_ = std::move(watch);
    }
    std::lock_guard lock(ringMutex_);
    ringWait_ = true;
    return 1;
  }
  auto thread = std::make_unique<plat::Thread>();
  if (!thread->Start([this, ring](plat::StopToken stop) { RITrack(stop, ring); }, "RITrack")) {
    LogFailure("CSerialPort::StartRITrack", "CreateThread", plat::LastError());
    std::lock_guard lock(ringMutex_);
    ringEvent_.reset();
    return 0;
  }
  std::lock_guard lock(ringMutex_);
  ringThread_ = std::move(thread);
  return 1;
}

int CSerialPort::StopRITrack() {
  std::unique_ptr<plat::Thread> thread;
  std::unique_ptr<plat::Thread> watch;
  bool wait = false;
  {
    std::lock_guard lock(ringMutex_);
    // The event's presence marks tracking as running, so a stop without a start answers 0 and is
    // harmless. The threads are moved out under the lock but joined outside it: the watcher locks
    // ringMutex_ through GetRIEvent, and joining with it held could deadlock.
    if (!ringEvent_) return 0;
    thread = std::move(ringThread_);
    watch = std::move(ringLineThread_);
    wait = std::exchange(ringWait_, false);
  }
  if (watch) {
    watch->RequestStop();
    (void)watch->Join();
  }
  // The two kinds end differently: the poll has a thread to join, while the event wait has its
  // ring bit removed from the mask, which is possible only on an open port.
  if (thread) {
    thread->RequestStop();
    (void)thread->Join();
  } else if (wait && port_ && port_->IsOpen()) {
    (void)SetCommMask(GetCommMask() & ~plat::commev::Ring);
  }
  std::lock_guard lock(ringMutex_);
  ringEvent_.reset();
  return 1;
}

void CSerialPort::RITrack(const plat::StopToken& stop, std::shared_ptr<plat::Event> ring) {
  LogTraceRes(log_, 'T', 1, ids::kThreadStart, "CSerialPort::RITrack", plat::CurrentThreadId());
  // Polls once before the first wait, so an indicator already on is noticed at once. A failed
  // status read is traced and tried again at the next period.
  do {
    std::uint32_t status = 0;
    if (!port_ || !port_->GetCommModemStatus(&status)) {
      LogFailure("CSerialPort::RITrack", "GetCommModemStatus", port_ ? plat::LastError() : plat::err::InvalidHandle);
    } else if (status & plat::modem::RingOn) {
      ring->Set();
    }
  } while (!stop.WaitForStop(kRingPollMs));
  LogTraceRes(log_, 'T', 1, ids::kThreadEnd, "CSerialPort::RITrack", plat::CurrentThreadId());
}

// For "\r\nRING\r\n" the first two lines are empty and the third, characters 2 to 5, matches.
// "RING" without its line end does not count yet, as more text may follow.
bool CSerialPort::HasRingLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) break;  // not ended yet
    const std::string_view line = text.substr(start, end - start);
    if (line == "RING" || line.starts_with("+CRING:")) return true;
    start = end + 1;
  }
  return false;
}

// Called with ioMutex_ held, which guards ringCarry_. A read ending in "\r\nRI" leaves "RI"; the
// next one, "NG\r\n", completes "RING\r\n" and sets the event. Only the unended tail is carried,
// so a ring line already reported is not found again.
void CSerialPort::ScanForRingLine(std::string_view bytes) {
  const std::shared_ptr<plat::Event> ring = GetRIEvent();
  if (!ring) return;
  std::string text = ringCarry_;
  text.append(bytes);
  if (HasRingLine(text)) ring->Set();
  // Keep the unended last line (bounded: a ring line is short).
  const std::size_t lastEnd = text.find_last_of("\r\n");
  ringCarry_ = lastEnd == std::string::npos ? text : text.substr(lastEnd + 1);
  if (ringCarry_.size() > 64) ringCarry_.erase(0, ringCarry_.size() - 64);
}

void CSerialPort::RingLineWatch(const plat::StopToken& stop) {
  while (!stop.WaitForStop(kRingPollMs)) {
    // Tries the lock instead of waiting for it, so the watcher never queues up behind a long
    // command; it looks again in the next period.
    std::unique_lock io(ioMutex_, std::try_to_lock);
    if (!io.owns_lock() || !port_) continue;  // a command is being exchanged
    std::uint32_t errors = 0;
    plat::ComStat stat;
    if (!port_->ClearCommError(&errors, &stat) || stat.inQueue == 0) continue;
    // Asks for no more than is already queued, at most 512 bytes a round, so the read need not
    // wait for data while it holds ioMutex_. A longer queue is taken over several rounds.
    std::string bytes(std::min<std::uint32_t>(stat.inQueue, 512), '\0');
    std::uint32_t got = 0;
    if (!port_->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got) || got == 0) continue;
    bytes.resize(got);
    pending_.append(bytes);
    ScanForRingLine(bytes);
  }
}

// --- the ports present ------------------------------------------------------------

std::uint32_t CSerialPort::EnumPorts(std::vector<std::uint16_t>* list, nuvgprs::CLogClient* log, bool useCache) {
  std::vector<std::uint16_t> numbers;
  {
    std::lock_guard lock(g_enumMutex);
    // The look at the ports happens under the lock, so callers arriving together do not replace
    // the cache at the same time; each then works on its own copy.
    if (!useCache || !g_enumCache) g_enumCache = plat::PresentComPorts();
    numbers = *g_enumCache;
  }
  const auto count = static_cast<std::uint32_t>(numbers.size());
  if (count > 0) {
    LogTraceRes(log, 'D', 1, ids::kSerialPortRange, count, numbers.front(), numbers.back());
  } else {
    LogTraceRes(log, 'W', 1, ids::kNoSerialPort);
  }
  if (list != nullptr) *list = std::move(numbers);
  return count;
}

}  // namespace dravinsel
