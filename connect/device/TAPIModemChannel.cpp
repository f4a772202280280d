#include "connect/device/TAPIModemChannel.h"

#include <cstring>
#include <mutex>

#include "connect/device/DeviceStrings.h"
#include "connect/network/MessagePump.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/Tapi.h"
#include "platform/text/Format.h"

namespace nuvgprs {

namespace tapi = plat::tapi;

namespace {

std::mutex g_activeWaitWindowMutex;
std::function<CTAPIModemChannel::IWaitWindow*()>& ActiveWaitWindowSource() {
  static std::function<CTAPIModemChannel::IWaitWindow*()> source;
  return source;
}

}  // namespace

void CTAPIModemChannel::SetActiveWindowSource(std::function<IWaitWindow*()> source) {
  std::lock_guard lock(g_activeWaitWindowMutex);
  ActiveWaitWindowSource() = std::move(source);
}

CTAPIModemChannel::CTAPIModemChannel(CLogClient* log, CTAPIApp* app, std::uint32_t device)
    : CTAPIModem(log, app, device), commHandle_(tapi::kInvalidCommHandle) {}

CTAPIModemChannel::~CTAPIModemChannel() {
  // No message may reach this object once its own part is being taken down.
  StopMessages();
  Close();
}

std::shared_ptr<plat::SerialPort> CTAPIModemChannel::commPort() const { return tapi::CommHandlePort(commHandle_.load()); }

tapi::LineResult CTAPIModemChannel::MakeDataCall() {
  ready_.Reset();
  if (!Open(tapi::kPrivilegeNone, tapi::kMediaDataModem)) return 0;
  TapiRecord record(kCallParamsSize, 0);
  auto* params = reinterpret_cast<tapi::LineCallParams*>(record.data());
  params->totalSize = kCallParamsSize;
  params->bearerMode = tapi::kBearerPassThrough;
  params->mediaMode = tapi::kMediaDataModem;
  tapi::HCall placed = 0;
  const tapi::LineResult result = MakeCall(&placed, "", params);
  if (result >= 0 && placed != 0) {
    tapi::HCall none = 0;
    (void)call_.compare_exchange_strong(none, placed);
  }
  return result;
}

int CTAPIModemChannel::WaitConnected(std::uint32_t timeoutMs, IWaitWindow* window) {
  if (app_->HasMessageThread()) return plat::WaitOne(ready_, timeoutMs) == plat::kWaitObject0 ? 1 : 0;
  // The callback form's messages come through this thread's queue.
  if (window == nullptr) {
    std::lock_guard lock(g_activeWaitWindowMutex);
    if (ActiveWaitWindowSource()) window = ActiveWaitWindowSource()();
  }
  const bool wasEnabled = window != nullptr && window->IsWindowEnabled();
  if (window != nullptr) window->EnableWindow(false);
  const std::uint64_t end = plat::TickCount64() + timeoutMs;
  bool connected = false;
  for (;;) {
    (void)PumpAllWaitingMessages();
    connected = ready_.IsSet();
    const std::uint64_t now = plat::TickCount64();
    if (connected || now >= end) break;
    plat::Waitable* objects[] = {&ready_};
    (void)plat::MsgWaitForMultipleObjects(objects, static_cast<std::uint32_t>(end - now));
  }
  if (window != nullptr && wasEnabled) window->EnableWindow(true);
  return connected ? 1 : 0;
}

void CTAPIModemChannel::Close() {
  LogTraceRes(log_, 'T', 2, device_strings::kCallDropped);
  if (const tapi::HCall placed = call_.exchange(0); placed != 0) (void)Drop(placed);
  rings_ = 0;
  CTAPILine::Close();
  if (const std::uint32_t handle = commHandle_.exchange(tapi::kInvalidCommHandle); handle != tapi::kInvalidCommHandle) {
    (void)tapi::CloseCommHandle(handle);
  }
}

void CTAPIModemChannel::OnCommHandle(std::uint32_t handle) {
  commHandle_ = handle;
  plat::RegBytes dcb;
  const auto driverRate = GetDriverInfo(nullptr, "DCB", &dcb) ? tapi::DriverDcbBaudRate(dcb) : std::nullopt;
  if (driverRate) {
    dteSpeed_ = *driverRate;
    LogTrace(log_, 'D', 2, "TAPI::Serial::DC.BaudRate = %ld", *driverRate);
  } else if (const auto port = tapi::CommHandlePort(handle)) {
    plat::Dcb current;
    if (port->GetCommState(&current)) dteSpeed_ = current.baudRate;
    LogTrace(log_, 'D', 2, "Serial::DC.BaudRate = %ld", dteSpeed_.load());
  }
  ready_.Set();
}

void CTAPIModemChannel::OnLineMessage(const tapi::LineMessage& message) {
  switch (message.messageId) {
    case tapi::kLineCallInfo:
      if (message.param1 == tapi::kCallInfoStateBearerMode) {
        TraceIn("LINECALLINFOSTATE_BEARERMODE");
      } else {
        TraceIn(plat::Format("LINE_CALLINFO$%lx not handled", static_cast<std::uint32_t>(message.param1)));
      }
      return;
    case tapi::kLineCallState:
      OnCallState(message);
      return;
    case tapi::kLineClose:
      TraceIn("LINE_CLOSE");
      ForgetLineHandle();
      lineClosed_ = true;
      return;
    case tapi::kLineLineDevState:
      OnDeviceState(message);
      return;
    case tapi::kLineReply:
      TraceIn("LINE_REPLY");
      return;
    case tapi::kLineAppNewCall:
      TraceIn("LINE_APPNEWCALL");
      return;
    default:
      TraceIn(plat::Format("$%lx not handled", message.messageId));
  }
}

void CTAPIModemChannel::OnCallState(const tapi::LineMessage& message) {
  const auto state = static_cast<std::uint32_t>(message.param1);
  const tapi::HCall callOfMessage = message.device;
  switch (state) {
    case tapi::kCallStateIdle:
      TraceIn("LINECALLSTATE_IDLE");
      call_ = 0;
      return;
    case tapi::kCallStateOffering:
      TraceIn("LINECALLSTATE_OFFERING\\LINEOFFERINGMODE_ACTIVE");
      call_ = callOfMessage;
      return;
    case tapi::kCallStateAccepted: TraceIn("LINECALLSTATE_ACCEPTED"); return;
    case tapi::kCallStateDialTone: TraceIn("LINECALLSTATE_DIALTONE"); return;
    case tapi::kCallStateDialing: TraceIn("LINECALLSTATE_DIALING"); return;
    case tapi::kCallStateProceeding: TraceIn("LINECALLSTATE_PROCEEDING"); return;
    case tapi::kCallStateUnknown: TraceIn("LINECALLSTATE_UNKNOWN"); return;
    case tapi::kCallStateConnected: {
      TraceIn("LINECALLSTATE_CONNECTED");
      tapi::HCall none = 0;
      (void)call_.compare_exchange_strong(none, callOfMessage);
      TapiRecord id;
      if (!GetID(&id, "comm/datamodem", callOfMessage, tapi::kSelectCall)) return;
      tapi::VarString head{};
      std::memcpy(&head, id.data(), sizeof head);
      // The handle's four bytes must lie inside the record.
      if (head.stringSize < 4 || head.stringOffset > id.size() || id.size() - head.stringOffset < 4) return;
      std::uint32_t handle = tapi::kInvalidCommHandle;
      std::memcpy(&handle, id.data() + head.stringOffset, 4);
      if (handle != tapi::kInvalidCommHandle) OnCommHandle(handle);
      return;
    }
    case tapi::kCallStateDisconnected:
      TraceIn(plat::Format("LINECALLSTATE_DISCONNECTED : Reason = $%lx", static_cast<std::uint32_t>(message.param2)));
      return;
    default:
      TraceIn(plat::Format("LINE_CALLSTATE$%lx not handled", state));
  }
}

void CTAPIModemChannel::OnDeviceState(const tapi::LineMessage& message) {
  const auto state = static_cast<std::uint32_t>(message.param1);
  if (state == tapi::kDevStateRinging) {
    const std::uint32_t rings = ++rings_;
    TraceIn(plat::Format("LINEDEVSTATE_RINGING (%lu/%lu)", rings, ringsBeforeAccepting_));
    std::lock_guard lock(lock_);
    const tapi::HCall offered = call_.load();
    if (offered != 0 && rings_ >= ringsBeforeAccepting_) {
      rings_ = 0;
      (void)SetCallParams(offered, tapi::kBearerPassThrough);
    }
    return;
  }
  if (state == tapi::kDevStateOpen) {
    TraceIn("LINEDEVSTATE_OPEN");
  } else if (state == tapi::kDevStateClose) {
    TraceIn("LINEDEVSTATE_CLOSE");
  } else {
    TraceIn(plat::Format("LINE_LINEDEVSTATE$%lx not handled", state));
  }
}

}  // namespace nuvgprs
