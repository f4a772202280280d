/*
 * Opens a TAPI line device, places and drops calls on it and brings its messages back to the
 * object. The constructor registers a receiver whose id Open hands to TAPI, and that id leads
 * messages to the virtual OnLineMessage. Open stores the line handle that MakeCall and GetID use,
 * and Close takes it back.
 */
#include "connect/device/TAPILine.h"

#include "connect/device/DeviceStrings.h"
#include "platform/resources/ResourceTable.h"
#include "platform/tapi/LineTargets.h"
#include "platform/tapi/Tapi.h"

namespace nuvgprs {

namespace tapi = plat::tapi;
namespace ids = device_strings;

CTAPILine::CTAPILine(CLogClient* log, CTAPIApp* app, std::uint32_t device) : app_(app), log_(log), device_(device) {
  // The receiver captures this, so the registration must end before the object does.
  target_ = tapi::LineTargets::Register([this](const tapi::LineMessage& message) { OnLineMessage(message); });
  messageFormat_ = plat::LoadResourceString(ids::kTapiMessage).value_or("TAPI Message : %s");
  (void)app_->NegociateAPIVersion(device_, &apiVersion_);
  LogTraceRes(log_, 'D', 2, ids::kLineCreated, static_cast<std::uint32_t>(target_));
}

CTAPILine::~CTAPILine() {
  StopMessages();
  Close();
  LogTraceRes(log_, 'D', 2, ids::kLineDeleted, static_cast<std::uint32_t>(target_));
}

void CTAPILine::StopMessages() { tapi::LineTargets::Unregister(target_); }

int CTAPILine::Open(std::uint32_t privileges, std::uint32_t mediaModes) {
  LogTraceRes(log_, 'T', 2, ids::kLineOpening, device_ + 1);
  // A local takes the handle first, so a failed open leaves line_ as it was.
  tapi::HLine handle = 0;
  const tapi::LineResult result =
      tapi::lineOpen(app_->lineApp(), device_, &handle, apiVersion_, 0, target_, privileges, mediaModes, nullptr);
  if (result != 0) {
    app_->LogTapiError('W', "CTAPILine::Open", "lineOpen", result);
    return 0;
  }
  line_ = handle;
  return 1;
}

void CTAPILine::Close() {
  std::lock_guard lock(lock_);
  // The exchange gives the handle to one caller alone, so a second Close, such as the destructor's
  // after an explicit one, returns at the next test. The handle is forgotten even when lineClose
  // fails.
  const tapi::HLine line = line_.exchange(0);
  if (line == 0) return;
  LogTraceRes(log_, 'T', 2, ids::kLineClosing, device_ + 1);
  const tapi::LineResult result = tapi::lineClose(line);
  if (result != 0) app_->LogTapiError('W', "CTAPILine::Close", "lineClose", result);
}

int CTAPILine::SetCallParams(tapi::HCall call, std::uint32_t bearerMode) {
  const tapi::LineResult result = tapi::lineSetCallParams(call, bearerMode, 0, 0, nullptr);
  // A positive result is the id of a request still to complete, so 1 means accepted, not yet in
  // effect.
  if (result < 0) {
    app_->LogTapiError('W', "CTAPILine::SetCallParams", "lineSetCallParams", result);
    return 0;
  }
  return 1;
}

// Takes lock_, which is not recursive, so the caller must not hold it already.
tapi::LineResult CTAPILine::Drop(tapi::HCall call) {
  std::lock_guard lock(lock_);
  const tapi::LineResult result = tapi::lineDrop(call, nullptr, 0);
  if (result < 0) {
    app_->LogTapiError('W', "CTAPILine::Drop", "lineDrop", result);
    return 0;
  }
  return result;
}

tapi::LineResult CTAPILine::MakeCall(tapi::HCall* call, const char* destination, const tapi::LineCallParams* params) {
  const tapi::LineResult result = tapi::lineMakeCall(line_, call, destination != nullptr ? destination : "", 0, params);
  if (result < 0) app_->LogTapiError('W', "CTAPILine::MakeCall", "lineMakeCall", result);
  return result;
}

int CTAPILine::GetID(TapiRecord* out, const char* deviceClass, std::uint32_t call, std::uint32_t select) {
  const tapi::LineResult result = nuvtapi::GetLineID(line_, deviceClass, call, select, out);
  if (result != 0) {
    app_->LogTapiError('W', "CTAPILine::GetID", "lineGetID", result);
    return 0;
  }
  // A query that succeeds with an empty record still counts as 0.
  return out->empty() ? 0 : 1;
}

void CTAPILine::TraceLineMessage(std::string_view text) const { LogTrace(log_, 'I', 2, messageFormat_, std::string(text)); }

}  // namespace nuvgprs
