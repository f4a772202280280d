/*
 * Drives wireless adapters by NDIS OID requests, sent through entry points bound from a kit
 * library or, when that cannot open the adapter, through its device file. DetectMedium enumerates
 * and describes the adapters and publishes the device list; DetectMac scans with one of them and
 * fills the network arrays; WiFiNetworkListFind gives an index into those arrays, and SetNDISInfos
 * uses it to join a network. Requests pick their route by deviceFile_, which OpenAdapter sets and
 * CloseAdapter clears, so one adapter is to be closed before the next is opened. The instance
 * count, enumeration tick and service flag are shared by all objects.
 */
#include "connect/network/wifi/NDISGeneric.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "connect/app/tracelog/LogSinkFlags.h"
#include "connect/network/MessagePump.h"
#include "connect/network/wifi/WiFiTexts.h"
#include "platform/clock/Clock.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"

namespace nuvgprs {
namespace {

// Must stay in upper case: HasDevicePrefix raises only the name's characters before comparing.
constexpr std::string_view kNdisDevicePrefix = "\\DEVICE\\";
constexpr std::string_view kNdisFilePrefix = "\\\\.\\";
constexpr std::string_view kNdisSourceFile = "NDISGeneric.cpp";
constexpr std::uint32_t kNdisScratchSize = 2048;
constexpr std::uint32_t kWindowsInvalidFunction = 1;
constexpr std::uint32_t kServiceMissing = 1060;
constexpr std::uint32_t kServiceWaitMs = 2000;
constexpr std::uint32_t kServiceAlreadyRunning = 1056;

// Counts live objects; the destructor that brings it to zero empties the device list.
std::atomic<int> ndisInstances{0};
std::atomic<std::uint64_t> firstEnumerationTick{0};  // 0: none kept yet
// Milliseconds that must pass after firstEnumerationTick before RetrieveBoardDesc will open an
// adapter. DetectMedium sets it to 2000 on Windows 95 and 98 and to 0 elsewhere.
std::atomic<std::uint32_t> enumerationDelayMs{0};
// Set when a stop request is accepted and cleared when the service is started or found running. It
// is kept outside the objects, so a later instance still sees what an earlier one did.
std::atomic<bool> wzcStoppedByUs{false};

// Needs at least one character after the prefix, so callers can cut the prefix and still have a
// name. "\Device\{1}" passes whatever its case, while "\DEVICE\" alone fails.
bool HasDevicePrefix(std::string_view name) {
  if (name.size() <= kNdisDevicePrefix.size()) return false;
  for (std::size_t i = 0; i < kNdisDevicePrefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != kNdisDevicePrefix[i]) return false;
  return true;
}

// Reads exactly six bytes, so the pointer must cover them. The bytes 00 0A 1B 2C 3D 4E become
// "00.0A.1B.2C.3D.4E", 17 characters and a terminator in a buffer of 32.
std::string MacText(const std::uint8_t* mac) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return text;
}

// Closes an adapter on every way out of an operation.
class OpenAdapterScope {
 public:
  // Holds a reference, so the CNDIS_Generic must outlive the scope; the scope takes over the duty
  // to close the handle.
  OpenAdapterScope(CNDIS_Generic& ndis, NdisHandle h) : ndis_(ndis), h_(h) {}
  ~OpenAdapterScope() { ndis_.CloseAdapter(h_); }
  // A copy would close the same handle a second time.
  OpenAdapterScope(const OpenAdapterScope&) = delete;
  OpenAdapterScope& operator=(const OpenAdapterScope&) = delete;

 private:
  CNDIS_Generic& ndis_;
  NdisHandle h_;
};

}  // namespace

// Folds the platform flag and version numbers into one small code that the rest of the file
// compares against. On the NT platform 5.0 gives 5, 5.1 and 5.2 give 6, any 6.x gives 7, and a
// major such as 10 falls through to 9. Off it, 4.0 gives 0, 4.10 gives 1 and 4.90 gives 2; 8 and
// 10 stand for versions not told apart.
int GetWindowsVersionCode() {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  if (!v.ntPlatform) {
    if (v.major != 4) return 10;
    if (v.minor == 0) return 0;
    if (v.minor == 10) return 1;
    if (v.minor == 90) return 2;
    return 8;
  }
  if (v.major == 3) return 3;
  if (v.major == 4) return 4;
  if (v.major == 5) return v.minor == 0 ? 5 : 6;
  if (v.major == 6) return 7;
  return 9;
}

// Code 2 (version 4.90) is left out on purpose of the test, so it takes the same enumeration path
// as the NT systems.
bool IsWindows95or98() {
  const int code = GetWindowsVersionCode();
  return code == 0 || code == 1;
}

// Addresses bound from the kit library by the constructor. They stay null when the library did not
// load, so each is tested before it is called.
struct CNDIS_Generic::KitEntries {
  plat::wlan::kit::OpenEnumeration openEnumeration = nullptr;
  plat::wlan::kit::OpenEnumerationEx openEnumerationEx = nullptr;
  plat::wlan::kit::CloseEnumeration closeEnumeration = nullptr;
  plat::wlan::kit::GetFirstAdapterInfoHandle firstInfo = nullptr;
  plat::wlan::kit::GetNextAdapterInfoHandle nextInfo = nullptr;
  plat::wlan::kit::CloseAdapterInfoHandle closeInfo = nullptr;
  plat::wlan::kit::CloseAdapter closeAdapter = nullptr;
  plat::wlan::kit::MakeNdisRequest makeRequest = nullptr;
  plat::wlan::kit::GetLastError lastError = nullptr;
  plat::wlan::kit::QueryAdapterName friendlyName = nullptr;
  plat::wlan::kit::QueryAdapterName ndisName = nullptr;
  plat::wlan::kit::OpenAdapterA openAdapter = nullptr;

  // Gives 0 when the entry is not bound, so error paths can call it even if the library never
  // loaded, as they do after a failed device file open.
  [[nodiscard]] std::uint32_t LastError() const { return lastError != nullptr ? lastError() : 0; }
};

// With no channel given, the object starts a log of its own; otherwise it borrows the caller's
// channel, which must stay valid while it is in use. A library that fails to load is not fatal:
// linked_ stays false, the methods that need the kit answer KitNotLoaded, and OpenAdapter falls
// back to the device file.
CNDIS_Generic::CNDIS_Generic(std::string_view kitLibrary, CLogClient* channel)
    : kitLibrary_(kitLibrary), kit_(std::make_unique<KitEntries>()) {
  if (channel == nullptr) {
    ownSink_ = CLogSink::Start(kLogFlagFile | kLogFlagOn,
                               plat::LocationPath(plat::Location::Temp) / "WiFiStartup.rlg", {}, 0);
    if (ownSink_) ownLog_ = std::make_unique<CLogClient>(0, ownSink_.get());
    // Null if the sink did not start, in which case the object runs with a null log_.
    log_ = ownLog_.get();
  } else {
    log_ = channel;
  }
  // Comes after log_ is chosen, because the loader is given that channel.
  link_ = std::make_unique<CDynaLink>(log_);
  linked_ = link_->LoadLibrary(kitLibrary);
  if (linked_) {
    LogTrace(log_, 'T', 2, "WiFi : Loading functions.");
    // Casts the untyped address to the type of the member it is stored in, so the member's
    // declared signature has to agree with the export named beside it.
    auto bind = [&](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(link_->GetProcAddress(name));
    };
    bind(kit_->openEnumeration, "MacEnum_OpenEnumeration");
    bind(kit_->openEnumerationEx, "MacEnum_OpenEnumerationEx");
    bind(kit_->closeEnumeration, "MacEnum_CloseEnumeration");
    bind(kit_->firstInfo, "MacEnum_GetFirstAdapterInfoHandle");
    bind(kit_->nextInfo, "MacEnum_GetNextAdapterInfoHandle");
    bind(kit_->closeInfo, "MacEnum_CloseAdapterInfoHandle");
    bind(kit_->closeAdapter, "W32N_CloseAdapter");
    bind(kit_->makeRequest, "W32N_MakeNdisRequest");
    bind(kit_->lastError, "W32N_GetLastError");
    bind(kit_->friendlyName, "MacEnum_QueryAdapterFriendlyName_A");
    bind(kit_->ndisName, "MacEnum_QueryAdapterNdisName_A");
    bind(kit_->openAdapter, "W32N_OpenAdapterA");
    LogTrace(log_, 'T', 2, "WiFi : Windows version %d.", GetWindowsVersionCode());
  } else {
    Warn("CNDIS_Generic::CNDIS_Generic", "IsLinked");
  }
  // Counted whether or not the library loaded, so that it balances the unconditional decrement in
  // the destructor.
  ++ndisInstances;
}

// The last object to go clears the shared device list; an earlier one only drops the current
// device, leaving the list for the objects still alive.
CNDIS_Generic::~CNDIS_Generic() {
  if (--ndisInstances == 0) {
    ReplaceWiFiDeviceList({});
  } else {
    ForgetCurrentWiFiDevice();
  }
  // The client was built on the sink's address, so it is released before the sink is stopped.
  if (ownLog_) {
    LogTrace(log_, 'T', 2, "Application terminated");
    ownLog_.reset();
    ownSink_->Stop();
  }
  link_.reset();
}

int CNDIS_Generic::InstanceCount() { return ndisInstances.load(); }

// Zero means that no tick is kept, so the next DetectMedium that finds an adapter records a new
// one and the start-up delay counts from there.
void CNDIS_Generic::ForgetFirstEnumerationTick() { firstEnumerationTick = 0; }

// Moves tracing to another channel. An own start-up log is first closed in order: last line,
// statistics, client, then the sink the client points to. On later calls, with no own log left,
// just the pointer changes, and the caller keeps ownership of the channel.
void CNDIS_Generic::SetTraceChannel(CLogClient* channel) {
  if (ownLog_) {
    LogTrace(ownLog_.get(), 'T', 2, "Application terminated");
    ownLog_->WriteStatistics();
    ownLog_.reset();
    ownSink_->Stop();
    ownSink_.reset();
  }
  log_ = channel;
}

