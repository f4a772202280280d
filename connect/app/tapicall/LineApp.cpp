/*
 * Starts a TAPI line application, pumps its messages and fetches its variable-size records.
 * Start-up prefers the event form, whose messages RunLineMessages reads and hands to a callback,
 * and falls back to the older callback form. DeliverLineMessage and DeliverLineCallback pass a
 * message to the target registered under its callback instance.
 */
#include "connect/app/tapicall/LineApp.h"

#include <utility>

#include "platform/clock/Clock.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/LineTargets.h"

namespace nuvtapi {

namespace tapi = plat::tapi;

LineAppStart StartLineApp(const char* appName, tapi::LineCallback callback) {
  LineAppStart start;
  tapi::TapiRecord params = tapi::ReallocTapiStruct(nullptr, sizeof(tapi::LineInitializeExParams), 0);
  auto* init = reinterpret_cast<tapi::LineInitializeExParams*>(params.data());
  init->options = tapi::kInitUseEvent;
  start.apiVersion = kApiVersion;
  for (int attempt = 0; attempt < kInitializeAttempts; ++attempt) {
    start.result = start.callbackForm
                       ? tapi::lineInitialize(&start.app, 0, callback, appName, &start.devices)
                       : tapi::lineInitializeEx(&start.app, 0, nullptr, appName, &start.devices, &start.apiVersion, init);
    if (start.result == 0) break;
    // Waiting, changing form and growing the record all use up attempts from the same count.
    if (start.result == tapi::kLineErrReinit) {
      plat::Sleep(kReinitWaitMs);
      continue;
    }
    if (start.result == tapi::kLineErrOperationUnavail && !start.callbackForm) {
      start.callbackForm = true;
      start.apiVersion = kFallbackApiVersion;
      continue;
    }
    // Only the extended call reports a needed size; if the record was big enough, the error has
    // another cause and a retry would not help.
    if (start.callbackForm || init->neededSize <= init->totalSize) break;
    params = tapi::ReallocTapiStruct(&params, init->neededSize, 0);
    init = reinterpret_cast<tapi::LineInitializeExParams*>(params.data());
    init->options = tapi::kInitUseEvent;
  }
  if (start.result != 0) {
    start.app = 0;
    start.devices = 0;
    return start;
  }
  // The callback form has no event to wait on.
  if (!start.callbackForm) start.messageEvent = reinterpret_cast<plat::Waitable*>(init->eventHandle);
  return start;
}

void RunLineMessages(const plat::StopToken& stop, plat::Waitable* messageEvent, tapi::HLineApp app,
                     const std::function<void(const tapi::LineMessage&)>& deliver,
                     const std::function<void(tapi::LineResult)>& failed) {
  // Any wait result but the message event's, the stop event's included, ends the loop.
  while (plat::WaitAny({&stop.StopEvent(), messageEvent}, plat::kInfinite) == plat::kWaitObject0 + 1) {
    tapi::LineMessage message{};
    // With a zero timeout the read does not block when no message is queued, so the loop returns
    // to the wait and can still see a stop.
    const tapi::LineResult result = tapi::lineGetMessage(app, &message, 0);
    // Only an application that is gone ends the loop; it cannot spin on it.
    if (result == tapi::kLineErrInvalAppHandle) break;
    if (result != 0) {
      failed(result);
      continue;
    }
    deliver(message);
  }
}

// The record is grown to the size TAPI asks for and the query repeated, for a limited number of
// rounds. If it still does not fit, the result is 0 and caps stays empty, so callers need to look
// at both.
tapi::LineResult GetLineDevCaps(tapi::HLineApp app, std::uint32_t device, std::uint32_t apiVersion,
                                tapi::TapiRecord* caps) {
  caps->clear();
  tapi::TapiRecord record = tapi::ReallocTapiStruct(nullptr, kDevCapsFirstSize, 0);
  for (int round = 0; round < kDevCapsGrowthRounds; ++round) {
    auto* head = reinterpret_cast<tapi::LineDevCaps*>(record.data());
    const tapi::LineResult result = tapi::lineGetDevCaps(app, device, apiVersion, 0, head);
    if (result != 0) return result;
    if (head->neededSize <= head->totalSize) {
      *caps = std::move(record);
      return 0;
    }
    record = tapi::ReallocTapiStruct(&record, head->neededSize, 0);
  }
  return 0;
}

void DeliverLineMessage(nuvgprs::CLogClient* log, const tapi::LineMessage& message, const LineDeliveryTexts& texts) {
  // A message that names no line (a reply to a request, an application
  // message) is no reason to stop: later messages carry the call's handle.
  if (message.callbackInstance == 0) {
    nuvgprs::LogTraceRes(log, 'W', 2, texts.handlerFailed, 0u);
    return;
  }
  // Shortened for the log text alone; delivery uses the full instance value.
  const auto id = static_cast<std::uint32_t>(message.callbackInstance);
  switch (tapi::LineTargets::Deliver(message.callbackInstance, message)) {
    case tapi::LineTargets::Delivery::Delivered: return;
    case tapi::LineTargets::Delivery::NoTarget: nuvgprs::LogTraceRes(log, 'W', 2, texts.lineGone, id); return;
    case tapi::LineTargets::Delivery::HandlerThrew: nuvgprs::LogTraceRes(log, 'E', 2, texts.handlerFailed, id); return;
  }
}

void DeliverLineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                         std::uintptr_t p2, std::uintptr_t p3) {
  // This form has no log at hand, so messages without a target are dropped silently.
  if (instance == 0) return;
  (void)tapi::LineTargets::Deliver(instance, {device, message, instance, p1, p2, p3});
}

tapi::LineResult GetLineID(tapi::HLine line, const char* deviceClass, std::uint32_t call, std::uint32_t select,
                           tapi::TapiRecord* id) {
  id->clear();
  // Without a call the whole line is selected and `select` is ignored; with a call, `select`
  // applies unless it is kNoCall, which means the call itself.
  const bool ofLine = call == kNoCall;
  const std::uint32_t selector = ofLine ? tapi::kSelectLine : select == kNoCall ? tapi::kSelectCall : select;
  tapi::TapiRecord record = tapi::ReallocTapiStruct(nullptr, kIdRecordSize, kIdRecordExtra);
  for (int round = 0; round < kDevCapsGrowthRounds; ++round) {
    auto* head = reinterpret_cast<tapi::VarString*>(record.data());
    const tapi::LineResult result = tapi::lineGetID(line, 0, ofLine ? 0 : call, selector, head, deviceClass);
    if (result != 0) return result;
    if (head->neededSize <= head->totalSize) {
      *id = std::move(record);
      return 0;
    }
    record = tapi::ReallocTapiStruct(&record, head->neededSize, 0);
  }
  return 0;
}

}  // namespace nuvtapi
