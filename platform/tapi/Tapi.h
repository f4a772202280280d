#pragma once
// The telephony line calls (TAPI 2.x, the ANSI forms) over the platform's
// own provider (TapiProvider.h): line devices backed by the suite's serial
// modems, each on a COM port of the machine's port map.
//
//   plat::tapi::HLineApp app = 0;
//   std::uint32_t lines = 0, version = 0x00020001;
//   plat::tapi::LineInitializeExParams params{sizeof params, 0, 0, plat::tapi::kInitUseEvent};
//   if (plat::tapi::lineInitializeEx(&app, 0, nullptr, "App", &lines, &version, &params) == 0) ...
//
// Both initialisation forms: lineInitializeEx with an event (messages wait in
// the application's queue, the event is set while any does; lineGetMessage
// takes them), and lineInitialize with a callback, which is called on the
// thread that initialised, from its message queue: a hidden window of that
// thread receives the messages, so they arrive when the thread pumps
// (GetMessage / PeekMessage and DispatchMessage). Each message carries the
// callback instance its line was opened with and never an object's address.
//
// Capabilities and identifiers come in variable-size records: a record too
// small for the answer gets its fixed part and neededSize, and the call
// succeeds; the caller grows it and asks again.
//
// A pass-through data call (lineMakeCall on a line opened for the data-modem
// media mode, bearer mode pass-through) opens the line's COM port and
// connects at once: LINE_REPLY, then LINE_CALLSTATE proceeding and
// connected. "comm/datamodem" of the call gives its comm handle
// (CommHandles.h), which the caller closes. A port that cannot be opened
// disconnects the call (reason "unavailable").
//
// Results are TapiTypes.h's: 0, a request id, or a negative error code. The
// texts of the error codes are built in (TapiErrorText). All calls may come
// from any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/resources/ResourceTable.h"
#include "platform/tapi/TapiTypes.h"

namespace plat::tapi {

LineResult lineInitializeEx(HLineApp* app, std::uintptr_t instance, LineCallback callback, const char* appName,
                            std::uint32_t* numDevs, std::uint32_t* apiVersion, LineInitializeExParams* params);
LineResult lineInitialize(HLineApp* app, std::uintptr_t instance, LineCallback callback, const char* appName,
                          std::uint32_t* numDevs);
LineResult lineShutdown(HLineApp app);
LineResult lineNegotiateAPIVersion(HLineApp app, std::uint32_t device, std::uint32_t low, std::uint32_t high,
                                   std::uint32_t* apiVersion, LineExtensionId* extension);
LineResult lineGetDevCaps(HLineApp app, std::uint32_t device, std::uint32_t apiVersion, std::uint32_t extVersion,
                          LineDevCaps* caps);
// The line's icon (deviceClass may be null).
LineResult lineGetIcon(std::uint32_t device, const char* deviceClass, std::shared_ptr<const ResourceImage>* icon);
LineResult lineOpen(HLineApp app, std::uint32_t device, HLine* line, std::uint32_t apiVersion, std::uint32_t extVersion,
                    std::uintptr_t callbackInstance, std::uint32_t privileges, std::uint32_t mediaModes,
                    const LineCallParams* params);
LineResult lineClose(HLine line);
LineResult lineMakeCall(HLine line, HCall* call, const char* destination, std::uint32_t countryCode,
                        const LineCallParams* params);
LineResult lineDrop(HCall call, const char* userInfo, std::uint32_t size);
LineResult lineDeallocateCall(HCall call);
LineResult lineSetCallParams(HCall call, std::uint32_t bearerMode, std::uint32_t minRate, std::uint32_t maxRate,
                             const void* dialParams);
// select kSelectLine (line), kSelectCall (call).
LineResult lineGetID(HLine line, std::uint32_t addressId, HCall call, std::uint32_t select, VarString* id,
                     const char* deviceClass);
// Waits up to timeoutMs (platform clock) for a message of the event form.
LineResult lineGetMessage(HLineApp app, LineMessage* message, std::uint32_t timeoutMs);

// A text for every error code of TapiTypes.h ("" for 0 and request ids).
[[nodiscard]] std::string TapiErrorText(LineResult code);

}  // namespace plat::tapi