void CNDIS_Generic::Warn(std::string_view method, std::string_view function, std::uint32_t code) {
  LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, code, method, function);
}

// Tries the kit first and the device file second, and records in deviceFile_ which one succeeded,
// because the handle itself does not tell. A failed kit open is logged and is not final. The
// result must go to CloseAdapter of the same object before another adapter is opened, since there
// is one flag for all handles.
NdisHandle CNDIS_Generic::OpenAdapter(std::string_view ndisName) {
  if (ndisName.empty()) return kInvalidNdisHandle;
  if (linked_ && kit_->openAdapter != nullptr) {
    // The kit entry takes a terminated string, which a string_view does not promise.
    const std::string name(ndisName);
    const NdisHandle h = kit_->openAdapter(name.c_str());
    if (h != kInvalidNdisHandle) {
      deviceFile_ = false;
      return h;
    }
    Warn("CNDIS_Generic::OpenAdapter", "W32N_OpenAdapter", kit_->LastError());
  }
  // The device file: "\\.\" and the name without its device prefix, or the
  // whole name on Windows 98. A name without the prefix is never cut.
  std::string path(kNdisFilePrefix);
  // Code 1 is version 4.10, where the whole name follows "\\.\". Elsewhere "\DEVICE\{1}" becomes
  // "\\.\{1}", and a name without the prefix is refused.
  if (GetWindowsVersionCode() == 1) {
    path += ndisName;
  } else {
    if (!HasDevicePrefix(ndisName)) {
      Warn("CNDIS_Generic::OpenAdapter", "Invalid parms");
      return kInvalidNdisHandle;
    }
    path += ndisName.substr(kNdisDevicePrefix.size());
  }
  std::uint32_t error = 0;
  const NdisHandle h = plat::wlan::OpenDeviceFile(path, error);
  if (h == kInvalidNdisHandle) {
    Warn("CNDIS_Generic::OpenAdapter", "CreateFile", error);
    LogTrace(log_, 'W', 2, "WiFi : Device adapter %s from %s failed %ld.", path, std::string(ndisName),
             static_cast<long>(error));
    return kInvalidNdisHandle;
  }
  deviceFile_ = true;
  return h;
}

// Accepts the invalid handle and does nothing, so it can follow a failed open. The flag picks the
// matching close call and is then reset, which returns later requests to the kit route.
void CNDIS_Generic::CloseAdapter(NdisHandle h) {
  if (h == kInvalidNdisHandle) return;
  if (deviceFile_) {
    plat::wlan::CloseDeviceFile(h);
  } else if (kit_->closeAdapter != nullptr && kit_->closeAdapter(h) == 0) {
    (void)kit_->LastError();
  }
  deviceFile_ = false;
}

// Sends one request by the route the adapter was opened with and returns an NDIS status or, from
// the device file, possibly a Windows error code. Request, which most callers use, folds both into
// the wifierr codes.
std::uint32_t CNDIS_Generic::MakeNdisRequest(NdisHandle h, plat::wlan::W32N_REQUEST& request) {
  if (!deviceFile_) {
    // Without the entry, no request can be sent; this is reported as an ordinary NDIS failure.
    if (kit_->makeRequest == nullptr) return ndis::Failure;
    std::uint32_t status = kit_->makeRequest(h, &request, nullptr, 1);
    // A not-ready adapter gets up to three more tries, each after a wait of kNotReadyWaitMs, so
    // four requests go out at the most. Any other status ends the loop at once.
    for (int step = 1; step <= 3 && status == ndis::AdapterNotReady; ++step) {
      LogTrace(log_, 'W', 2, "WiFi : W32N_MakeNdisRequest returns NDIS_STATUS_ADAPTER_NOT_READY, nStep = %d.", step);
      PumpMessagesFor(kNotReadyWaitMs);
      status = kit_->makeRequest(h, &request, nullptr, 1);
    }
    // Still not ready after the fourth request: one more wait is spent, so a caller that goes on
    // to its next request does not hit the adapter immediately.
    if (status == ndis::AdapterNotReady) PumpMessagesFor(kNotReadyWaitMs);
    return status;
  }
  // Because of this, every Set method fails with RequestFailed on an adapter opened as a device
  // file, while the queries keep working.
  if (request.RequestType != 0) return kWindowsInvalidFunction;  // the device file answers queries only
  std::uint32_t error = 0;
  if (plat::wlan::QueryDeviceFile(h, request.Oid, request.InformationBuffer, request.InformationBufferLength,
                                  request.BytesWrittenOrRead, error))
    return ndis::Success;
  Warn("CNDIS_Generic::MakeNdisRequest", "DeviceIoControl", error);
  // A caller probing for a size passes no buffer and expects BufferTooShort with BytesNeeded
  // filled in. The device file does not answer that way by itself, so the answer is made up here:
  // if the scratch query writes 120 bytes, BytesNeeded becomes 120.
  if (request.InformationBuffer == nullptr) {
    // A size probe: ask again into scratch space to learn the size.
    const std::uint32_t oidValue = request.Oid;
    // Clears what the failed query may have left in the counters, keeping just the OID, which is
    // why it was saved first.
    request = plat::wlan::W32N_REQUEST{};
    request.Oid = oidValue;
    std::vector<std::uint8_t> scratch(kNdisScratchSize);
    std::uint32_t written = 0;
    if (plat::wlan::QueryDeviceFile(h, oidValue, scratch.data(), kNdisScratchSize, written, error)) {
      request.BytesNeeded = written;
      return ndis::BufferTooShort;
    }
  }
  return error;
}

// Common path of the OID methods. Passing needed marks the call as a size probe: a failure is then
// expected and not logged, and the caller reads the size from it. Too-short and invalid-length
// statuses come back as the raw NDIS value cast to int so a probe can recognise them; any other
// failure becomes RequestFailed.
int CNDIS_Generic::Request(NdisHandle h, bool set, std::uint32_t oidValue, void* buffer, std::uint32_t length,
                           std::string_view method, std::uint32_t* needed, std::uint32_t* written) {
  plat::wlan::W32N_REQUEST request{};
  request.RequestType = set ? 1 : 0;
  request.Oid = oidValue;
  request.InformationBuffer = buffer;
  request.InformationBufferLength = length;
  const std::uint32_t status = MakeNdisRequest(h, request);
  // Copied out before the status is examined, because a probe needs the size from a request that
  // failed.
  if (needed != nullptr) *needed = request.BytesNeeded;
  if (written != nullptr) *written = request.BytesWrittenOrRead;
  if (status != ndis::Success) {
    if (needed == nullptr) Warn(method, "MakeNdisRequest", status);
    return status == ndis::BufferTooShort || status == ndis::InvalidLength ? static_cast<int>(status)
                                                                           : wifierr::RequestFailed;
  }
  return wifierr::Success;
}

// Changes value on success only, so a caller may keep its previous figure when the adapter does
// not answer. The raw length codes Request can return are reduced to RequestFailed here.
int CNDIS_Generic::QueryDword(NdisHandle h, std::uint32_t oidValue, std::uint32_t& value, std::string_view method) {
  std::uint32_t v = 0;
  const int r = Request(h, false, oidValue, &v, sizeof v, method);
  if (r != wifierr::Success) return wifierr::RequestFailed;
  value = v;
  return wifierr::Success;
}

int CNDIS_Generic::SetDword(NdisHandle h, std::uint32_t oidValue, std::uint32_t value, std::string_view method) {
  // A local copy gives Request the writable pointer it takes.
  std::uint32_t v = value;
  return Request(h, true, oidValue, &v, sizeof v, method) == wifierr::Success ? wifierr::Success
                                                                             : wifierr::RequestFailed;
}

// Reads a DWORD status and logs it by name when it is one of the two known values, by number
// otherwise. An unknown value is still stored and still counts as success, so callers must not
// assume one of the two.
int CNDIS_Generic::QueryNamedStatus(NdisHandle h, std::uint32_t oidValue, std::int32_t& value,
                                    std::string_view method, std::string_view oidName, std::uint32_t firstValue,
                                    std::string_view firstName, std::uint32_t secondValue,
                                    std::string_view secondName) {
  std::uint32_t v = 0;
  if (QueryDword(h, oidValue, v, method) != 0) return wifierr::RequestFailed;
  value = static_cast<std::int32_t>(v);
  if (v == firstValue || v == secondValue)
    LogTrace(log_, 'T', 2, "WiFi : %s %s.", std::string(oidName), std::string(v == firstValue ? firstName : secondName));
  else
    LogTrace(log_, 'T', 2, "WiFi : %s unknown %lu.", std::string(oidName), v);
  return wifierr::Success;
}

// Gives 0 for connected and 1 for disconnected; RefreshAdapterRecord relies on 0 meaning
// connected.
int CNDIS_Generic::GetOID_GEN_MEDIA_CONNECT_STATUS(NdisHandle h, std::int32_t& value) {
  return QueryNamedStatus(h, oid::GenMediaConnectStatus, value, "CNDIS_Generic::GetOID_GEN_MEDIA_CONNECT_STATUS",
                          "OID_GEN_MEDIA_CONNECT_STATUS", 0, "NdisMediaStateConnected", 1,
                          "NdisMediaStateDisconnected");
}

int CNDIS_Generic::GetOID_GEN_HARDWARE_STATUS(NdisHandle h, std::int32_t& value) {
  return QueryNamedStatus(h, oid::GenHardwareStatus, value, "CNDIS_Generic::GetOID_GEN_HARDWARE_STATUS",
                          "OID_GEN_HARDWARE_STATUS", 0, "NdisHardwareStatusReady", 4, "NdisHardwareStatusNotReady");
}

