/*
 * Runs the phone manager's TAPI line application and finds which COM port each modem device sits
 * on. Initialize must come first: it sets lineApp_, apiVersion_ and devices_, on which the later
 * device queries rest. Line messages then arrive either through LineCallback or on the BackTAPI
 * thread, depending on the form the start chose. EnumModemPorts walks the devices, keeps the data
 * modems and asks GetCOMPort for each, which tries the modem itself before the registry. ShutDown
 * or the destructor ends the line application.
 */
#include "phonemanager/access/transport/TAPIApp.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "phonemanager/access/transport/TAPILine.h"
#include "phonemanager/access/transport/TAPIModem.h"
#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/registry/RegKey.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiRecords.h"
#include "platform/text/CaseMapping.h"

namespace dravinsel {

namespace tapi = plat::tapi;
namespace ids = transport_strings;

namespace {

// Bounds a text of a capability record to the bytes the record holds.
std::string TapiCapsText(const TapiRecord& caps, std::uint32_t offset, std::uint32_t size) {
  return tapi::RecordText(caps, offset, size);
}

}  // namespace

CTAPIApp::CTAPIApp(nuvgprs::CLogClient* log, const char* appName) : log_(log), appName_(appName ? appName : "") {}

// The thread is joined before ShutDown and before the members go, because it delivers messages
// through this object and waits on messageEvent_.
CTAPIApp::~CTAPIApp() {
  if (thread_) {
    thread_->RequestStop();
    (void)thread_->Join();
    thread_.reset();
  }
  ShutDown();
}

TapiRecord CTAPIApp::ReallocTapiStruct(const TapiRecord* old, std::uint32_t size, std::uint32_t extra) {
  return tapi::ReallocTapiStruct(old, size, extra);
}

// Answers 0 for text that names no port, so 0 is never a usable number. "COM12:" gives 12, "com3"
// gives 3, and "COM" alone gives 0 because no digit moved the position on from 3.
std::uint32_t CTAPIApp::ParseCOMNumber(std::string_view text) {
  if (text.size() < 3 || plat::AnsiCompareNoCase(text.substr(0, 3), "COM") != 0) return 0;
  std::uint32_t number = 0;
  std::size_t at = 3;
  // Stopping at position 12 allows nine digits at most, so the largest result, 999999999, fits in
  // 32 bits.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0 && at < 12; ++at)
    number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
  return at == 3 ? 0 : number;
}

void CTAPIApp::LogTapiError(char level, const char* method, const char* api, tapi::LineResult code) const {
  nuvgprs::LogTraceRes(log_, level, 2, ids::kTapiError, method, api, static_cast<std::uint32_t>(code),
                       tapi::TapiErrorText(code));
}

int CTAPIApp::Initialize() {
  nuvgprs::LogTraceRes(log_, 'D', 1, ids::kTapiInit);
  const nuvtapi::LineAppStart start = nuvtapi::StartLineApp(appName_.c_str(), &CTAPIApp::LineCallback);
  apiVersion_ = start.apiVersion;
  devices_ = start.devices;
  // The version and device count are stored even when the start failed; lineApp_ at 0 is what
  // marks the application as not running, and ShutDown then has nothing to do.
  if (start.result != 0) {
    LogTapiError('E', "CTAPIApp::Initialize", "lineInitializeEx", start.result);
    lineApp_ = 0;
    return 0;
  }
  lineApp_ = start.app;
  nuvgprs::LogTraceRes(log_, 'D', 1, ids::kTapiDevices, devices_);
  nuvgprs::LogTraceRes(log_, 'D', 1, ids::kTapiVersion, apiVersion_);
  // In the callback form TAPI calls LineCallback itself, so neither an event nor a thread is
  // needed.
  if (start.callbackForm) return 1;
  messageEvent_ = start.messageEvent;
  thread_ = std::make_unique<plat::Thread>();
  // The thread keeps its own copy of the handle: ShutDown may clear the
  // member while the thread still waits for the provider's last answer.
  if (!thread_->Start([this, app = lineApp_](plat::StopToken stop) { BackTAPI(stop, app); }, "CTAPIApp::BackTAPI")) {
    nuvgprs::LogTraceResError(log_, 'E', 2, ids::kErrorMethod, plat::LastError(), "CTAPIApp::Initialize",
                              "_beginthread");
    thread_.reset();
  }
  return 1;
}

// Body of the message thread, used in the event form only. It works with the handle passed in, not
// with lineApp_, and a failed fetch of a message is traced as a warning.
void CTAPIApp::BackTAPI(const plat::StopToken& stop, tapi::HLineApp app) {
  const char* const name = "CTAPIApp::BackTAPI";
  nuvgprs::LogTraceRes(log_, 'D', 2, ids::kThreadStart, name, static_cast<std::uint32_t>(plat::CurrentThreadId()));
  nuvtapi::RunLineMessages(
      stop, messageEvent_, app, [this](const tapi::LineMessage& message) { DispatchLineMessage(message); },
      [this](tapi::LineResult result) { LogTapiError('W', "CTAPIApp::BackTAPIMessage", "lineGetMessage", result); });
  nuvgprs::LogTraceRes(log_, 'D', 2, ids::kThreadEnd, name, static_cast<std::uint32_t>(plat::CurrentThreadId()));
}

void CTAPIApp::DispatchLineMessage(const tapi::LineMessage& message) const {
  nuvtapi::DeliverLineMessage(log_, message, {ids::kTapiMessageFailed, ids::kLineGone});
}

// Static, as TAPI calls it through a plain function pointer; it has no object and therefore no
// trace client to write to.
void CTAPIApp::LineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                            std::uintptr_t p2, std::uintptr_t p3) {
  nuvtapi::DeliverLineCallback(device, message, instance, p1, p2, p3);
}

