#include "phonemanager/access/transport/TAPIModemChannel.h"

#include <cstring>
#include <optional>

#include "phonemanager/access/transport/PumpMessages.h"
#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/CommHandles.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace tapi = plat::tapi;

CTAPIModemChannel::CTAPIModemChannel(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device)
    : CTAPIModem(log, app, device) {}

CTAPIModemChannel::~CTAPIModemChannel() {
  // No message may reach this object once its own part is being taken down.
  Unregister();
  Hangup();
}

std::shared_ptr<plat::SerialPort> CTAPIModemChannel::commPort() const { return tapi::CommHandlePort(commHandle_.load()); }

int CTAPIModemChannel::OpenPassThrough() {
  connected_.Reset();
  if (!Open(tapi::kPrivilegeNone, tapi::kMediaDataModem)) return 0;
  TapiRecord record(kCallParamsSize, 0);
  auto* params = reinterpret_cast<tapi::LineCallParams*>(record.data());
  params->totalSize = kCallParamsSize;
  params->bearerMode = tapi::kBearerPassThrough;
  params->mediaMode = tapi::kMediaDataModem;
  tapi::HCall placed = 0;
  if (!MakeCall("", &placed, params)) return 0;
  tapi::HCall none = 0;
  (void)call_.compare_exchange_strong(none, placed);
  return 1;
}

int CTAPIModemChannel::WaitConnected(std::uint32_t ms) {
  return plat::WaitOne(connected_, ms) == plat::kWaitObject0 ? 1 : 0;
}

int CTAPIModemChannel::WaitConnectedPumping(std::uint32_t ms, ITAPIWaitWindow* window) {
  if (app_->MessagesOnThread()) return WaitConnected(ms);
  // The line's messages come through this thread's queue: pump it, with the
  // window disabled so that the user starts nothing else meanwhile.
  ITAPIWaitWindow* shown = window != nullptr ? window : ITAPIWaitWindow::ActiveWindow();
  const bool wasEnabled = shown != nullptr && shown->IsWindowEnabled();
  if (shown != nullptr) shown->EnableWindow(false);
  std::optional<int> quit;
  const std::uint64_t end = plat::TickCount64() + ms;
  bool connected = false;
  for (;;) {
    PumpThreadMessages(quit);
    connected = connected_.IsSet();
    const std::uint64_t now = plat::TickCount64();
    if (connected || now >= end) break;
    plat::Waitable* objects[] = {&connected_};
    (void)plat::MsgWaitForMultipleObjects(objects, static_cast<std::uint32_t>(end - now));
  }
  if (shown != nullptr && wasEnabled) shown->EnableWindow(true);
  if (quit) plat::PostQuitMessage(*quit);
  return connected ? 1 : 0;
}

void CTAPIModemChannel::Hangup() {
  nuvgprs::LogTraceRes(log_, 'T', 2, transport_strings::kCallAbort);
  if (const tapi::HCall placed = call_.exchange(0); placed != 0) (void)Drop(placed);
  rings_ = 0;
  Close();
  if (const std::uint32_t handle = commHandle_.exchange(tapi::kInvalidCommHandle); handle != tapi::kInvalidCommHandle)
    (void)tapi::CloseCommHandle(handle);
}

void CTAPIModemChannel::OnCommHandle(std::uint32_t handle) {
  commHandle_ = handle;
  plat::RegBytes dcb;
  std::uint32_t length = 0;
  if (GetDriverInfo(nullptr, "DCB", &dcb) && dcb.size() >= kDcbSize) std::memcpy(&length, dcb.data(), 4);
  if (length == kDcbSize) {
    std::uint32_t speed = 0;
    std::memcpy(&speed, dcb.data() + 4, 4);
    dteSpeed_ = speed;
    nuvgprs::LogTrace(log_, 'D', 2, "TAPI::Serial::DC.BaudRate = %ld", speed);
  } else if (const auto port = tapi::CommHandlePort(handle)) {
    plat::Dcb current;
    if (port->GetCommState(&current)) dteSpeed_ = current.baudRate;
    nuvgprs::LogTrace(log_, 'D', 2, "Serial::DC.BaudRate = %ld", dteSpeed_.load());
  }
  connected_.Set();
}