int CNDIS_Generic::GetOID_GEN_LINK_SPEED(NdisHandle h, std::int32_t& value) {
  std::uint32_t v = 0;
  if (QueryDword(h, oid::GenLinkSpeed, v, "CNDIS_Generic::GetOID_GEN_LINK_SPEED") != 0) return wifierr::RequestFailed;
  value = static_cast<std::int32_t>(v);
  LogTrace(log_, 'T', 2, "WiFi : OID_GEN_LINK_SPEED %d.", value);
  return wifierr::Success;
}

// Answers in this class's own numbering, which swaps the adapter's 0 and 1.
int CNDIS_Generic::GetOID_802_11_INFRASTRUCTURE_MODE(NdisHandle h, std::uint32_t& value) {
  std::uint32_t v = 0;
  if (QueryDword(h, oid::Dot11InfrastructureMode, v, "CNDIS_Generic::GetOID_802_11_INFRASTRUCTURE_MODE") != 0)
    return wifierr::RequestFailed;
  // The adapter's 1 (infrastructure) becomes 0, its 0 (ad hoc) becomes 1, and anything else
  // becomes 2. SetOID_802_11_INFRASTRUCTURE_MODE applies the reverse and must be changed together
  // with this line.
  value = v == 1 ? 0 : (v == 0 ? 1 : 2);
  LogTrace(log_, 'T', 2, "WiFi : OID_802_11_INFRASTRUCTURE_MODE %lu.", value);
  return wifierr::Success;
}

// Reads into a local first, so ssid keeps its old content when the request fails or the answer is
// refused.
int CNDIS_Generic::GetOID_802_11_SSID(NdisHandle h, NDIS_802_11_SSID& ssid) {
  NDIS_802_11_SSID answer{};
  if (Request(h, false, oid::Dot11Ssid, &answer, sizeof answer, "CNDIS_Generic::GetOID_802_11_SSID") != 0)
    return wifierr::RequestFailed;
  // The length comes from the driver and later bounds the reading of the name, so one larger than
  // the field is rejected rather than cut.
  if (answer.SsidLength > kMaxSsidLength) {
    Warn("CNDIS_Generic::GetOID_802_11_SSID", "SsidLength", answer.SsidLength);
    return wifierr::RequestFailed;
  }
  ssid = answer;
  LogTrace(log_, 'T', 2, "WiFi : OID_802_11_SSID %s.", SsidText(ssid));
  return wifierr::Success;
}

// Taken by value, as Request needs a writable buffer. The whole structure is sent whatever the
// name's length, and an overlong length is refused before anything is logged or sent.
int CNDIS_Generic::SetOID_802_11_SSID(NdisHandle h, NDIS_802_11_SSID ssid) {
  if (ssid.SsidLength > kMaxSsidLength) return wifierr::InvalidArgument;
  LogTrace(log_, 'T', 2, "WiFi : Set OID_802_11_SSID : %s - %d.", SsidText(ssid), static_cast<int>(ssid.SsidLength));
  return Request(h, true, oid::Dot11Ssid, &ssid, sizeof ssid, "CNDIS_Generic::SetOID_802_11_SSID") == 0
             ? wifierr::Success
             : wifierr::RequestFailed;
}

// Sends the multicast list with no buffer and zero length, that is, with no address in it.
int CNDIS_Generic::SetOID_802_3_MULTICAST(NdisHandle h) {
  return Request(h, true, oid::Dot3MulticastList, nullptr, 0, "CNDIS_Generic::SetOID_802_3_MULTICAST") == 0
             ? wifierr::Success
             : wifierr::RequestFailed;
}

int CNDIS_Generic::SetOID_GEN_CURRENT_PACKET_FILTER(NdisHandle h) {
  return SetDword(h, oid::GenCurrentPacketFilter, 0x0B, "CNDIS_Generic::SetOID_GEN_CURRENT_PACKET_FILTER");
}

int CNDIS_Generic::SetOID_PNP_ENABLE_WAKE_UP(NdisHandle h) {
  return SetDword(h, oid::PnpEnableWakeUp, 2, "CNDIS_Generic::SetOID_PNP_ENABLE_WAKE_UP");
}

// Asks for the size first, then reads the list into a buffer it allocates. Success has two forms:
// list set, with size covering it, or list null and size 0 when the adapter accepted the empty
// probe. Callers have to test the pointer, as DetectMac does.
int CNDIS_Generic::GetOID_802_11_BSSID_LIST(NdisHandle h, std::unique_ptr<std::uint8_t[]>& list, std::uint32_t& size) {
  list.reset();
  size = 0;
  std::uint32_t needed = 0;
  const int probe = Request(h, false, oid::Dot11BssidList, nullptr, 0, "CNDIS_Generic::GetOID_802_11_BSSID_LIST",
                            &needed);
  if (probe == wifierr::Success) return wifierr::Success;  // an empty list
  // Only the two length statuses mean that there is a list to fetch; anything else ends the call.
  if (probe != static_cast<int>(ndis::InvalidLength) && probe != static_cast<int>(ndis::BufferTooShort)) {
    Warn("CNDIS_Generic::GetOID_802_11_BSSID_LIST", "Buffer too small");
    return wifierr::NoCurrentAdapter;
  }
  LogTrace(log_, 'T', 2, "WiFi : OID_802_11_BSSID_LIST needs %lu bytes.", needed == 0 ? kListBufferSize : needed);
  // The buffer has the fixed size kListBufferSize; the size the adapter asked for is used for the
  // trace alone.
  auto buffer = std::make_unique<std::uint8_t[]>(kListBufferSize);
  std::memset(buffer.get(), 0, kListBufferSize);
  if (Request(h, false, oid::Dot11BssidList, buffer.get(), kListBufferSize,
              "CNDIS_Generic::GetOID_802_11_BSSID_LIST") != 0)
    return wifierr::NoCurrentAdapter;
  list = std::move(buffer);
  // The size of the buffer, not the bytes the adapter wrote; what lies past the answer is zero.
  size = kListBufferSize;
  return wifierr::Success;
}

// Tries three times with a one-second wait between tries, and none after the last, so the waits
// made here add up to two seconds at the most.
int CNDIS_Generic::SetOID_802_11_BSSID(NdisHandle h, const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) return wifierr::InvalidArgument;
  // Request wants a writable buffer and the caller's bytes are const.
  std::vector<std::uint8_t> copy(buffer, buffer + length);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (Request(h, true, oid::Dot11Bssid, copy.data(), length, "CNDIS_Generic::SetOID_802_11_BSSID") == 0)
      return wifierr::Success;
    if (attempt < 3) PumpMessagesFor(1000);
  }
  return wifierr::RequestFailed;
}

// Takes this class's numbering, 0 for infrastructure and 1 for ad hoc, and sends the adapter's,
// which is the reverse: mode 0 goes out as 1. The value 2 that the getter may return is not
// accepted.
int CNDIS_Generic::SetOID_802_11_INFRASTRUCTURE_MODE(NdisHandle h, std::uint32_t mode) {
  if (mode > 1) return wifierr::InvalidArgument;
  return SetDword(h, oid::Dot11InfrastructureMode, mode == 0 ? 1 : 0,
                  "CNDIS_Generic::SetOID_802_11_INFRASTRUCTURE_MODE");
}

int CNDIS_Generic::SetOID_802_11_POWER_MODE(NdisHandle h, std::uint32_t mode) {
  if (mode > 2) return wifierr::InvalidArgument;
  return SetDword(h, oid::Dot11PowerMode, mode, "CNDIS_Generic::SetOID_802_11_POWER_MODE");
}

// Copies into the caller's array only after the request succeeded.
int CNDIS_Generic::GetOID_802_11_BSSID(NdisHandle h, std::uint8_t (&address)[6]) {
  std::uint8_t answer[6]{};
  if (Request(h, false, oid::Dot11Bssid, answer, sizeof answer, "CNDIS_Generic::GetOID_802_11_BSSID") != 0)
    return wifierr::RequestFailed;
  std::memcpy(address, answer, 6);
  LogTrace(log_, 'T', 2, "BSSID : %s", MacText(address));
  return wifierr::Success;
}

// Unlike QueryDword, overwrites value with -1 on failure. RefreshAdapterRecord and SetNDISInfos
// therefore test the result before storing what they read.
int CNDIS_Generic::QuerySignal(NdisHandle h, std::uint32_t oidValue, std::int32_t& value, std::string_view method,
                               std::string_view oidName) {
  std::uint32_t v = 0;
  if (QueryDword(h, oidValue, v, method) != 0) {
    value = -1;
    return wifierr::RequestFailed;
  }
  value = static_cast<std::int32_t>(v);
  LogTrace(log_, 'T', 2, "WiFi : %s %d.", std::string(oidName), value);
  return wifierr::Success;
}

int CNDIS_Generic::GetOID_802_11_RSSI(NdisHandle h, std::int32_t& value) {
  return QuerySignal(h, oid::Dot11Rssi, value, "CNDIS_Generic::GetOID_802_11_RSSI", "OID_802_11_RSSI");
}

int CNDIS_Generic::GetOID_802_11_RSSITrigger(NdisHandle h, std::int32_t& value) {
  return QuerySignal(h, oid::Dot11RssiTrigger, value, "CNDIS_Generic::GetOID_802_11_RSSITrigger",
                     "OID_802_11_RSSI_TRIGGER");
}

// A set request in spite of its name: it starts a scan, then waits a second so the adapter has
// something to list. Success says that the scan was accepted, not that it found networks.
int CNDIS_Generic::GetOID_802_11_BSSID_LIST_SCAN(NdisHandle h) {
  if (Request(h, true, oid::Dot11BssidListScan, nullptr, 0, "CNDIS_Generic::GetOID_802_11_BSSID_LIST_SCAN") != 0)
    return wifierr::RequestFailed;
  PumpMessagesFor(1000);
  return wifierr::Success;
}