// Does nothing when the start failed or the application was already shut down. The handle is
// cleared even if lineShutdown reports an error, so it is not shut down twice.
void CTAPIApp::ShutDown() {
  if (lineApp_ == 0) return;
  nuvgprs::LogTraceRes(log_, 'D', 1, ids::kTapiShutdown);
  const tapi::LineResult result = tapi::lineShutdown(lineApp_);
  if (result != 0) LogTapiError('W', "CTAPIApp::ShutDown", "lineShutDown", result);
  lineApp_ = 0;
}

// Offers the range from kFallbackApiVersion up to the version agreed at the start. The answer
// holds for this device only, so GetDevCaps negotiates anew on each call.
int CTAPIApp::NegociateAPIVersion(std::uint32_t device, std::uint32_t* version) {
  tapi::LineExtensionId extension{};
  const tapi::LineResult result =
      tapi::lineNegotiateAPIVersion(lineApp_, device, kFallbackApiVersion, apiVersion_, version, &extension);
  if (result == 0) return 1;
  LogTapiError('W', "CTAPIApp::NegociateAPIVersion", "lineNegotiateAPIVersion", result);
  return 0;
}

int CTAPIApp::GetDevCaps(std::uint32_t device, TapiRecord* caps) {
  // Emptied first, so a device that fails negotiation cannot leave an earlier device's record in
  // the caller's hands.
  caps->clear();
  std::uint32_t version = 0;
  if (!NegociateAPIVersion(device, &version)) return 0;
  const tapi::LineResult result = nuvtapi::GetLineDevCaps(lineApp_, device, version, caps);
  if (result != 0) {
    LogTapiError('W', "CTAPIApp::GetDevCaps", "lineGetDevCaps", result);
    return 0;
  }
  // A successful call that delivered no record still counts as a failure, so callers may take 1 to
  // mean there is data.
  return caps->empty() ? 0 : 1;
}

std::string CTAPIApp::BearerModeNames(std::uint32_t modes) { return tapi::BearerModeNames(modes); }

std::string CTAPIApp::MediaModeNames(std::uint32_t modes) { return tapi::MediaModeNames(modes); }

