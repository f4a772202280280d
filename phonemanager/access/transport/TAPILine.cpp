/*
 * Wraps one TAPI line device, from opening through placing and dropping calls to closing. The
 * constructor registers a message callback under an id, and Open hands that id to lineOpen so that
 * messages find their way to OnLineMessage. GetID, MakeCall and Close use the handle Open left in
 * line_, which is 0 while no line is open. Failures are traced through the CTAPIApp, which must
 * outlive this object.
 */
#include "phonemanager/access/transport/TAPILine.h"

#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/resources/ResourceTable.h"
#include "platform/tapi/LineTargets.h"
#include "platform/tapi/Tapi.h"

namespace dravinsel {

namespace tapi = plat::tapi;
namespace ids = transport_strings;

CTAPILine::CTAPILine(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device)
    : app_(app), log_(log), device_(device) {
  id_ = tapi::LineTargets::Register([this](const tapi::LineMessage& message) { OnLineMessage(message); });
  messageFormat_ = plat::LoadResourceString(ids::kTapiMessage).value_or("TAPI message: %s");
  (void)app_->NegociateAPIVersion(device_, &apiVersion_);
  nuvgprs::LogTraceRes(log_, 'D', 2, ids::kLineCreated, static_cast<std::uint32_t>(id_));
}

CTAPILine::~CTAPILine() {
  // A derived destructor may have unregistered already; this covers classes that did not, and
  // comes before Close so that closing delivers no message here.
  Unregister();
  Close();
  nuvgprs::LogTraceRes(log_, 'D', 2, ids::kLineDestroyed, static_cast<std::uint32_t>(id_));
}

void CTAPILine::Unregister() { tapi::LineTargets::Unregister(id_); }

int CTAPILine::Open(std::uint32_t privileges, std::uint32_t mediaModes) {
  line_ = 0;
  nuvgprs::LogTraceRes(log_, 'T', 1, ids::kLineOpening, static_cast<std::uint16_t>(device_ + 1));
  tapi::HLine handle = 0;
  const tapi::LineResult result =
      tapi::lineOpen(app_->lineApp(), device_, &handle, apiVersion_, 0, id_, privileges, mediaModes, nullptr);
  if (result != 0) {
    app_->LogTapiError('W', "CTAPILine::Open", "lineOpen", result);
    return 0;
  }
  line_ = handle;
  return 1;
}

void CTAPILine::Close() {
  std::lock_guard lock(lock_);
  // Swapping in 0 lets only one caller close a given handle; a second Close, or one after
  // ForgetLineHandle, returns without a trace.
  const tapi::HLine line = line_.exchange(0);
  if (line == 0) return;
  nuvgprs::LogTraceRes(log_, 'T', 1, ids::kLineClosing, static_cast<std::uint16_t>(device_ + 1));
  const tapi::LineResult result = tapi::lineClose(line);
  if (result != 0) app_->LogTapiError('W', "CTAPILine::Close", "lineClose", result);
}

int CTAPILine::SetCallParams(tapi::HCall call, std::uint32_t bearerMode) {
  const tapi::LineResult result = tapi::lineSetCallParams(call, bearerMode, 0, 0, nullptr);
  // The request is asynchronous: a positive result is a request id, so only negative values are
  // errors, and returning 1 means accepted, not completed.
  if (result < 0) {
    app_->LogTapiError('W', "CTAPILine::SetCallParams", "lineSetCallParams", result);
    return 0;
  }
  return 1;
}

tapi::LineResult CTAPILine::Drop(tapi::HCall call) {
  // The mutex is not recursive, so a caller must not already hold lock_.
  std::lock_guard lock(lock_);
  const tapi::LineResult result = tapi::lineDrop(call, nullptr, 0);
  if (result < 0) {
    app_->LogTapiError('W', "CTAPILine::Drop", "lineDrop", result);
    return 0;
  }
  return result;
}

int CTAPILine::GetID(TapiRecord* out, const char* deviceClass, std::uint32_t call, std::uint32_t select) {
  const tapi::LineResult result = nuvtapi::GetLineID(line_, deviceClass, call, select, out);
  if (result != 0) {
    app_->LogTapiError('W', "CTAPILine::GetID", "lineGetID", result);
    return 0;
  }
  // A query that succeeds but yields an empty record also gives 0, without a trace.
  return out->empty() ? 0 : 1;
}

int CTAPILine::MakeCall(const char* destination, tapi::HCall* call, const tapi::LineCallParams* params) {
  const tapi::LineResult result = tapi::lineMakeCall(line_, call, destination != nullptr ? destination : "", 0, params);
  if (result < 0) {
    app_->LogTapiError('W', "CTAPILine::MakeCall", "lineMakeCall", result);
    return 0;
  }
  return 1;
}

void CTAPILine::LogLineMessage(std::string_view text) const {
  nuvgprs::LogTrace(log_, 'I', 2, messageFormat_, std::string(text));
}

}  // namespace dravinsel