// Limits the answer to 0 to 4, where 4 covers both an unlisted value and a failed request; the
// return code tells the two apart.
int CNDIS_Generic::GetOID_802_11_WEP_STATUS(NdisHandle h, std::int32_t& value) {
  std::uint32_t v = 0;
  if (QueryDword(h, oid::Dot11WepStatus, v, "CNDIS_Generic::GetOID_802_11_WEP_STATUS") != 0) {
    value = 4;
    return wifierr::RequestFailed;
  }
  value = v <= 3 ? static_cast<std::int32_t>(v) : 4;
  LogTrace(log_, 'T', 2, "WiFi : OID_802_11_WEP_STATUS %d.", value);
  return wifierr::Success;
}

// Accepts 0 to 3 only; the 4 made up by the getter cannot be sent back.
int CNDIS_Generic::SetOID_802_11_WEP_STATUS(NdisHandle h, std::uint32_t value) {
  if (value > 3) return wifierr::InvalidArgument;
  return SetDword(h, oid::Dot11WepStatus, value, "CNDIS_Generic::SetOID_802_11_WEP_STATUS");
}

int CNDIS_Generic::SetOID_802_11_AUTHENTICATION_MODE(NdisHandle h, std::uint32_t) {
  // Open system, whatever was asked: the boards join WEP networks that way.
  return SetDword(h, oid::Dot11AuthenticationMode, 0, "CNDIS_Generic::SetOID_802_11_AUTHENTICATION_MODE");
}

// Builds the WEP record by hand: three 32-bit fields (total length, key index, key length), the
// key from offset 12, and four zero bytes at the end. A 5-byte key gives a record of 21 bytes and
// a 13-byte key one of 29. keyBytes must cover keyLength bytes.
int CNDIS_Generic::SetOID_802_11_ADD_WEP(NdisHandle h, std::uint32_t keyLength, const std::uint8_t* keyBytes,
                                         std::uint32_t keyIndex) {
  if (h == kInvalidNdisHandle || keyBytes == nullptr) {
    Warn("CNDIS_Generic::SetOID_802_11_ADD_WEP", "Invalid parms");
    return wifierr::InvalidArgument;
  }
  std::vector<std::uint8_t> record(keyLength + 16, 0);
  // The top bit is set in the index sent, so key 0 goes out as 0x80000000. Indexes count from 0,
  // while the trace shows them from 1.
  const std::uint32_t fields[3] = {keyLength + 16, keyIndex | 0x80000000u, keyLength};
  std::memcpy(record.data(), fields, sizeof fields);
  std::memcpy(record.data() + 12, keyBytes, keyLength);
  LogTrace(log_, 'T', 2, "WiFi : Call 'SetOID_802_11_ADD_WEP' for key %d.", static_cast<int>(keyIndex + 1));
  const int result = GetOID_802_11_ADD_WEP(h, record);
  // The key stays in memory no longer than the request needs it.
  volatile std::uint8_t* wipe = record.data();
  // Writing through a volatile pointer keeps the compiler from dropping stores to a buffer that is
  // about to be freed. It runs whether or not the request succeeded.
  for (std::size_t i = 0; i < record.size(); ++i) wipe[i] = 0;
  return result;
}

// Sends a record already laid out, despite the name. The first four bytes hold its length, which
// must fit within the span; 12 bytes is the size of the three leading fields.
int CNDIS_Generic::GetOID_802_11_ADD_WEP(NdisHandle h, std::span<std::uint8_t> keyRecord) {
  std::uint32_t length = 0;
  if (keyRecord.size() < 12) return wifierr::InvalidArgument;
  std::memcpy(&length, keyRecord.data(), 4);
  if (length > keyRecord.size()) return wifierr::InvalidArgument;
  return Request(h, true, oid::Dot11AddWep, keyRecord.data(), length, "CNDIS_Generic::GetOID_802_11_ADD_WEP") == 0
             ? wifierr::Success
             : wifierr::RequestFailed;
}

// Drops the link by writing infrastructure mode again; NDIS drivers reset their association when
// that mode is set.
int CNDIS_Generic::ResetAssociation(NdisHandle h) { return SetOID_802_11_INFRASTRUCTURE_MODE(h, 0); }

int CNDIS_Generic::GetOID_802_11_CONFIGURATION(NdisHandle h, NDIS_802_11_CONFIGURATION& configuration) {
  NDIS_802_11_CONFIGURATION answer{};
  if (Request(h, false, oid::Dot11Configuration, &answer, sizeof answer,
              "CNDIS_Generic::GetOID_802_11_CONFIGURATION") != 0)
    return wifierr::RequestFailed;
  configuration = answer;
  LogTrace(log_, 'T', 2, "WiFi : OID_802_11_CONFIGURATION beacon period %lu - ATIM window %lu - frequency %lu.",
           answer.BeaconPeriod, answer.ATIMWindow, answer.DSConfig);
  return wifierr::Success;
}

// Opens the adapter chosen as current in the shared device list. On success the caller owns the
// handle and must close it; otherwise the invalid handle comes back and result holds the reason.
// ndisName is optional and is written on success only.
NdisHandle CNDIS_Generic::OpenCurrent(std::string_view method, int& result, std::string* ndisName) {
  const std::optional<CNDISInfos> current = GetWiFiDeviceInfos();
  if (!current) {
    Warn(method, "GetWiFiDeviceInfos");
    result = wifierr::NoCurrentAdapter;
    return kInvalidNdisHandle;
  }
  const NdisHandle h = OpenAdapter(current->m_szNdisName);
  if (h == kInvalidNdisHandle) {
    Warn(method, "OpenAdapter", kit_->LastError());
    result = wifierr::RequestFailed;
    return kInvalidNdisHandle;
  }
  if (ndisName != nullptr) *ndisName = current->m_szNdisName;
  result = wifierr::Success;
  return h;
}

// Opens and closes the current adapter around the request, like the other overloads without a
// handle. Only the trace cuts the name here; the structure sent is made by MakeSsid.
int CNDIS_Generic::SetOID_802_11_SSID(std::string_view ssid) {
  LogTrace(log_, 'T', 2, "WiFi : Call 'SetOID_802_11_SSID' with %s.", std::string(ssid.substr(0, kMaxSsidLength)));
  int result = 0;
  const NdisHandle h = OpenCurrent("CNDIS_Generic::SetOID_802_11_SSID", result);
  if (h == kInvalidNdisHandle) return result;
  result = SetOID_802_11_SSID(h, MakeSsid(ssid));
  CloseAdapter(h);
  return result;
}

int CNDIS_Generic::SetOID_802_11_WEP_STATUS(std::uint32_t value) {
  int result = 0;
  const NdisHandle h = OpenCurrent("CNDIS_Generic::SetOID_802_11_WEP_STATUS", result);
  if (h == kInvalidNdisHandle) return result;
  result = SetOID_802_11_WEP_STATUS(h, value);
  CloseAdapter(h);
  return result;
}

// If the adapter opens but does not give a signal, value becomes -1; if it cannot be opened, value
// is left alone.
int CNDIS_Generic::GetCurrentRSSIValue(std::int32_t& value) {
  if (!linked_) return wifierr::KitNotLoaded;
  int result = 0;
  const NdisHandle h = OpenCurrent("CNDIS_Generic::GetCurrentRSSIValue", result);
  if (h == kInvalidNdisHandle) return result;
  result = GetOID_802_11_RSSI(h, value);
  CloseAdapter(h);
  return result;
}

// No disassociate request is sent: the link is dropped through ResetAssociation.
int CNDIS_Generic::SetOID_802_11_DISASSOCIATE() {
  if (!linked_) return wifierr::KitNotLoaded;
  int result = 0;
  const NdisHandle h = OpenCurrent("CNDIS_Generic::SetOID_802_11_DISASSOCIATE", result);
  if (h == kInvalidNdisHandle) return result;
  result = ResetAssociation(h);
  CloseAdapter(h);
  return result;
}

// Points the adapter at the same placeholder name that RetrieveBoardDesc leaves a board on.
int CNDIS_Generic::SetNullSSID() { return SetOID_802_11_SSID(std::string_view("NULL_SSID")); }

// Updates the record field by field, so a query that fails keeps the former figure. The result
// depends on the connect state alone: RequestFailed means that m_lConnectStatus is stale, even if
// other fields were renewed.
int CNDIS_Generic::RefreshAdapterRecord(NdisHandle h, CNDISInfos& record) {
  std::int32_t value = 0;
  if (GetOID_GEN_HARDWARE_STATUS(h, value) == 0) {
    record.m_lHardwareStatus = value;
    LogTrace(log_, 'T', 2, "WiFi : Refresh hw status : %lu.", static_cast<std::uint32_t>(value));
  }
  // Read for the trace; the name is not stored in the record.
  NDIS_802_11_SSID ssid{};
  if (GetOID_802_11_SSID(h, ssid) == 0) LogTrace(log_, 'T', 2, "WiFi : Refresh SSID : %s.", SsidText(ssid));
  // A connect state the adapter no longer gives is no state: the caller
  // must not go on with the one it had.
  const bool connectKnown = GetOID_GEN_MEDIA_CONNECT_STATUS(h, value) == 0;
  if (connectKnown) {
    record.m_lConnectStatus = value;
    LogTrace(log_, 'T', 2, "WiFi : Refresh hw connect : %lu.", static_cast<std::uint32_t>(value));
  }
  if (GetOID_GEN_LINK_SPEED(h, value) == 0) {
    record.m_lLinkSpeed = value;
    LogTrace(log_, 'T', 2, "WiFi : Refresh link speed : %lu.", static_cast<std::uint32_t>(value));
  }
  // A link that is gone has no signal to read: an adapter asked for one
  // answers "not ready" until it joins again, which would hold the caller
  // (the link watch) in the not-ready waits for longer than its own period.
  if (connectKnown && record.m_lConnectStatus != 0) return wifierr::Success;
  if (GetOID_802_11_RSSI(h, value) == 0) {
    record.m_lRssi = value;
    LogTrace(log_, 'T', 2, "WiFi : Refresh RSSI : %ld.", static_cast<long>(value));
  }
  return connectKnown ? wifierr::Success : wifierr::RequestFailed;
}

