/*
 * Runs a pass-through data call over a modem line and offers its comm handle as a serial port.
 * OpenPassThrough opens the line and places the call, the caller then waits for the connection,
 * and Hangup takes it all down. The call's state lives in passThrough_, which receives the line's
 * messages and calls back into this class for the comm identifier, the DCB and the bearer switch.
 */
#include "phonemanager/access/transport/TAPIModemChannel.h"

#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/tapi/CommHandles.h"

namespace dravinsel {

namespace tapi = plat::tapi;

namespace {

// The phone manager's traces of the states no case names.
constexpr nuvtapi::PassThroughTexts kModemChannelTexts{"LINE_CALLSTATE$%lx not handeld", "LINE_DEVSTATE$%lx not handled"};

}  // namespace

CTAPIModemChannel::CTAPIModemChannel(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device)
    : CTAPIModem(log, app, device), passThrough_(*this, log, lock_, kModemChannelTexts) {}

CTAPIModemChannel::~CTAPIModemChannel() {
  // No message may reach this object once its own part is being taken down.
  Unregister();
  Hangup();
}

std::shared_ptr<plat::SerialPort> CTAPIModemChannel::commPort() const {
  return tapi::CommHandlePort(passThrough_.commHandle());
}

int CTAPIModemChannel::OpenPassThrough() {
  passThrough_.Begin();
  if (!Open(tapi::kPrivilegeNone, tapi::kMediaDataModem)) return 0;
  const TapiRecord record = nuvtapi::CPassThroughCall::DataCallParams();
  tapi::HCall placed = 0;
  // The parameters point into record's bytes, so record must live across this call. On failure the
  // line stays open until Hangup.
  if (!MakeCall("", &placed, reinterpret_cast<const tapi::LineCallParams*>(record.data()))) return 0;
  passThrough_.Placed(placed);
  return 1;
}

int CTAPIModemChannel::WaitConnectedPumping(std::uint32_t ms, ITAPIWaitWindow* window) {
  // Only the callback form's messages come through this thread's queue.
  if (app_->MessagesOnThread()) return WaitConnected(ms);
  return passThrough_.WaitConnectedPumping(ms, window);
}

void CTAPIModemChannel::Hangup() {
  nuvgprs::LogTraceRes(log_, 'T', 2, transport_strings::kCallAbort);
  // The call is dropped while its line is still open, and the comm handle goes last. The
  // destructor runs this too, even when no call was placed.
  if (const tapi::HCall placed = passThrough_.TakeCall(); placed != 0) (void)Drop(placed);
  Close();
  if (const std::uint32_t handle = passThrough_.TakeCommHandle(); handle != tapi::kInvalidCommHandle)
    (void)tapi::CloseCommHandle(handle);
}

bool CTAPIModemChannel::GetCallCommId(tapi::HCall call, TapiRecord* id) {
  return GetID(id, "comm/datamodem", call, tapi::kSelectCall) != 0;
}

bool CTAPIModemChannel::GetDriverDcb(plat::RegBytes* dcb) { return GetDriverInfo(nullptr, "DCB", dcb) != 0; }

// A failure is traced by SetCallParams but not reported to the caller.
void CTAPIModemChannel::SwitchToPassThrough(tapi::HCall call) { (void)SetCallParams(call, tapi::kBearerPassThrough); }

}  // namespace dravinsel
