#pragma once
// How both programs' TAPI applications start, take their messages and read
// a line's capabilities, alike in both; the traces around them are each
// program's own.
//
//   nuvtapi::LineAppStart start = nuvtapi::StartLineApp("Dravinsel", &Callback);
//   if (start.result != 0) ...trace, fail...;
//   if (!start.callbackForm) thread: nuvtapi::RunLineMessages(stop, start.messageEvent, start.app, deliver, failed);
//
// StartLineApp asks for the event form (lineInitializeEx with an event) at
// API 2.1; a "re-initialise" answer waits 1000 ms and tries again, at most
// 16 attempts in all; a provider without the event form gets the callback
// form (lineInitialize) at API 1.4, whose messages arrive through the
// initialising thread's queue; parameters the provider finds too small are
// grown to its size. Any other error ends it.
//
// GetLineDevCaps reads a line's capability record, grown to the size the
// provider asks for (first 2300 bytes, at most 8 rounds: a provider whose
// wish keeps growing is not followed for ever); GetLineID an identifier of
// the line or of one of its calls the same way (first 24 + 1024 bytes).
//
// Failure modes: the TAPI result is returned, never traced here.
#include <cstdint>
#include <functional>

#include "connect/app/tracelog/LogClient.h"
#include "platform/sync/StopToken.h"
#include "platform/sync/Waitable.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiRecords.h"

namespace nuvtapi {

inline constexpr std::uint32_t kApiVersion = 0x00020001;
inline constexpr std::uint32_t kFallbackApiVersion = 0x00010004;
inline constexpr int kInitializeAttempts = 16;
inline constexpr std::uint32_t kReinitWaitMs = 1000;
inline constexpr std::uint32_t kDevCapsFirstSize = 2300;
inline constexpr int kDevCapsGrowthRounds = 8;
inline constexpr std::uint32_t kIdRecordSize = 24;
inline constexpr std::uint32_t kIdRecordExtra = 1024;
// GetLineID's call and selector for the line itself.
inline constexpr std::uint32_t kNoCall = 0xFFFFFFFFu;

struct LineAppStart {
  plat::tapi::LineResult result = plat::tapi::kLineErrOperationFailed;
  plat::tapi::HLineApp app = 0;        // 0 unless result is 0
  std::uint32_t devices = 0;
  std::uint32_t apiVersion = 0;
  bool callbackForm = false;            // messages through the thread's queue
  plat::Waitable* messageEvent = nullptr;  // the event form's, set while a message waits
};

[[nodiscard]] LineAppStart StartLineApp(const char* appName, plat::tapi::LineCallback callback);

// The event form's messages until `stop` or until the application is gone:
// each handed to `deliver`; a failing lineGetMessage goes to `failed` and
// the loop goes on.
void RunLineMessages(const plat::StopToken& stop, plat::Waitable* messageEvent, plat::tapi::HLineApp app,
                     const std::function<void(const plat::tapi::LineMessage&)>& deliver,
                     const std::function<void(plat::tapi::LineResult)>& failed);

// TAPI's result of the last read; `caps` holds the whole record on success
// and is empty otherwise (also when the rounds ran out, with result 0).
plat::tapi::LineResult GetLineDevCaps(plat::tapi::HLineApp app, std::uint32_t device, std::uint32_t apiVersion,
                                      plat::tapi::TapiRecord* caps);

// The program's traces of a message that reached no line object: the ids of
// its string table (the texts are each program's own).
struct LineDeliveryTexts {
  std::uint32_t handlerFailed;  // a handler that threw, or a message naming no line (level W, id 0)
  std::uint32_t lineGone;       // a message for a line object that is gone
};
// Hands a message of the event form to its line object (platform/tapi/
// LineTargets.h); one that names no line, or a line that is gone, is traced
// and skipped, as is a handler that threw: the caller's loop goes on.
void DeliverLineMessage(nuvgprs::CLogClient* log, const plat::tapi::LineMessage& message,
                        const LineDeliveryTexts& texts);
// The callback form's: the same delivery, without traces.
void DeliverLineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                         std::uintptr_t p2, std::uintptr_t p3);

// An identifier (a VarString record) of the line (call kNoCall) or of a
// call (selector kSelectCall unless another is given); the same results.
plat::tapi::LineResult GetLineID(plat::tapi::HLine line, const char* deviceClass, std::uint32_t call,
                                 std::uint32_t select, plat::tapi::TapiRecord* id);

}  // namespace nuvtapi