// Opens the adapter by name, so it does not depend on which device is current. InvalidArgument
// means that it could not be opened, RequestFailed that its connect state could not be read.
int CNDIS_Generic::RefreshWiFiStatus(std::string_view ndisName, CNDISInfos& record) {
  const NdisHandle h = OpenAdapter(ndisName);
  if (h == kInvalidNdisHandle) return wifierr::InvalidArgument;
  const int refreshed = RefreshAdapterRecord(h, record);
  CloseAdapter(h);
  return refreshed;
}

// Queries a handle opened directly as a device file, without going through deviceFile_. It logs
// under the name of GetOID_802_11_STATISTICS, its caller, and changes value on success only.
bool CNDIS_Generic::DeviceFileQuery(NdisHandle h, std::uint32_t oidValue, std::uint32_t& value,
                                    std::string_view what) {
  std::uint32_t v = 0;
  std::uint32_t written = 0;
  std::uint32_t error = 0;
  if (!plat::wlan::QueryDeviceFile(h, oidValue, &v, sizeof v, written, error)) {
    Warn("CNDIS_Generic::GetOID_802_11_STATISTICS", std::string("IOCTL_NDIS_QUERY_GLOBAL_STATS ") + std::string(what),
         error);
    return false;
  }
  value = v;
  return true;
}

// Reads traffic volumes through a device file handle of its own, so neither the kit nor
// deviceFile_ is involved. Received bytes go to field[3] and sent bytes to field[4]. A direction
// that cannot be read keeps its former figure, and the call still returns Success.
int CNDIS_Generic::GetOID_802_11_STATISTICS(std::string_view ndisName, WiFiStatistics& stats) {
  if (!HasDevicePrefix(ndisName)) {
    Warn("CNDIS_Generic::GetOID_802_11_STATISTICS", "OpenAdapter");
    return wifierr::InvalidArgument;
  }
  const std::string path = std::string(kNdisFilePrefix) + std::string(ndisName.substr(kNdisDevicePrefix.size()));
  std::uint32_t error = 0;
  const NdisHandle h = plat::wlan::OpenDeviceFile(path, error);
  if (h == kInvalidNdisHandle) {
    Warn("CNDIS_Generic::GetOID_802_11_STATISTICS", "OpenAdapter", error);
    return wifierr::InvalidArgument;
  }
  // Negative means not read yet. The sizes are kept in the object, so later calls skip these
  // queries once both are known; if one failed, both are asked for again next time.
  if (transmitBlockSize_ < 0 || receiveBlockSize_ < 0) {
    std::uint32_t size = 0;
    if (DeviceFileQuery(h, oid::GenTransmitBlockSize, size, "OID_GEN_TRANSMIT_BLOCK_SIZE")) {
      transmitBlockSize_ = size;
      LogTrace(log_, 'T', 2, "WiFi : OID_GEN_TRANSMIT_BLOCK_SIZE %lu.", size);
    }
    if (DeviceFileQuery(h, oid::GenReceiveBlockSize, size, "OID_GEN_RECEIVE_BLOCK_SIZE")) {
      receiveBlockSize_ = size;
      LogTrace(log_, 'T', 2, "WiFi : OID_GEN_RECEIVE_BLOCK_SIZE %lu.", size);
    }
    // An adapter may report a zero transmit size; the receive size then stands in for it.
    if (transmitBlockSize_ == 0) transmitBlockSize_ = receiveBlockSize_;
  }
  // A block size the adapter did not give counts frames as they are.
  auto scaled = [](std::uint32_t count, std::int64_t blockSize) {
    // Multiplied in 64 bits and capped: 1000 frames of 1500 give 1500000, while 3000000 frames of
    // 1500 would give 4500000000 and are held at 4294967295.
    const std::uint64_t product = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(blockSize > 0 ? blockSize : 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(product, 0xFFFFFFFFu));
  };
  // An adapter that counts bytes gives the volumes themselves; frames times
  // the block size is only an estimate (every frame counted full).
  const auto bytes = [h](std::uint32_t oidValue) -> std::optional<std::uint32_t> {
    std::uint64_t v = 0;
    std::uint32_t written = 0;
    std::uint32_t error = 0;
    // A shorter answer than 64 bits is treated as no byte counter, which sends the caller to the
    // frame count instead.
    if (!plat::wlan::QueryDeviceFile(h, oidValue, &v, sizeof v, written, error) || written != sizeof v)
      return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
  };
  std::uint32_t count = 0;
  if (const std::optional<std::uint32_t> received = bytes(oid::GenBytesRcv)) {
    LogTrace(log_, 'T', 2, "WiFi : OID_GEN_BYTES_RCV %lu.", *received);
    stats.field[3] = *received;
  } else if (DeviceFileQuery(h, oid::GenRcvOk, count, "OID_GEN_RCV_OK")) {
    LogTrace(log_, 'T', 2, "WiFi : OID_GEN_RCV_OK %lu.", count);
    stats.field[3] = scaled(count, receiveBlockSize_);
  }
  if (const std::optional<std::uint32_t> sent = bytes(oid::GenBytesXmit)) {
    LogTrace(log_, 'T', 2, "WiFi : OID_GEN_BYTES_XMIT %lu.", *sent);
    stats.field[4] = *sent;
  } else if (DeviceFileQuery(h, oid::GenXmitOk, count, "OID_GEN_XMIT_OK")) {
    LogTrace(log_, 'T', 2, "WiFi : OID_GEN_XMIT_OK %lu.", count);
    stats.field[4] = scaled(count, transmitBlockSize_);
  }
  plat::wlan::CloseDeviceFile(h);
  LogTrace(log_, 'T', 2, "WiFi : Statistic : Rcv%lu - Xmt%lu.", stats.field[3], stats.field[4]);
  return wifierr::Success;
}

// Returns 1 whatever happened; the outcome shows in the trace and in WZCStoppedByUs.
int CNDIS_Generic::StartWZC() {
  LogTrace(log_, 'T', 2, "WiFi : Start WZC.");
  StartWZCService("WZCSVC");
  return 1;
}

int CNDIS_Generic::StopWZC() {
  LogTrace(log_, 'T', 2, "WiFi : Stop WZC.");
  StopWirelessZeroConfigurationService("WZCSVC");
  return 1;
}

bool CNDIS_Generic::WZCStoppedByUs() { return wzcStoppedByUs.load(); }

// Starts the service and waits until it has left the start-pending state. The flag is cleared as
// soon as the start is accepted or the service proves to be running already, since there is then
// nothing left to restore. Except when the service does not exist, the call ends with a further
// two-second wait, so an accepted start takes at least four seconds.
void CNDIS_Generic::StartWZCService(std::string_view name) {
  std::uint32_t error = 0;
  std::uint32_t state = 0;
  if (!plat::wlan::StartService(name, error)) {
    if (error == kServiceMissing) return;  // no such service: nothing more to do
    Warn("CNDIS_Generic::StartWZCService", "StartService", error);
    if (error == kServiceAlreadyRunning) wzcStoppedByUs = false;
  } else {
    wzcStoppedByUs = false;
    PumpMessagesFor(kServiceWaitMs);
    bool known = plat::wlan::QueryService(name, state, error);
    if (!known) Warn("CNDIS_Generic::StartWZCService", "QueryServiceStatus", error);
    // Polls every two seconds for as long as the service reports that it is starting; a failed
    // status query also ends the loop.
    while (known && state == plat::wlan::service::StartPending) {
      LogTrace(log_, 'T', 2, "WiFi : Service already starting(%d) (%s:%d).", static_cast<int>(state),
               kNdisSourceFile, __LINE__);
      PumpMessagesFor(kServiceWaitMs);
      known = plat::wlan::QueryService(name, state, error);
      if (!known) Warn("CNDIS_Generic::StartWZCService", "QueryServiceStatus", error);
    }
    // After a failed first query state is still 0, so the trace shows 0.
    if (state != plat::wlan::service::Running)
      LogTrace(log_, 'T', 2, "WiFi : Service not started(%d) (%s:%d).", static_cast<int>(state), kNdisSourceFile,
               __LINE__);
  }
  PumpMessagesFor(kServiceWaitMs);
}

// A refused stop is logged but the state is still queried, because the service may already be
// stopping or stopped. wzcStoppedByUs is set only when this process's own request was accepted.
void CNDIS_Generic::StopWirelessZeroConfigurationService(std::string_view name) {
  std::uint32_t error = 0;
  std::uint32_t state = 0;
  if (!plat::wlan::StopService(name, error)) {
    if (error == kServiceMissing) return;
    Warn("CNDIS_Generic::StopWirelessZeroConfigurationService", "ControlService", error);
  } else {
    wzcStoppedByUs = true;
  }
  bool known = plat::wlan::QueryService(name, state, error);
  if (!known) Warn("CNDIS_Generic::StopWirelessZeroConfigurationService", "QueryServiceStatus", error);
  // Waits in two-second steps while the stop is under way, with no upper limit; a failed query
  // ends it.
  while (known && state == plat::wlan::service::StopPending) {
    LogTrace(log_, 'T', 2, "WiFi : Service already stopping(%d) (%s:%d).", static_cast<int>(state), kNdisSourceFile,
             __LINE__);
    PumpMessagesFor(kServiceWaitMs);
    known = plat::wlan::QueryService(name, state, error);
    if (!known) Warn("CNDIS_Generic::StopWirelessZeroConfigurationService", "QueryServiceStatus", error);
  }
  if (state != plat::wlan::service::Stopped)
    LogTrace(log_, 'T', 2, "WiFi : Service not stopped(%d) (%s:%d).", static_cast<int>(state), kNdisSourceFile,
             __LINE__);
}