void CTAPIApp::LogDevCaps(std::uint32_t device, const TapiRecord& caps) {
  // A record shorter than the fixed head is passed over, since its fields could not be copied. The
  // texts lie behind the head and are reached by offset and size from the start of the whole
  // record.
  if (caps.size() < sizeof(tapi::LineDevCaps)) return;
  tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  // Traces count devices from 1, while TAPI counts from 0: device 0 is written as "Dev  1".
  const std::uint32_t n = device + 1;
  nuvgprs::LogTrace(log_, 'D', 1, "Dev %2u : Line ID      = %08x", n, head.permanentLineId);
  const std::string provider = TapiCapsText(caps, head.providerInfoOffset, head.providerInfoSize);
  if (!provider.empty()) nuvgprs::LogTrace(log_, 'D', 1, "Dev %2u : Provider     = %s", n, provider);
  const std::string name = TapiCapsText(caps, head.lineNameOffset, head.lineNameSize);
  if (!name.empty()) nuvgprs::LogTrace(log_, 'D', 1, "Dev %2u : Line Name    = %s", n, name);
  const std::string bearers = BearerModeNames(head.bearerModes);
  if (!bearers.empty()) nuvgprs::LogTrace(log_, 'D', 2, "Dev %2u : Bearer Modes = %s", n, bearers);
  nuvgprs::LogTrace(log_, 'D', 2, "Dev %2u : Max rate     = %lu", n, head.maxRate);
  const std::string media = MediaModeNames(head.mediaModes);
  if (!media.empty()) nuvgprs::LogTrace(log_, 'D', 2, "Dev %2u : Media Modes  = %s", n, media);
}

std::uint32_t CTAPIApp::PermanentLineIdOf(const TapiRecord& caps) {
  if (caps.size() < sizeof(tapi::LineDevCaps)) return 0;
  tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  return head.permanentLineId;
}

std::string CTAPIApp::LineNameOf(const TapiRecord& caps) {
  if (caps.size() < sizeof(tapi::LineDevCaps)) return {};
  tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  return TapiCapsText(caps, head.lineNameOffset, head.lineNameSize);
}

// The first match wins, and devices that give no capabilities are skipped. None found is -1,
// because 0 is a valid device index.
int CTAPIApp::FindDeviceByPermanentID(std::uint32_t permanentId) {
  for (std::uint32_t device = 0; device < devices_; ++device) {
    TapiRecord caps;
    if (!GetDevCaps(device, &caps)) continue;
    if (PermanentLineIdOf(caps) == permanentId) return static_cast<int>(device);
  }
  return -1;
}

int CTAPIApp::GetIcon(std::uint32_t device, std::shared_ptr<const plat::ResourceImage>* icon) {
  icon->reset();
  const tapi::LineResult result = tapi::lineGetIcon(device, nullptr, icon);
  if (result == 0) return 1;
  LogTapiError('W', "CTAPIApp::GetIcon", "lineGetIcon", result);
  icon->reset();
  return 0;
}

// Tries three sources in turn, each only while the number is still 0: the port name the open modem
// reports, the driver's "AttachedTo" value, then a registry search by driver key. A modem that
// cannot be opened gives 0 without a look at the registry.
std::uint32_t CTAPIApp::GetCOMPort(std::uint32_t device) {
  CTAPIModem modem(log_, this, device);
  // Asks for no call privilege: the line is opened for queries, not to take or place calls.
  if (!modem.Open(tapi::kPrivilegeNone, tapi::kMediaUnknown)) return 0;
  std::uint32_t number = 0;
  TapiRecord id;
  if (modem.GetID(&id, "comm/datamodem/portname")) {
    tapi::VarString head{};
    std::memcpy(&head, id.data(), sizeof head);
    // At most 31 bytes of the reported name are looked at, however long the driver says it is.
    number = ParseCOMNumber(TapiCapsText(id, head.stringOffset, std::min<std::uint32_t>(head.stringSize, 31)));
  }
  plat::RegBytes attached;
  if (number == 0 && modem.GetDriverInfo(nullptr, "AttachedTo", &attached)) {
    const std::string text(attached.begin(), attached.end());
    // Passing the text as a C string cuts it at the first zero byte, which registry data may carry
    // at its end.
    number = ParseCOMNumber(text.c_str());
  }
  std::string key;
  if (number == 0 && modem.GetDriverKey(&key)) {
    // The key's last two components name the driver ("Modem\0003").
    const std::size_t last = key.find_last_of('\\');
    // A backslash at position 0 has nothing before it, and last - 1 would wrap round to a search
    // of the whole string, so that case is caught first. A key with a single backslash, such as
    // "Modem\0003", has no earlier one and is used whole.
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : key.find_last_of('\\', last - 1);
    const std::string driver = before == std::string::npos ? key : key.substr(before + 1);
    for (const char* enumerator : {"PCMCIA", "USB", "USBPORTS", "INFRARED", "PCI"}) {
      number = GetCOMPortFromPCMCIADriver(enumerator, driver);
      if (number != 0) break;
    }
  }
  return number;
}

