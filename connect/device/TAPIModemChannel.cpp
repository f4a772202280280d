/*
 * Places a data call on a modem line and gives access to the serial port behind it. MakeDataCall
 * opens the line and hands the placed call to passThrough_, which also receives the line's
 * messages and holds the comm handle. It calls back into this class for identifiers, the driver's
 * DCB and the bearer switch.
 */
#include "connect/device/TAPIModemChannel.h"

#include "connect/device/DeviceStrings.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/Tapi.h"

namespace nuvgprs {

namespace tapi = plat::tapi;

CTAPIModemChannel::CTAPIModemChannel(CLogClient* log, CTAPIApp* app, std::uint32_t device)
    : CTAPIModem(log, app, device), passThrough_(*this, log, lock_) {}

CTAPIModemChannel::~CTAPIModemChannel() {
  // No message may reach this object once its own part is being taken down.
  StopMessages();
  // The base destructor closes just the line, so the call and the comm handle have to be released
  // here.
  Close();
}

std::shared_ptr<plat::SerialPort> CTAPIModemChannel::commPort() const {
  return tapi::CommHandlePort(passThrough_.commHandle());
}

tapi::LineResult CTAPIModemChannel::MakeDataCall() {
  passThrough_.Begin();
  if (!Open(tapi::kPrivilegeNone, tapi::kMediaDataModem)) return 0;
  // The call parameters point into this record, so it must live until MakeCall returns.
  const TapiRecord record = nuvtapi::CPassThroughCall::DataCallParams();
  tapi::HCall placed = 0;
  const tapi::LineResult result =
      MakeCall(&placed, "", reinterpret_cast<const tapi::LineCallParams*>(record.data()));
  if (result >= 0) passThrough_.Placed(placed);
  return result;
}

int CTAPIModemChannel::WaitConnected(std::uint32_t timeoutMs, IWaitWindow* window) {
  // Only the callback form's messages come through this thread's queue.
  if (app_->HasMessageThread()) return passThrough_.WaitConnected(timeoutMs);
  return passThrough_.WaitConnectedPumping(timeoutMs, window);
}

void CTAPIModemChannel::Close() {
  LogTraceRes(log_, 'T', 2, device_strings::kCallDropped);
  // The call is dropped while its line is still open. TakeCall hands the call over, so a repeated
  // Close finds 0 and drops nothing. Drop and CTAPILine::Close each take the line's lock in turn,
  // so none may be held here.
  if (const tapi::HCall placed = passThrough_.TakeCall(); placed != 0) (void)Drop(placed);
  CTAPILine::Close();
  if (const std::uint32_t handle = passThrough_.TakeCommHandle(); handle != tapi::kInvalidCommHandle) {
    (void)tapi::CloseCommHandle(handle);
  }
}

bool CTAPIModemChannel::GetCallCommId(tapi::HCall call, TapiRecord* id) {
  return GetID(id, "comm/datamodem", call, tapi::kSelectCall) != 0;
}

bool CTAPIModemChannel::GetDriverDcb(plat::RegBytes* dcb) { return GetDriverInfo(nullptr, "DCB", dcb) != 0; }

void CTAPIModemChannel::SwitchToPassThrough(tapi::HCall call) { (void)SetCallParams(call, tapi::kBearerPassThrough); }

}  // namespace nuvgprs