// Reports on DetectMedium: EnumerationNotOpened before the first call, Pending while no run has
// completed, then the number of devices in the shared list, which may be 0.
int CNDIS_Generic::DetectMediumDone() {
  LogTrace(log_, 'T', 2, "WiFi : m_bProbeDone : %x - m_bProbeLaunched : %x.", static_cast<unsigned>(probeDone_),
           static_cast<unsigned>(probeLaunched_));
  if (!probeLaunched_) return wifierr::EnumerationNotOpened;
  if (!probeDone_) return wifierr::Pending;
  return static_cast<int>(WiFiDeviceCount());
}

// Enumerates the adapters, describes each and publishes those that qualify. Once a run has
// completed, later calls return Success without enumerating again. A run that ended in Pending or
// could not open the enumeration leaves probeDone_ false, so calling again starts over; that is
// how a caller waits out the start-up delay.
int CNDIS_Generic::DetectMedium() {
  if (!linked_ || kit_->firstInfo == nullptr || kit_->nextInfo == nullptr) return wifierr::KitNotLoaded;
  if (probeLaunched_) {
    LogTrace(log_, 'T', 2, "WiFi : WLAN Medium detection already launched.");
    if (probeDone_) {
      LogTrace(log_, 'T', 2, "WiFi : WLAN Medium detection done");
      return wifierr::Success;
    }
  }
  probeLaunched_ = true;
  const bool old = IsWindows95or98();
  // Windows 95 and 98 use the extended entry. An entry that is not bound gives -1, the same value
  // as a failed open, so one test covers both.
  const std::intptr_t enumeration = old ? (kit_->openEnumerationEx ? kit_->openEnumerationEx(2) : -1)
                                        : (kit_->openEnumeration ? kit_->openEnumeration() : -1);
  if (enumeration == -1) {
    Warn("CNDIS_Generic::DetectMedium", "MacEnum_OpenEnumeration", kit_->LastError());
    return wifierr::EnumerationNotOpened;
  }
  // The list is rebuilt apart and put in place whole, so the other thread
  // never sees it half built.
  ReplaceWiFiDeviceList({});
  const std::uint64_t started = plat::TickCount64();
  std::vector<CNDISInfos> built;
  for (std::intptr_t info = kit_->firstInfo(enumeration); info != -1; info = kit_->nextInfo(enumeration)) {
    bool keep = true;
    CNDISInfos record;
    std::uint64_t expected = 0;
    // Stores the tick only if none is kept, so the delay counts from the first run that met an
    // adapter, not from each retry.
    firstEnumerationTick.compare_exchange_strong(expected, started);
    enumerationDelayMs = old ? 2000 : 0;
    char text[256];
    // The entry gets the size by pointer and may change it, hence the reset before the second
    // query.
    std::uint32_t size = sizeof text;
    if (kit_->friendlyName != nullptr && kit_->friendlyName(info, text, &size) == 0) {
      // strnlen stops at the end of the buffer if the kit left no terminator. A missing friendly
      // name is tolerated and leaves the field as it was.
      record.m_szFriendlyName.assign(text, ::strnlen(text, sizeof text));
    } else {
      Warn("CNDIS_Generic::DetectMedium", "MacEnum_QueryAdapterFriendlyName_A", kit_->LastError());
    }
    size = sizeof text;
    if (kit_->ndisName != nullptr && kit_->ndisName(info, text, &size) == 0) {
      record.m_szNdisName.assign(text, ::strnlen(text, sizeof text));
    } else {
      Warn("CNDIS_Generic::DetectMedium", "MacEnum_QueryAdapterNdisName_A", kit_->LastError());
      // Without its NDIS name an adapter cannot be opened, so it is left out of the list.
      keep = false;
    }
    if (keep) {
      const int described = RetrieveBoardDesc(record);
      // Too early to open adapters: the run is abandoned, and what was built so far is dropped.
      // The handles are closed here because the normal clean-up below is skipped, and the shared
      // list stays empty until a later run completes.
      if (described == wifierr::Pending) {
        LogTrace(log_, 'T', 2, "WiFi : NDIS_GENERIC_ERROR_PENDING.");
        if (kit_->closeInfo) kit_->closeInfo(info);
        if (kit_->closeEnumeration) kit_->closeEnumeration(enumeration);
        return wifierr::Pending;
      }
      if (described != wifierr::Success) {
        Warn("CNDIS_Generic::DetectMedium", "RetrieveBoardDesc", static_cast<std::uint32_t>(described));
        keep = false;
      } else if (record.m_SupportedOids.empty()) {
        LogTrace(log_, 'T', 2, "WiFi : List of supported OIDs not allowed (%s:%d).", kNdisSourceFile, __LINE__);
        // The field holds a code, not a version number: 0 goes with NDIS 5.1, recognised by the
        // SSID OID in the list, and 4 with unknown.
        record.m_ucNdisVersion = 4;
      } else if (std::find(record.m_SupportedOids.begin(), record.m_SupportedOids.end(), oid::Dot11Ssid) !=
                 record.m_SupportedOids.end()) {
        LogTrace(log_, 'T', 2, "WiFi : Set NDIS version to 5.1 (%s:%d).", kNdisSourceFile, __LINE__);
        record.m_ucNdisVersion = 0;
      } else {
        LogTrace(log_, 'T', 2, "WiFi : Set NDIS version to Unknown (%s:%d).", kNdisSourceFile, __LINE__);
        record.m_ucNdisVersion = 4;
      }
    }
    LogTrace(log_, 'T', 2, "WiFi : bFillItOk : %x for %s - %s.", static_cast<unsigned>(keep), record.m_szNdisName,
             record.m_szFriendlyName);
    if (keep) {
      // The record is moved away, so anything that reads it, like the trace above, has to come
      // first.
      built.push_back(std::move(record));
      LogTrace(log_, 'T', 2, "WiFi : # WiFi cards detected:%d.", static_cast<int>(built.size()));
    }
    if (kit_->closeInfo) kit_->closeInfo(info);
  }
  ReplaceWiFiDeviceList(std::move(built));
  if (kit_->closeEnumeration) kit_->closeEnumeration(enumeration);
  // Set after the list is in place, so DetectMediumDone does not report a count before it is
  // there.
  probeDone_ = true;
  return wifierr::Success;
}