// Walks two levels under Enum\<enumerator>, device and then instance, for an entry whose Driver
// value equals the given one regardless of case. Its PORTNAME gives the number; an entry that
// matches but names no COM port does not end the search.
std::uint32_t CTAPIApp::GetCOMPortFromPCMCIADriver(std::string_view enumerator, std::string_view driver) {
  const char* const method = "CTAPISerialDev::GetCOMPortFromPCMCIADriver";
  const plat::RegKey root = plat::RegKey::Open(plat::HKeyLocalMachine, "Enum\\" + std::string(enumerator));
  if (!root.valid()) {
    // A missing enumerator key just means that this machine has no such bus, so it is not traced.
    if (root.error() != plat::err::FileNotFound)
      nuvgprs::LogTraceResError(log_, 'W', 2, ids::kErrorMethod, root.error(), method, "RegOpenKeyEx");
    return 0;
  }
  // Collects the names of one level before the caller goes deeper. An error other than the end of
  // the list is traced and ends the listing, but the names read so far are still used.
  auto subKeys = [&](const plat::RegKey& key) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
      std::string name;
      const plat::ErrorCode error = key.EnumSubKey(i, &name);
      if (error == plat::err::NoMoreItems) break;
      if (error != plat::err::Success) {
        nuvgprs::LogTraceResError(log_, 'W', 2, ids::kErrorMethod, error, method, "RegEnumKeyEx");
        break;
      }
      names.push_back(std::move(name));
    }
    return names;
  };
  for (const std::string& deviceName : subKeys(root)) {
    const plat::RegKey deviceKey = plat::RegKey::Open(root.handle(), deviceName);
    if (!deviceKey.valid()) continue;
    for (const std::string& instance : subKeys(deviceKey)) {
      const plat::RegKey key = plat::RegKey::Open(deviceKey.handle(), instance);
      if (!key.valid() || plat::AnsiCompareNoCase(key.GetString("Driver"), driver) != 0) continue;
      const std::uint32_t number = ParseCOMNumber(key.GetString("PORTNAME"));
      if (number != 0) return number;
    }
  }
  return 0;
}

// Lists device indexes, not COM numbers. With modems at devices 0 and 2, the list becomes 0, 2, -1
// and the result is 2: the end mark is not counted, and an empty list gets none.
std::uint32_t CTAPIApp::EnumModemPorts(std::vector<std::int32_t>* list) {
  std::vector<std::int32_t> found;
  for (std::uint32_t device = 0; device < devices_; ++device) {
    TapiRecord caps;
    if (!GetDevCaps(device, &caps)) continue;
    tapi::LineDevCaps head{};
    std::memcpy(&head, caps.data(), sizeof head);
    // Both bits are required: the line must pass commands straight through to the modem and must
    // carry data-modem calls.
    if ((head.bearerModes & tapi::kBearerPassThrough) == 0 || (head.mediaModes & tapi::kMediaDataModem) == 0) continue;
    LogDevCaps(device, caps);
    const std::uint32_t n = device + 1;
    // A modem whose port stays unknown is traced as an error and left out of the list, but its
    // driver key is still traced below to help find the cause.
    if (const std::uint32_t com = GetCOMPort(device); com != 0) {
      nuvgprs::LogTrace(log_, 'L', 1, "Dev %2u : Port ID      = COM%lu", n, com);
      found.push_back(static_cast<std::int32_t>(device));
    } else {
      nuvgprs::LogTrace(log_, 'E', 1, "Dev %2u : Port ID      = ?", n);
    }
    CTAPIModem modem(log_, this, device);
    std::string key;
    if (modem.GetDriverKey(&key)) nuvgprs::LogTrace(log_, 'L', 2, "Dev %2u : Driver Key   = HKLM\\%s", n, key);
  }
  const auto count = static_cast<std::uint32_t>(found.size());
  if (!found.empty()) found.push_back(-1);
  if (list != nullptr) *list = std::move(found);
  return count;
}

}  // namespace dravinsel
