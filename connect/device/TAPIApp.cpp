/*
 * Opens a telephony session, receives its messages and answers questions about the line devices.
 * Initialize fills lineApp_, apiVersion_ and lineDevices_, on which the queries depend, so it has
 * to come first. In the event form a thread runs BackTAPI and BackTAPIMessage and hands each
 * message to DispatchLineMessage; in the callback form LineCallback receives them. The device
 * queries build on GetDevCaps, which negotiates a version for the device before reading its
 * record. Devices are numbered from 0 to lineDevices_ - 1.
 */
#include "connect/device/TAPIApp.h"

#include <cstring>

#include "connect/device/DeviceStrings.h"
#include "platform/core/Errors.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/Tapi.h"

namespace nuvgprs {

namespace tapi = plat::tapi;
namespace ids = device_strings;

// A std::string must not be built from a null pointer, so a missing name becomes an empty one.
CTAPIApp::CTAPIApp(CLogClient* log, const char* appName) : log_(log), appName_(appName != nullptr ? appName : "") {}

CTAPIApp::~CTAPIApp() {
  if (thread_) {
    thread_->RequestStop();
    (void)thread_->Join();
    thread_.reset();
  }
  ShutDown();
}

void CTAPIApp::LogTapiError(char level, const char* method, const char* api, tapi::LineResult code) const {
  LogTraceRes(log_, level, 2, ids::kTapiError, method, api, static_cast<std::uint32_t>(code), tapi::TapiErrorText(code));
}

int CTAPIApp::Initialize() {
  LogTraceRes(log_, 'D', 1, ids::kTapiInit);
  const nuvtapi::LineAppStart start = nuvtapi::StartLineApp(appName_.c_str(), &CTAPIApp::LineCallback);
  apiVersion_ = start.apiVersion;
  if (start.result != 0) {
    LogTapiError('E', "CTAPIApp::Initialize", "lineInitializeEx", start.result);
    // A zero handle turns ShutDown into a no-op, and zero devices make the searches below end
    // without a TAPI call.
    lineApp_ = 0;
    lineDevices_ = 0;
    return 0;
  }
  lineApp_ = start.app;
  lineDevices_ = start.devices;
  LogTraceRes(log_, 'D', 1, ids::kTapiDevices, lineDevices_);
  LogTraceRes(log_, 'D', 1, ids::kTapiVersion, apiVersion_);
  if (start.callbackForm) return 1;
  // Set before the thread starts, because BackTAPIMessage reads it there without a lock.
  tapiEvent_ = start.messageEvent;
  thread_ = std::make_unique<plat::Thread>();
  // The thread keeps its own copy of the handle: ShutDown clears the member
  // while the thread may still be reading the provider's last answer.
  if (!thread_->Start([this, app = lineApp_](plat::StopToken stop) { BackTAPI(stop, app); }, "CTAPIApp::BackTAPI")) {
    LogTraceResError(log_, 'E', 2, ids::kErrorMethod, plat::LastError(), "CTAPIApp::Initialize", "_beginthreadex");
    // The session itself is open, so the result is still 1 and queries can be made;
    // HasMessageThread() is false from here on.
    thread_.reset();
  }
  return 1;
}

void CTAPIApp::BackTAPI(const plat::StopToken& stop, tapi::HLineApp app) {
  const char* const name = "CTAPIApp::BackTAPI";
  LogTraceRes(log_, 'D', 2, ids::kThreadStart, name, static_cast<std::uint32_t>(plat::CurrentThreadId()));
  BackTAPIMessage(stop, app);
  LogTraceRes(log_, 'D', 2, ids::kThreadEnd, name, static_cast<std::uint32_t>(plat::CurrentThreadId()));
}

void CTAPIApp::BackTAPIMessage(const plat::StopToken& stop, tapi::HLineApp app) {
  nuvtapi::RunLineMessages(
      stop, tapiEvent_, app, [this](const tapi::LineMessage& message) { DispatchLineMessage(message); },
      [this](tapi::LineResult result) { LogTapiError('W', "CTAPIApp::BackTAPIMessage", "lineGetMessage", result); });
}

void CTAPIApp::DispatchLineMessage(const tapi::LineMessage& message) const {
  nuvtapi::DeliverLineMessage(log_, message, {ids::kTapiHandlerFailed, ids::kLineUnknown});
}

// Static because TAPI takes a plain function pointer, which cannot carry an object.
void CTAPIApp::LineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                            std::uintptr_t p2, std::uintptr_t p3) {
  nuvtapi::DeliverLineCallback(device, message, instance, p1, p2, p3);
}