// Decides whether an adapter is wireless and fills its record. Failing the medium test rejects the
// adapter, while most later queries may fail and merely leave a default or "N/A". It also acts on
// the adapter: it starts a scan and finally sets a placeholder SSID, which takes it off its
// network.
int CNDIS_Generic::RetrieveBoardDesc(CNDISInfos& record) {
  if (!linked_) return wifierr::KitNotLoaded;
  const std::uint64_t first = firstEnumerationTick.load();
  // With a first tick of 10000 and a delay of 2000, calls before tick 12000 answer Pending. A
  // delay of 0 lets every call through.
  if (first != 0 && plat::TickCount64() < first + enumerationDelayMs.load()) {
    LogTrace(log_, 'T', 2, "WiFi : Pending error (%s:%d).", kNdisSourceFile, __LINE__);
    return wifierr::Pending;
  }
  const NdisHandle h = OpenAdapter(record.m_szNdisName);
  if (h == kInvalidNdisHandle) {
    Warn("CNDIS_Generic::RetrieveBoardDesc", "OpenAdapter", kit_->LastError());
    return wifierr::RequestFailed;
  }
  // From here each return closes the adapter.
  const OpenAdapterScope closer(*this, h);

  LogTrace(log_, 'T', 2, "WiFi : Process adapter %s / %s.", record.m_szNdisName, record.m_szFriendlyName);
  std::uint32_t medium = 0;
  std::uint32_t needed = 0;
  plat::wlan::W32N_REQUEST physical{};
  physical.Oid = oid::GenPhysicalMedium;
  physical.InformationBuffer = &medium;
  physical.InformationBufferLength = sizeof medium;
  // Calls MakeNdisRequest directly because the raw status is needed: Request would turn
  // NotSupported into RequestFailed, and the fallback below could not be chosen.
  const std::uint32_t physicalStatus = MakeNdisRequest(h, physical);
  if (physicalStatus == ndis::Success) {
    // Only the values 1 and 8 are accepted as a wireless medium.
    if (medium != 1 && medium != 8) {
      LogTrace(log_, 'T', 2, "WiFi : Invalid physical medium: %lu (%s:%d).", medium, kNdisSourceFile, __LINE__);
      return wifierr::RequestFailed;
    }
  } else if (physicalStatus != ndis::NotSupported) {
    Warn("CNDIS_Generic::RetrieveBoardDesc", "OID_GEN_PHYSICAL_MEDIUM", physicalStatus);
    return wifierr::RequestFailed;
  } else {
    LogTrace(log_, 'T', 2, "WiFi : OID_GEN_PHYSICAL_MEDIUM not supported, try OID_GEN_MEDIA_SUPPORTED (%s:%d).",
             kNdisSourceFile, __LINE__);
    plat::wlan::W32N_REQUEST media{};
    std::uint32_t supported = 0;
    media.Oid = oid::GenMediaSupported;
    media.InformationBuffer = &supported;
    media.InformationBufferLength = sizeof supported;
    const std::uint32_t mediaStatus = MakeNdisRequest(h, media);
    if (mediaStatus == ndis::Success) {
      LogTrace(log_, 'T', 2, "WiFi : medium: %d (%s:%d).", static_cast<int>(supported), kNdisSourceFile, __LINE__);
      // The older query accepts 9 and 12. If it is not supported either, the adapter is rejected.
      if (supported != 9 && supported != 12) {
        LogTrace(log_, 'T', 2, "WiFi : Invalid medium: %d (%s:%d).", static_cast<int>(supported), kNdisSourceFile,
                 __LINE__);
        return wifierr::RequestFailed;
      }
    } else if (mediaStatus == ndis::NotSupported) {
      LogTrace(log_, 'T', 2, "WiFi : OID_GEN_MEDIA_SUPPORTED not supported (%s:%d).", kNdisSourceFile, __LINE__);
      return wifierr::RequestFailed;
    } else {
      // Any other failure is logged and the adapter is kept, since it has not been shown to be of
      // the wrong kind.
      Warn("CNDIS_Generic::RetrieveBoardDesc", "OID_GEN_MEDIA_SUPPORTED", mediaStatus);
    }
  }

  LogTrace(log_, 'T', 2, "WiFi : Launch BSSID scan.");
  // The result is ignored: a board that refuses the scan is still described.
  GetOID_802_11_BSSID_LIST_SCAN(h);

  LogTrace(log_, 'T', 2, "WiFi : Retrieve OID_GEN_VENDOR_DESCRIPTION.");
  char description[128] = {};
  // One byte less than the buffer is offered, so the last zero stays as terminator for a driver
  // that fills it all.
  if (Request(h, false, oid::GenVendorDescription, description, sizeof description - 1,
              "CNDIS_Generic::RetrieveBoardDesc") == 0)
    record.m_szDescription.assign(description, ::strnlen(description, sizeof description));
  else
    record.m_szDescription = "N/A";

  LogTrace(log_, 'T', 2, "WiFi : Retrieve OID_GEN_VENDOR_DRIVER_VERSION.");
  std::uint32_t driver = 0;
  if (QueryDword(h, oid::GenVendorDriverVersion, driver, "CNDIS_Generic::RetrieveBoardDesc") == 0)
    record.m_ulDriverVersion = driver;

  // Reads into a zeroed local, so a shorter address leaves zeros in the rest of the field. On
  // failure the field holds the text "N/A" with its terminator, which readers must not take for an
  // address.
  auto readAddress = [&](std::uint32_t oidValue, std::uint8_t (&field)[8]) {
    std::uint8_t address[8] = {};
    if (Request(h, false, oidValue, address, sizeof address, "CNDIS_Generic::RetrieveBoardDesc") == 0)
      std::memcpy(field, address, 8);
    else
      std::memcpy(field, "N/A", 4);
  };
  readAddress(oid::Dot3CurrentAddress, record.m_CurrentAddress);
  LogTrace(log_, 'T', 2, "WiFi : Retrieve OID_802_3_PERMANENT_ADDRESS.");
  readAddress(oid::Dot3PermanentAddress, record.m_PermanentAddress);

  LogTrace(log_, 'T', 2, "WiFi : Retrieve OID_GEN_SUPPORTED_LIST.");
  needed = 0;
  const int probe = Request(h, false, oid::GenSupportedList, nullptr, 0, "CNDIS_Generic::RetrieveBoardDesc", &needed);
  if (probe == static_cast<int>(ndis::InvalidLength) || probe == static_cast<int>(ndis::BufferTooShort)) {
    LogTrace(log_, 'T', 2, "WiFi : OID_GEN_SUPPORTED_LIST needs %lu bytes.", needed);
    // The size is in bytes and an OID takes four: 120 bytes give 30 entries. Less than 4 gives
    // none, and the second request is skipped.
    std::vector<std::uint32_t> oids(needed / 4);
    if (!oids.empty() && Request(h, false, oid::GenSupportedList, oids.data(),
                                 static_cast<std::uint32_t>(oids.size() * 4), "CNDIS_Generic::RetrieveBoardDesc") == 0) {
      LogTrace(log_, 'T', 2, "WiFi : OID_GEN_SUPPORTED_LIST is supported.");
      record.m_SupportedOids = std::move(oids);
    }
  } else if (probe != wifierr::Success) {
    Warn("CNDIS_Generic::RetrieveBoardDesc", "OID_GEN_SUPPORTED_LIST");
  }

  std::int32_t value = 0;
  LogTrace(log_, 'T', 2, "WiFi : Retrieve Query For OID_GEN_HARDWARE_STATUS.");
  if (GetOID_GEN_HARDWARE_STATUS(h, value) == 0) record.m_lHardwareStatus = value;
  LogTrace(log_, 'T', 2, "WiFi : Retrieve Query For OID_GEN_MEDIA_CONNECT_STATUS.");
  if (GetOID_GEN_MEDIA_CONNECT_STATUS(h, value) == 0) record.m_lConnectStatus = value;
  LogTrace(log_, 'T', 2, "WiFi : Retrieve Query For OID_GEN_LINK_SPEED.");
  if (GetOID_GEN_LINK_SPEED(h, value) == 0) record.m_lLinkSpeed = value;

  NDIS_802_11_CONFIGURATION configuration{};
  if (GetOID_802_11_CONFIGURATION(h, configuration) == 0) {
    record.m_ulFrequency = configuration.DSConfig;
    // GetChannel is a method of the record, so the frequency is stored before the trace calls it.
    LogTrace(log_, 'T', 2, "WiFi : Radio frequency channel : %lu - %lu.", record.m_ulFrequency, record.GetChannel());
  }

  const NDIS_802_11_SSID nullSsid = MakeSsid("NULL_SSID");
  LogTrace(log_, 'T', 2, "WiFi : Set invalid SSID %s.", SsidText(nullSsid));
  // Done last, after the connect state, link speed and configuration have been read, because
  // changing the SSID can alter them. A refusal does not reject the board.
  SetOID_802_11_SSID(h, nullSsid);
  return wifierr::Success;
}

// Scans with the named adapter and fills the network arrays that WiFiNetworkListFind and
// SetNDISInfos work on. An empty list is retried once; if it is still empty, the network the
// adapter is on becomes the single entry. Indexes from an earlier call are void, since each
// attempt clears the arrays.
int CNDIS_Generic::DetectMac(std::string_view ndisName) {
  if (!linked_) return wifierr::KitNotLoaded;
  if (ndisName.empty()) return wifierr::InvalidArgument;
  const NdisHandle h = OpenAdapter(ndisName);
  if (h == kInvalidNdisHandle) {
    Warn("CNDIS_Generic::DetectMac", "OpenAdapter", kit_->LastError());
    return wifierr::InvalidArgument;
  }
  const OpenAdapterScope closer(*this, h);

  // A failure here or in the scan is only logged, as the adapter may still hold a list from
  // before.
  if (SetOID_802_11_INFRASTRUCTURE_MODE(h, 0) != 0) Warn("CNDIS_Generic::DetectMac", "SetOID_802_11_INFRASTRUCTURE_MODE");
  if (GetOID_802_11_BSSID_LIST_SCAN(h) != 0) Warn("CNDIS_Generic::DetectMac", "GetOID_802_11_BSSID_LIST_SCAN");

  for (int attempt = 1; attempt <= 2; ++attempt) {
    rawList_.reset();
    rawListSize_ = 0;
    networks_.clear();
    networksEx_.clear();
    networksSecurity_.clear();
    if (GetOID_802_11_BSSID_LIST(h, rawList_, rawListSize_) != 0) {
      Warn("CNDIS_Generic::DetectMac", "GetOID_802_11_BSSID_LIST");
      return wifierr::NoNetworkList;
    }
    // Reading the list succeeded, which shows that the adapter handles the 802.11 OIDs, so an
    // unknown version 4 becomes 0. This applies to the current device in the shared list.
    UpdateCurrentWiFiDeviceInfos([](CNDISInfos& current) {
      if (current.m_ucNdisVersion == 4) current.m_ucNdisVersion = 0;
    });
    std::uint32_t count = 0;
    // The list begins with a 32-bit entry count; without a buffer the count stays 0.
    if (rawList_ && rawListSize_ >= 4) std::memcpy(&count, rawList_.get(), 4);
    if (!rawList_) {
      // The adapter answered without any list.
      Warn("CNDIS_Generic::DetectMac", "Invalid pointer");
      return wifierr::NoNetworkList;
    }
    // Leaves the loop with a non-null list, as the parsing below requires.
    if (count > 0) break;
    // Gives the scan two more seconds before the second and last attempt.
    if (attempt == 1) {
      PumpMessagesFor(2000);
      continue;
    }
    // Still empty: the network the adapter is on, if any.
    NDIS_WLAN_BSSID entry{};
    entry.Length = sizeof entry;
    // This is the adapter's own numbering, where 1 is infrastructure, not the swapped one used by
    // the setter.
    entry.InfrastructureMode = 1;
    if (GetOID_802_11_SSID(h, entry.Ssid) != 0 || entry.Ssid.SsidLength == 0) {
      LogTrace(log_, 'T', 2, "WiFi : No AP/hotspot found.");
      return wifierr::NoNetworkList;
    }
    const std::string ssid = SsidText(entry.Ssid);
    LogTrace(log_, 'T', 2, "WiFi : Found %s.", ssid);
    std::uint8_t mac[6]{};
    // If the address cannot be read, the entry keeps a zero address and is still used.
    if (GetOID_802_11_BSSID(h, mac) == 0) std::memcpy(entry.MacAddress, mac, 6);
    LogTrace(log_, 'T', 2, "WiFi : %s-%d is an AP/hotspot (BSSID : %s).", ssid, static_cast<int>(entry.Ssid.SsidLength),
             MacText(entry.MacAddress));
    // A name made of blanks alone is not offered. The security entry is pushed with the network to
    // keep both arrays in step; Privacy also stays 0, so SetNDISInfos will not ask for a key.
    if (HasNonBlank(ssid)) {
      networks_.push_back(entry);
      networksSecurity_.push_back(NetworkSecurity::Open);
    }
    // Selects networks_ as the array in use, which matters if an earlier call had read the
    // extended format.
    listFormat_ = 0;
    if (networks_.empty()) {
      LogTrace(log_, 'T', 2, "WiFi : There aren't any Infrastructure mode (%s:%d).", kNdisSourceFile, __LINE__);
      return wifierr::NoInfrastructure;
    }
    return wifierr::Success;
  }

  const BssidListReading reading = ReadBssidList(std::span<const std::uint8_t>(rawList_.get(), rawListSize_));
  LogTrace(log_, 'T', 2, "WiFi : Found %d WiFi connexions.", static_cast<int>(reading.count));
  LogTrace(log_, 'T', 2,
           reading.extended ? "WiFi : Use NDIS_WLAN_BSSID_EX data structure(%lu - %lu)."
                            : "WiFi : Use NDIS_WLAN_BSSID data structure(%lu - %lu).",
           reading.firstLength, reading.count);
  // The counts do not fit the buffer, so nothing is taken over; the arrays stay as cleared above.
  if (reading.result == wifierr::ListIncoherent) {
    LogTrace(log_, 'W', 2,
             "WiFi : No coherence between the structure size(%lu) and the # of detected networks(%lu) (%s:%d).",
             rawListSize_, reading.count, kNdisSourceFile, __LINE__);
    return wifierr::ListIncoherent;
  }
  // 1 makes networksEx_ the array in use, 0 networks_. Lookups and SetNDISInfos follow this value,
  // so it has to agree with the arrays stored below.
  listFormat_ = reading.extended ? 1 : 0;
  for (const BssidEntryReport& report : reading.reports) {
    // The three formats must keep the same arguments in the same order, as a single call serves
    // them all.
    const char* format = nullptr;
    switch (report.kind) {
      case BssidEntryKind::Infrastructure:
        format = "WiFi : %s-%d(%d) is an AP/hotspot (BSSID : %s).";
        break;
      case BssidEntryKind::AdHoc:
        format = "WiFi : %s-%d(%d) is an IBSS (BSSID : %s) ==> not processed.";
        break;
      default:
        format = "WiFi : %s-%d(%d) is an unknown WLAN network (BSSID : %s) ==> not processed.";
        break;
    }
    LogTrace(log_, 'T', 2, format, report.ssid, static_cast<int>(report.ssidLength), static_cast<int>(report.index),
             MacText(report.mac));
  }
  networks_ = reading.networks;
  networksEx_ = reading.networksEx;
  networksSecurity_ = reading.security;
  // Networks were listed, but none was of the kind that is kept.
  if (networks_.empty() && networksEx_.empty()) {
    LogTrace(log_, 'T', 2, "WiFi : There aren't any Infrastructure mode (%s:%d).", kNdisSourceFile, __LINE__);
    return wifierr::NoInfrastructure;
  }
  return wifierr::Success;
}