void CTAPIModemChannel::OnLineMessage(const tapi::LineMessage& message) {
  switch (message.messageId) {
    case tapi::kLineCallInfo:
      if (message.param1 == tapi::kCallInfoStateBearerMode) {
        LogLineMessage("LINECALLINFOSTATE_BEARERMODE");
      } else {
        LogLineMessage(plat::Format("LINE_CALLINFO$%lx not handled", static_cast<std::uint32_t>(message.param1)));
      }
      return;
    case tapi::kLineCallState:
      OnCallState(message);
      return;
    case tapi::kLineClose:
      LogLineMessage("LINE_CLOSE");
      ForgetLineHandle();
      lineClosed_ = true;
      return;
    case tapi::kLineLineDevState:
      OnDeviceState(message);
      return;
    case tapi::kLineReply:
      LogLineMessage("LINE_REPLY");
      return;
    case tapi::kLineAppNewCall:
      LogLineMessage("LINE_APPNEWCALL");
      return;
    default:
      LogLineMessage(plat::Format("$%lx not handled", message.messageId));
  }
}

void CTAPIModemChannel::OnCallState(const tapi::LineMessage& message) {
  const auto state = static_cast<std::uint32_t>(message.param1);
  const tapi::HCall callOfMessage = message.device;
  switch (state) {
    case tapi::kCallStateIdle:
      LogLineMessage("LINECALLSTATE_IDLE");
      call_ = 0;
      return;
    case tapi::kCallStateOffering:
      LogLineMessage("LINECALLSTATE_OFFERING\\LINEOFFERINGMODE_ACTIVE");
      call_ = callOfMessage;
      return;
    case tapi::kCallStateAccepted: LogLineMessage("LINECALLSTATE_ACCEPTED"); return;
    case tapi::kCallStateDialTone: LogLineMessage("LINECALLSTATE_DIALTONE"); return;
    case tapi::kCallStateDialing: LogLineMessage("LINECALLSTATE_DIALING"); return;
    case tapi::kCallStateProceeding: LogLineMessage("LINECALLSTATE_PROCEEDING"); return;
    case tapi::kCallStateUnknown: LogLineMessage("LINECALLSTATE_UNKNOWN"); return;
    case tapi::kCallStateConnected: {
      LogLineMessage("LINECALLSTATE_CONNECTED");
      tapi::HCall none = 0;
      (void)call_.compare_exchange_strong(none, callOfMessage);
      TapiRecord id;
      if (!GetID(&id, "comm/datamodem", callOfMessage, tapi::kSelectCall)) return;
      tapi::VarString head{};
      std::memcpy(&head, id.data(), sizeof head);
      if (head.stringSize < 4 || head.stringOffset > id.size() || id.size() - head.stringOffset < 4) return;
      std::uint32_t handle = tapi::kInvalidCommHandle;
      std::memcpy(&handle, id.data() + head.stringOffset, 4);
      if (handle != tapi::kInvalidCommHandle) OnCommHandle(handle);
      return;
    }
    case tapi::kCallStateDisconnected:
      LogLineMessage(plat::Format("LINECALLSTATE_DISCONNECTED : Reason = $%lx", static_cast<std::uint32_t>(message.param2)));
      return;
    default:
      LogLineMessage(plat::Format("LINE_CALLSTATE$%lx not handeld", state));
  }
}

void CTAPIModemChannel::OnDeviceState(const tapi::LineMessage& message) {
  const auto state = static_cast<std::uint32_t>(message.param1);
  if (state == tapi::kDevStateRinging) {
    const std::uint32_t rings = ++rings_;
    LogLineMessage(plat::Format("LINEDEVSTATE_RINGING (%lu/%lu)", rings, ringThreshold_));
    std::lock_guard lock(lock_);
    const tapi::HCall offered = call_.load();
    if (offered != 0 && rings_ >= ringThreshold_) {
      rings_ = 0;
      (void)SetCallParams(offered, tapi::kBearerPassThrough);
    }
    return;
  }
  if (state == tapi::kDevStateOpen) {
    LogLineMessage("LINEDEVSTATE_OPEN");
  } else if (state == tapi::kDevStateClose) {
    LogLineMessage("LINEDEVSTATE_CLOSE");
  } else {
    LogLineMessage(plat::Format("LINE_DEVSTATE$%lx not handled", state));
  }
}

}  // namespace dravinsel
