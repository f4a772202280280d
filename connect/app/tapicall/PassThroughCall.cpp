/*
 * Turns a modem line's messages into a serial port's comm handle for a waiting thread. Messages
 * enter through OnLineMessage; a connected call leads to OnConnected, which gives the handle to
 * the line, and the line may pass it back to AcceptCommHandle, the one place that sets the ready
 * event both waits look at. The threads share atomics and that event, while the line's lock covers
 * the switch to pass-through. Begin belongs before the call is placed; TakeCall and TakeCommHandle
 * give up the handles afterwards.
 */
#include "connect/app/tapicall/PassThroughCall.h"

#include <cstring>
#include <optional>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/CommHandles.h"
#include "platform/text/Format.h"

namespace nuvtapi {

namespace tapi = plat::tapi;

namespace {

// A function-local static is built at its first use, so a source can be set even during another
// file's static initialisation.
std::mutex& ActiveWindowMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<IWaitWindow*()>& ActiveWindowSourceSlot() {
  static std::function<IWaitWindow*()> source;
  return source;
}

}  // namespace

void IWaitWindow::SetActiveWindowSource(std::function<IWaitWindow*()> source) {
  std::lock_guard lock(ActiveWindowMutex());
  ActiveWindowSourceSlot() = std::move(source);
}

// Copies the source under the mutex and calls it after the release, so a source that itself calls
// SetActiveWindowSource does not deadlock.
IWaitWindow* IWaitWindow::ActiveWindow() {
  std::function<IWaitWindow*()> source;
  {
    std::lock_guard lock(ActiveWindowMutex());
    source = ActiveWindowSourceSlot();
  }
  return source ? source() : nullptr;
}

CPassThroughCall::CPassThroughCall(IPassThroughLine& line, nuvgprs::CLogClient* log, std::mutex& lineLock,
                                   PassThroughTexts texts)
    : line_(line), log_(log), lineLock_(lineLock), texts_(texts), commHandle_(tapi::kInvalidCommHandle) {}

// The record is zero-filled to 176 bytes and the structure copied over its start; totalSize counts
// the zero bytes behind the structure too.
tapi::TapiRecord CPassThroughCall::DataCallParams() {
  tapi::TapiRecord record(kCallParamsSize, 0);
  tapi::LineCallParams params{};
  params.totalSize = kCallParamsSize;
  params.bearerMode = tapi::kBearerPassThrough;
  params.mediaMode = tapi::kMediaDataModem;
  static_assert(sizeof params <= kCallParamsSize);
  std::memcpy(record.data(), &params, sizeof params);
  return record;
}

// Must come before the call is placed: a reset after that could wipe out the signal of a call that
// connected at once. The handles, the rings and lineClosed_ stay as they are.
void CPassThroughCall::Begin() { ready_.Reset(); }

// The exchange succeeds only while call_ is 0, so a handle that a message stored before the
// placing thread got here is kept.
void CPassThroughCall::Placed(tapi::HCall call) {
  if (call == 0) return;
  tapi::HCall none = 0;
  (void)call_.compare_exchange_strong(none, call);
}

// Reads and clears the handle in one step, so of two threads dropping the call at once only one
// gets it.
tapi::HCall CPassThroughCall::TakeCall() {
  rings_ = 0;
  return call_.exchange(0);
}

std::uint32_t CPassThroughCall::TakeCommHandle() { return commHandle_.exchange(tapi::kInvalidCommHandle); }

// Handle and speed are stored before ready_ is set, so a woken waiter reads both. With neither a
// driver rate nor the port's settings, dteSpeed_ keeps its last value, 57600 at first.
void CPassThroughCall::AcceptCommHandle(std::uint32_t handle) {
  commHandle_ = handle;
  plat::RegBytes dcb;
  const auto driverRate = line_.GetDriverDcb(&dcb) ? tapi::DriverDcbBaudRate(dcb) : std::nullopt;
  if (driverRate) {
    dteSpeed_ = *driverRate;
    nuvgprs::LogTrace(log_, 'D', 2, "TAPI::Serial::DC.BaudRate = %ld", *driverRate);
  } else if (const auto port = tapi::CommHandlePort(handle)) {
    plat::Dcb current;
    if (port->GetCommState(&current)) dteSpeed_ = current.baudRate;
    nuvgprs::LogTrace(log_, 'D', 2, "Serial::DC.BaudRate = %ld", dteSpeed_.load());
  }
  ready_.Set();
}

// ready_ is manual-reset: a signal given before the wait starts still counts, and repeated waits
// return 1 until Begin.
int CPassThroughCall::WaitConnected(std::uint32_t ms) {
  return plat::WaitOne(ready_, ms) == plat::kWaitObject0 ? 1 : 0;
}

int CPassThroughCall::WaitConnectedPumping(std::uint32_t ms, IWaitWindow* window) {
  IWaitWindow* shown = window != nullptr ? window : IWaitWindow::ActiveWindow();
  const bool wasEnabled = shown != nullptr && shown->IsWindowEnabled();
  if (shown != nullptr) shown->EnableWindow(false);
  // A quit request is the thread's own loop's: kept aside, so that the
  // queue empties and the wait sleeps, and posted again at the end.
  std::optional<int> quit;
  // The end is fixed once, so incoming messages do not lengthen the wait.
  const std::uint64_t end = plat::TickCount64() + ms;
  bool connected = false;
  for (;;) {
    plat::Message msg;
    while (plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) {
      if (msg.message == plat::WM_QUIT) {
        quit = static_cast<int>(msg.wParam);
        continue;
      }
      (void)plat::DispatchMessage(msg);
    }
    // Looked at after the queue is emptied, because a dispatched message may itself have brought
    // the handle. With ms 0 the queue is still emptied once before the answer.
    connected = ready_.IsSet();
    const std::uint64_t now = plat::TickCount64();
    if (connected || now >= end) break;
    // Here end - now is above 0 and at most ms, so the narrowing loses nothing. The wait's result
    // is not needed: the loop looks at queue, event and clock again.
    plat::Waitable* objects[] = {&ready_};
    (void)plat::MsgWaitForMultipleObjects(objects, static_cast<std::uint32_t>(end - now));
  }
  if (shown != nullptr && wasEnabled) shown->EnableWindow(true);
  if (quit) plat::PostQuitMessage(*quit);
  return connected ? 1 : 0;
}

void CPassThroughCall::OnLineMessage(const tapi::LineMessage& message) {
  switch (message.messageId) {
    case tapi::kLineCallInfo:
      if (message.param1 == tapi::kCallInfoStateBearerMode) {
        line_.TraceLineMessage("LINECALLINFOSTATE_BEARERMODE");
      } else {
        line_.TraceLineMessage(
            plat::Format("LINE_CALLINFO$%lx not handled", static_cast<std::uint32_t>(message.param1)));
      }
      return;
    case tapi::kLineCallState:
      OnCallState(message);
      return;
    case tapi::kLineClose:
      line_.TraceLineMessage("LINE_CLOSE");
      line_.ForgetLine();
      lineClosed_ = true;
      return;
    case tapi::kLineLineDevState:
      OnDeviceState(message);
      return;
    case tapi::kLineReply:
      line_.TraceLineMessage("LINE_REPLY");
      return;
    case tapi::kLineAppNewCall:
      line_.TraceLineMessage("LINE_APPNEWCALL");
      return;
    default:
      line_.TraceLineMessage(plat::Format("$%lx not handled", message.messageId));
  }
}

void CPassThroughCall::OnCallState(const tapi::LineMessage& message) {
  const auto state = static_cast<std::uint32_t>(message.param1);
  // In a call-state message the device field carries the call's handle, not the line's.
  const tapi::HCall callOfMessage = message.device;
  switch (state) {
    case tapi::kCallStateIdle:
      line_.TraceLineMessage("LINECALLSTATE_IDLE");
      call_ = 0;
      return;
    case tapi::kCallStateOffering:
      line_.TraceLineMessage("LINECALLSTATE_OFFERING\\LINEOFFERINGMODE_ACTIVE");
      call_ = callOfMessage;
      return;
    case tapi::kCallStateAccepted: line_.TraceLineMessage("LINECALLSTATE_ACCEPTED"); return;
    case tapi::kCallStateDialTone: line_.TraceLineMessage("LINECALLSTATE_DIALTONE"); return;
    case tapi::kCallStateDialing: line_.TraceLineMessage("LINECALLSTATE_DIALING"); return;
    case tapi::kCallStateProceeding: line_.TraceLineMessage("LINECALLSTATE_PROCEEDING"); return;
    case tapi::kCallStateUnknown: line_.TraceLineMessage("LINECALLSTATE_UNKNOWN"); return;
    case tapi::kCallStateConnected:
      line_.TraceLineMessage("LINECALLSTATE_CONNECTED");
      OnConnected(callOfMessage);
      return;
    case tapi::kCallStateDisconnected:
      line_.TraceLineMessage(plat::Format("LINECALLSTATE_DISCONNECTED : Reason = $%lx",
                                          static_cast<std::uint32_t>(message.param2)));
      return;
    default:
      line_.TraceLineMessage(plat::Format(texts_.unknownCallState, state));
  }
}

void CPassThroughCall::OnConnected(tapi::HCall call) {
  Placed(call);
  tapi::TapiRecord id;
  if (!line_.GetCallCommId(call, &id) || id.size() < sizeof(tapi::VarString)) return;
  tapi::VarString head{};
  std::memcpy(&head, id.data(), sizeof head);
  // The handle's four bytes must lie inside the record.
  if (head.stringSize < 4 || head.stringOffset > id.size() || id.size() - head.stringOffset < 4) return;
  std::uint32_t handle = tapi::kInvalidCommHandle;
  // The offset was compared with the size before the subtraction, which is unsigned and would
  // wrap. In a 28-byte record offset 24 leaves exactly four bytes and passes; offset 25 leaves
  // three and does not.
  std::memcpy(&handle, id.data() + head.stringOffset, 4);
  if (handle != tapi::kInvalidCommHandle) line_.OnCommHandle(handle);
}

void CPassThroughCall::OnDeviceState(const tapi::LineMessage& message) {
  const auto state = static_cast<std::uint32_t>(message.param1);
  if (state == tapi::kDevStateRinging) {
    // Rings count even while no call is offered. Two rings before the offer switch nothing; the
    // next one after it is traced as (3/2) and switches, since the test is "at least 2".
    const std::uint32_t counted = ++rings_;
    line_.TraceLineMessage(plat::Format("LINEDEVSTATE_RINGING (%lu/%lu)", counted, kRingsBeforeAccepting));
    // Held through SwitchToPassThrough, which must therefore not lock this non-recursive mutex
    // again.
    std::lock_guard lock(lineLock_);
    const tapi::HCall offered = call_.load();
    if (offered != 0 && rings_ >= kRingsBeforeAccepting) {
      rings_ = 0;
      line_.SwitchToPassThrough(offered);
    }
    return;
  }
  if (state == tapi::kDevStateOpen) {
    line_.TraceLineMessage("LINEDEVSTATE_OPEN");
  } else if (state == tapi::kDevStateClose) {
    line_.TraceLineMessage("LINEDEVSTATE_CLOSE");
  } else {
    line_.TraceLineMessage(plat::Format(texts_.unknownDeviceState, state));
  }
}

}  // namespace nuvtapi