// Looks up a name in the array of the current format. The index is valid until the next DetectMac
// and is written only when the name is found. If several access points share the name, the first
// in the list is returned, not the strongest.
int CNDIS_Generic::WiFiNetworkListFind(std::string_view ssid, int& index) {
  if (ssid.empty()) {
    Warn("CNDIS_Generic::WiFiNetworkListFind", "Invalid parms");
    return wifierr::InvalidArgument;
  }
  if (networks_.empty() && networksEx_.empty()) {
    Warn("CNDIS_Generic::WiFiNetworkListFind", "Invalid parms");
    return wifierr::ArraysEmpty;
  }
  // Cut to the longest SSID, as a stored name cannot be longer and a longer text could not match.
  const std::string wanted(ssid.substr(0, kMaxSsidLength));
  auto find = [&](const auto& array) {
    for (std::size_t i = 0; i < array.size(); ++i)
      if (SsidText(array[i].Ssid) == wanted) return static_cast<int>(i);
    return -1;
  };
  const int found = listFormat_ == 0 ? find(networks_) : find(networksEx_);
  if (found < 0) {
    LogTrace(log_, 'T', 2, "WiFi : Item %s not found (%s:%d).", wanted, kNdisSourceFile, __LINE__);
    return wifierr::NetworkNotFound;
  }
  index = found;
  LogTrace(log_, 'T', 2, "WiFi : Item %s found - Index %d (%s:%d).", wanted, found, kNdisSourceFile, __LINE__);
  return wifierr::Success;
}

// Joins the network at networkIndex, an index from WiFiNetworkListFind, and records it as the
// current device's network. Steps without which joining is pointless end the call with their
// error; the others are only logged. Success therefore means that the settings were sent, not that
// the link is up: m_lConnectStatus tells that.
int CNDIS_Generic::SetNDISInfos(std::string_view ndisName, int networkIndex, bool useWep, std::uint32_t keyLength,
                                const std::uint8_t* keyBytes, std::uint32_t keyIndex) {
  const std::size_t inUse = listFormat_ == 0 ? networks_.size() : networksEx_.size();
  if (ndisName.empty() || networkIndex < 0 || static_cast<std::size_t>(networkIndex) >= inUse) {
    Warn("CNDIS_Generic::SetNDISInfos", "Invalid parms");
    return wifierr::InvalidArgument;
  }
  // The fields both formats share, from the entry in use.
  NDIS_WLAN_BSSID network{};
  if (listFormat_ == 0) {
    network = networks_[networkIndex];
  } else {
    // The two structures agree up to SupportedRates, so only that part is copied; the rest of the
    // local stays zero and is not used below.
    std::memcpy(&network, &networksEx_[networkIndex], offsetof(NDIS_WLAN_BSSID, SupportedRates));
  }
  const std::string ssid = SsidText(network.Ssid);
  LogTrace(log_, 'T', 2, "WiFi : Configure the board with %s (%s - WEP<%d>)...", ssid, MacText(network.MacAddress),
           static_cast<int>(network.Privacy));
  // Checked before the adapter is opened, so the caller can ask for a key and call again with the
  // adapter unchanged. A key given for an open network is not refused: WEP is then switched on.
  if (network.Privacy != 0 && !useWep) return wifierr::WepKeyNeeded;

  const NdisHandle h = OpenAdapter(ndisName);
  if (h == kInvalidNdisHandle) {
    Warn("CNDIS_Generic::SetNDISInfos", "OpenAdapter", kit_->LastError());
    return wifierr::RequestFailed;
  }
  const OpenAdapterScope closer(*this, h);

  int r = SetOID_802_11_INFRASTRUCTURE_MODE(h, 0);
  if (r != 0) {
    Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_INFRASTRUCTURE_MODE", static_cast<std::uint32_t>(r));
    return r;
  }
  if (SetOID_802_11_POWER_MODE(h, 2) != 0) Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_POWER_MODE");
  if (useWep) {
    // Authentication, then the key, then encryption on: a refusal at any of the three stops before
    // the SSID is set, so the adapter is not sent to a network it cannot talk to.
    if ((r = SetOID_802_11_AUTHENTICATION_MODE(h, 0)) != 0) {
      Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_AUTHENTICATION_MODE", static_cast<std::uint32_t>(r));
      return r;
    }
    if ((r = SetOID_802_11_ADD_WEP(h, keyLength, keyBytes, keyIndex)) != 0) {
      Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_ADD_WEP", static_cast<std::uint32_t>(r));
      return r;
    }
    if ((r = SetOID_802_11_WEP_STATUS(h, 0)) != 0) {
      Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_WEP_STATUS", static_cast<std::uint32_t>(r));
      return r;
    }
  } else if (SetOID_802_11_WEP_STATUS(h, 1) != 0) {
    Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_WEP_STATUS");
  }
  // Comes after mode and security because setting the SSID makes the adapter start to join, and it
  // joins with what is set at that moment.
  if (SetOID_802_11_SSID(h, network.Ssid) != 0) Warn("CNDIS_Generic::SetNDISInfos", "SetOID_802_11_SSID");
  PumpMessagesFor(1000);

  std::uint8_t bssid[6]{};
  // The adapter may have joined another access point of the same name, or none yet; either is
  // logged and does not stop the call.
  if (GetOID_802_11_BSSID(h, bssid) != 0)
    Warn("CNDIS_Generic::SetNDISInfos", "GetOID_802_11_BSSID");
  else if (std::memcmp(bssid, network.MacAddress, 6) != 0)
    Warn("CNDIS_Generic::SetNDISInfos", "memcmp");

  std::int32_t trigger = 0;
  // The adapter is asked before the update, so the callback merely copies values. Each flag guards
  // its field, because a failed read would otherwise store the -1, 4 or 0 left in the local.
  const bool haveTrigger = GetOID_802_11_RSSITrigger(h, trigger) == 0;
  NDIS_802_11_CONFIGURATION configuration{};
  const bool haveConfiguration = GetOID_802_11_CONFIGURATION(h, configuration) == 0;
  std::int32_t wepStatus = 0;
  const bool haveWep = GetOID_802_11_WEP_STATUS(h, wepStatus) == 0;
  std::int32_t connect = 0;
  const bool haveConnect = GetOID_GEN_MEDIA_CONNECT_STATUS(h, connect) == 0;
  UpdateCurrentWiFiDeviceInfos([&](CNDISInfos& current) {
    current.m_Ssid = network.Ssid;
    // The address and signal are those of the scanned entry, not of the access point read back
    // above. The address takes six bytes and the entry's two reserved bytes fill the rest.
    std::memcpy(current.m_Bssid, network.MacAddress, 6);
    std::memcpy(current.m_Bssid + 6, network.Reserved, 2);
    current.m_lRssi = network.Rssi;
    current.m_lPrivacy = static_cast<std::int32_t>(network.Privacy);
    if (haveTrigger) current.m_lRssiTrigger = trigger;
    if (haveConfiguration) current.m_ulFrequency = configuration.DSConfig;
    if (haveWep) current.m_lWepStatus = wepStatus;
    if (haveConnect) current.m_lConnectStatus = connect;
  });
  LogTrace(log_, 'T', 2, "WiFi : And initialize the data sturcture !");
  return wifierr::Success;
}

}  // namespace nuvgprs