void CTAPIApp::ShutDown() {
  if (lineApp_ == 0) return;
  LogTraceRes(log_, 'D', 1, ids::kTapiShutdown);
  const tapi::LineResult result = tapi::lineShutdown(lineApp_);
  if (result != 0) LogTapiError('W', "CTAPIApp::ShutDown", "lineShutdown", result);
  // Cleared even when lineShutdown failed, so the handle is not shut down a second time, for
  // instance by the destructor after an explicit call.
  lineApp_ = 0;
}

int CTAPIApp::NegociateAPIVersion(std::uint32_t device, std::uint32_t* version) {
  tapi::LineExtensionId extension{};
  const tapi::LineResult result =
      tapi::lineNegotiateAPIVersion(lineApp_, device, kFallbackApiVersion, apiVersion_, version, &extension);
  if (result == 0) return 1;
  LogTapiError('W', "CTAPIApp::NegociateAPIVersion", "lineNegotiateAPIVersion", result);
  return 0;
}

int CTAPIApp::GetDevCaps(std::uint32_t device, TapiRecord* caps) {
  caps->clear();
  std::uint32_t version = 0;
  if (!NegociateAPIVersion(device, &version)) return 0;
  const tapi::LineResult result = nuvtapi::GetLineDevCaps(lineApp_, device, version, caps);
  if (result != 0) {
    LogTapiError('W', "CTAPIApp::GetDevCaps", "lineGetDevCaps", result);
    return 0;
  }
  // A call that succeeds but leaves no data counts as a failure, so 1 promises a non-empty record.
  return caps->empty() ? 0 : 1;
}

void CTAPIApp::LogDevCaps(std::uint32_t device, const TapiRecord& caps) {
  // A shorter record does not hold the whole fixed part, and the copy below would read past its
  // end.
  if (caps.size() < sizeof(tapi::LineDevCaps)) return;
  tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  // The trace counts from 1: device 0 appears as "Dev  1".
  const std::uint32_t n = device + 1;
  LogTrace(log_, 'D', 1, "Dev %2u : Line ID      = %08x", n, head.permanentLineId);
  // Texts lie behind the fixed part at offsets from the record's start, so the whole record is
  // passed along with the offset and size from the head.
  LogTrace(log_, 'D', 1, "Dev %2u : Provider     = %s", n, plat::tapi::RecordText(caps, head.providerInfoOffset, head.providerInfoSize));
  LogTrace(log_, 'D', 1, "Dev %2u : Line Name    = %s", n, plat::tapi::RecordText(caps, head.lineNameOffset, head.lineNameSize));
  LogTrace(log_, 'D', 2, "Dev %2u : Bearer Modes = %s", n, plat::tapi::BearerModeNames(head.bearerModes));
  LogTrace(log_, 'D', 2, "Dev %2u : Max rate     = %lu", n, head.maxRate);
  LogTrace(log_, 'D', 2, "Dev %2u : Media Modes  = %s", n, plat::tapi::MediaModeNames(head.mediaModes));
}

int CTAPIApp::FindDeviceByPermanentID(std::uint32_t permanentId) {
  for (std::uint32_t device = 0; device < lineDevices_; ++device) {
    TapiRecord caps;
    // One unreadable line does not end the search. The result is the device number, where 0 is a
    // valid hit, so callers must test for -1.
    if (!GetDevCaps(device, &caps)) continue;
    tapi::LineDevCaps head{};
    std::memcpy(&head, caps.data(), sizeof head);
    if (head.permanentLineId == permanentId) return static_cast<int>(device);
  }
  return -1;
}

int CTAPIApp::GetIcon(std::uint32_t device, std::shared_ptr<const plat::ResourceImage>* icon) {
  icon->reset();
  const tapi::LineResult result = tapi::lineGetIcon(device, nullptr, icon);
  if (result == 0) return 1;
  LogTapiError('W', "CTAPIApp::GetIcon", "lineGetIcon", result);
  // Drops whatever a failed call may have stored, so that 0 always comes with an empty pointer.
  icon->reset();
  return 0;
}

int CTAPIApp::ListDevices(std::vector<std::int32_t>* list) {
  std::vector<std::int32_t> found;
  for (std::uint32_t device = 0; device < lineDevices_; ++device) {
    TapiRecord caps;
    if (!GetDevCaps(device, &caps)) continue;
    LogDevCaps(device, caps);
    found.push_back(static_cast<std::int32_t>(device));
  }
  const bool any = !found.empty();
  // With devices 0 and 2 readable the list is 0, 2, -1, one entry longer than the number of lines.
  // any is taken first, since the end mark would make the list look non-empty.
  if (any) found.push_back(-1);
  if (list != nullptr) *list = std::move(found);
  return any ? 1 : 0;
}

}  // namespace nuvgprs
