/*
 * Probes one candidate per job on the job's own thread. The COM, TAPI and infrared jobs each open
 * a channel, let GPRSInfo_Generic synchronise with the device and read its identity, fill the
 * record and only then call SetFound. The COM and TAPI jobs first claim the port in the
 * process-wide set, then wait for the port lock, and give the claim back once their channel is
 * gone. The wireless LAN job has no dialogue: it polls a medium detection and copies one record
 * per adapter.
 */
#include "connect/device/DetectJobs.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/DeviceDescription.h"
#include "connect/device/DeviceLayerServices.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/GPRSInfoGeneric.h"
#include "connect/device/IRChannel.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/TAPIModemChannel.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/device/WaitSerialMutex.h"
#include "connect/network/WirelessAdapterAccess.h"
#include "platform/clock/Clock.h"
#include "platform/serial/EmptyPortCheck.h"
#include "platform/tapi/TapiRecords.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kModemTextId = 186;    // "Modem"
constexpr std::uint32_t kUnknownLineId = 171;  // "Unknown"

std::string DetectText(std::uint32_t id, std::string_view fallback) {
  // An empty text counts as a missing string, so the caller gets the English fallback instead of a
  // blank.
  std::string text = DeviceLayerServices().LoadString(id);
  return text.empty() ? std::string(fallback) : text;
}

void WaitForDetectPortLock(CLogClient* log, std::uint16_t port) {
  // The result of the wait is dropped: the probe goes on whether or not the lock came free in
  // time.
  CWaitSerialMutex waiter(log, port);
  (void)waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs);
}

// The line's permanent identifier and name of a capability record.
std::uint32_t CapsPermanentId(const TapiRecord& caps) {
  // A record shorter than the fixed head gives 0 instead of a read past its end.
  if (caps.size() < sizeof(plat::tapi::LineDevCaps)) return 0;
  plat::tapi::LineDevCaps head{};
  // Copied instead of cast, because the record's bytes need not be aligned for the structure.
  std::memcpy(&head, caps.data(), sizeof head);
  return head.permanentLineId;
}

std::string CapsLineName(const TapiRecord& caps) {
  if (caps.size() < sizeof(plat::tapi::LineDevCaps)) return {};
  plat::tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  // The name lies outside the fixed head, so the whole record is passed along with the offset and
  // size.
  return plat::tapi::RecordText(caps, head.lineNameOffset, head.lineNameSize);
}

// A port with nothing behind it would hold the search for the whole
// wake-up procedure (half a minute, most of it read time-outs); one "AT"
// per speed and each kind of wake-up that procedure makes, with short
// waits, tell it, and a device that answers only a wake-up is still found.
bool PortLooksEmpty(CSerialChannel& channel) {
  plat::SerialPort* device = channel.device();
  // The gaps and the speed come from CATPhoneChannel's own constants, so a change to its wake-up
  // procedure carries over to this short probe.
  plat::WakeUpProbe wakeUps;
  wakeUps.keyGapMs = CATPhoneChannel::kTypedKeyGapMs;
  wakeUps.escapeSpeed = CATPhoneChannel::kLastStepSpeed;
  wakeUps.dtrDropMs = CATPhoneChannel::kDtrDropMs;
  // A channel without a device is not called empty; the caller then goes on with its other tests.
  return device != nullptr && plat::LooksEmpty(*device, plat::kEmptyPortSpeeds, plat::kEmptyPortWaitMs, wakeUps);
}

}  // namespace

// --- COM ---------------------------------------------------------------

CDetectThreadCOM::CDetectThreadCOM(CLogClient* log, const ComDetectResult& record, DetectCounters* counters)
    : CDetectThread(log, record.port, kKindCom, counters), result_(record) {}

// The join has to happen here: once the base destructor runs, result_ is gone and a call to Detect
// would reach the base's empty version.
CDetectThreadCOM::~CDetectThreadCOM() { JoinJob(); }

void CDetectThreadCOM::Detect() {
  const std::uint16_t port = result_.port;
  // A job stopped here holds no claim, so it leaves without releasing or counting anything.
  if (!ClaimPortUnlessStopped(port)) return;
  constexpr std::uint32_t kSteps = 3;
  std::uint32_t steps = 0;
  // Counts locally as well as in the shared counter, so that the end of the job can work out how
  // many steps were skipped.
  const auto step = [this, &steps] {
    ++steps;
    if (counters() != nullptr) ++counters()->comSteps;
  };
  result_.description.clear();
  result_.speed = 0;
  WaitForDetectPortLock(logger(), port);
  {
    CSerialChannel channel(logger(), port);
    plat::ErrorCode error = 0;
    // This first call also stores the error that the last branch reads. An open port that does not
    // look empty fails this test too, so the next branch asks again to tell it from a port that
    // did not open.
    if (channel.IsOpen(&error) != 0 && PortLooksEmpty(channel)) {
      LogTrace(logger(), 'T', 2, "COM%hu : no modem line and no answer to AT or a wake-up, port left", port);
    } else if (channel.IsOpen(nullptr) != 0) {
      step();
      GPRSInfo_Generic gprs(&channel);
      DeviceInfo info;
      const bool synchronised = gprs.Synchronise(false) == 1;
      step();
      if (synchronised) {
        int identified = gprs.IdentifyDevice(&info);
        // The flow-control safe way is a second try, made only when the normal one identified
        // nothing.
        if (identified == 0) identified = gprs.IdentifyDeviceFlowSafe(&info);
        if (identified != 0) {
          result_.speed = channel.GetDTESpeed();
          BuildDeviceDescription(result_.description, info, DetectText(kModemTextId, "Modem"));
          SetFound();
        }
      }
    } else if (error == plat::err::AccessDenied) {
      // A port this user may not open is refused like one in use; only
      // the second is for closing another program.
      refusal_ = plat::DiagnoseComPortRefusal(port);
      // Any refusal other than a missing permission is reported as a port in use.
      if (refusal_.reason != plat::PortRefusal::Reason::NoPermission) portInUse_ = 1;
    }
  }
  // The block above has ended, so the channel is already destroyed when another job can claim the
  // port.
  ReleasePort(port);
  if (counters() != nullptr) {
    // Tops the job up to three steps: an empty port took none and adds 3 here, while an opened one
    // took two and adds 1.
    counters()->comSteps += kSteps - steps;
    ++counters()->com;
  }
}

// --- TAPI --------------------------------------------------------------

CDetectThreadTAPI::CDetectThreadTAPI(CLogClient* log, const TapiDetectResult& record, DetectCounters* counters,
                                     std::string appName)
    : CDetectThread(log, record.deviceId, kKindTapi, counters), result_(record), appName_(std::move(appName)) {}

CDetectThreadTAPI::~CDetectThreadTAPI() { JoinJob(); }

void CDetectThreadTAPI::Detect() {
  CTAPISerialDev app(logger(), appName_.empty() ? nullptr : appName_.c_str());
  if (app.Initialize() == 0) return;
  // Kept outside the try block so that a claim made before an exception is still released below.
  // Such a job also counts as finished.
  bool claimed = false;
  bool stopped = false;
  try {
    stopped = !ProbeLine(app, &claimed);
  } catch (const std::exception&) {
    // Device numbers start at 0 but are traced from 1, so device 0 appears as 1.
    LogTraceRes(logger(), 'E', 2, device_strings::kTapiResourceFailed,
                static_cast<unsigned long>(result_.deviceId) + 1);
  }
  if (stopped) return;  // stopped while it waited for its port: neither released nor counted
  if (claimed) ReleasePort(result_.port);
  if (counters() != nullptr) ++counters()->tapi;
}

bool CDetectThreadTAPI::ProbeLine(CTAPISerialDev& app, bool* claimed) {
  TapiRecord caps;
  // True means only that the job was not stopped. A line without capabilities ends here unclaimed,
  // yet is counted.
  if (app.GetDevCaps(result_.deviceId, &caps) == 0) return true;
  auto modem = std::make_unique<CTAPIModemChannel>(logger(), &app, result_.deviceId);
  const auto port = static_cast<std::uint16_t>(app.GetCommPort(result_.deviceId));
  // A port number of 0 leaves the one from the caller's record in place, and that one is then
  // claimed.
  if (port != 0) result_.port = port;
  if (!ClaimPortUnlessStopped(result_.port)) return false;
  *claimed = true;
  WaitForDetectPortLock(logger(), result_.port);
  // Each test relies on the one before: the call is placed, then connected within kConnectWaitMs,
  // and only then is its port asked for.
  if (modem->MakeDataCall() == 0 || modem->WaitConnected(kConnectWaitMs, nullptr) == 0 ||
      modem->commPort() == nullptr)
    return true;
  {
    // The channel goes before the call that owns its handle.
    CSerialChannel channel(logger(), modem->commPort());
    (void)channel.SetSpeed(modem->dteSpeed());
    channel.SetTapiLine(1, result_.port);
    GPRSInfo_Generic gprs(&channel);
    DeviceInfo info;
    if (gprs.Synchronise(true) == 1) {
      int identified = gprs.IdentifyDevice(&info);
      if (identified == 0) identified = gprs.IdentifyDeviceFlowSafe(&info);
      // A non-zero return is not enough here, as it is for the COM job: info.found must be set as
      // well.
      if (identified != 0 && info.found != 0) {
        result_.permanentLineId = CapsPermanentId(caps);
        result_.lineName = CleanIdentityText(CapsLineName(caps));
        // Tested after the cleaning, so a name that the cleaning empties also becomes "Unknown".
        if (result_.lineName.empty()) result_.lineName = DetectText(kUnknownLineId, "Unknown");
        std::shared_ptr<const plat::ResourceImage> icon;
        // The icon is optional; without one the device still counts as found.
        if (app.GetIcon(result_.deviceId, &icon) != 0) result_.icon = std::move(icon);
        SetFound();
      }
    }
  }
  modem->Close();
  return true;
}

// --- IrDA --------------------------------------------------------------

CDetectThreadIrDA::CDetectThreadIrDA(CLogClient* log, const IrdaDetectResult& record, DetectCounters* counters)
    : CDetectThread(log, record.deviceIndex, kKindIrda, counters), result_(record) {}

CDetectThreadIrDA::~CDetectThreadIrDA() { JoinJob(); }

void CDetectThreadIrDA::Detect() {
  {
    CIRChannel channel(logger());
    // The tests run left to right, so an empty device list ends the attempt before Connect is
    // given an index.
    if (channel.Open() != 0 && channel.EnumDev() > 0 && channel.Connect(result_.deviceIndex) != 0) {
      GPRSInfo_Generic gprs(&channel);
      DeviceInfo info;
      if (gprs.Synchronise(false) == 1 && gprs.IdentifyDevice(&info) != 0 && info.found != 0) {
        BuildDeviceDescription(result_.description, info, DetectText(kModemTextId, "Modem"));
        SetFound();
      }
    }
    // Reached on failure as well, so the search's count does not depend on a device answering.
    if (counters() != nullptr) ++counters()->irda;
    channel.Close();
  }
}

// --- wireless LAN ------------------------------------------------------

CDetectThreadWiFi::CDetectThreadWiFi(CLogClient* log, const WiFiDetectResult& record, DetectCounters* counters)
    : CDetectThread(log, 0, kKindWiFi, counters), templateRecord_(record), callerLog_(log) {}

CDetectThreadWiFi::~CDetectThreadWiFi() {
  // The worker may still be appending to adapters_, so it has to end before the list is touched.
  JoinJob();
  if (callerLog_ != nullptr) LogTrace(logger(), 'T', 2, "WiFi : CDetectThreadWiFi::~CDetectThreadWiFi.");
  adapters_.clear();
}

void CDetectThreadWiFi::Detect() {
  // The job has a channel of its own even when the caller passed none; in that case these traces
  // are left out.
  CLogClient* log = callerLog_ != nullptr ? logger() : nullptr;
  LogTrace(log, 'T', 2, "WiFi : CDetectThreadWiFi::Detect.");
  const std::unique_ptr<IWirelessAdapterAccess> access = MakeWirelessAdapterAccess();
  const int first = access->DetectMedium();
  if (first == IWirelessAdapterAccess::kPending) {
    bool done = false;
    int state = first;
    // Ten polls of 500 ms give the detection about five seconds. The stop event is looked at
    // before each sleep, so a stop takes effect after roughly half a second at most.
    for (int poll = 0; poll < kPolls && !done; ++poll) {
      if (Stopped()) return;
      plat::Sleep(kPollMs);
      LogTrace(log, 'T', 2, "WiFi : CDetectThreadWiFi::DetectMedium in loop.");
      state = access->GetMediumDetectionState();
      // Zero or more means done, kPending means ask again, and any other negative state ends the
      // loop as a failure.
      if (state >= 0) done = true;
      else if (state != IWirelessAdapterAccess::kPending) break;
    }
    if (!done) {
      // Both a time-out and a failure arrive here; the traced state tells them apart, being still
      // kPending after a time-out.
      LogTraceResError(log, 'W', 2, device_strings::kErrorMethod, static_cast<std::uint32_t>(state),
                       "CDetectThreadWiFi::Detect", "DetectMediumDone");
      return;
    }
  } else if (first != IWirelessAdapterAccess::kDone) {
    LogTraceResError(log, 'W', 2, device_strings::kErrorMethod, static_cast<std::uint32_t>(first),
                     "CDetectThreadWiFi::Detect", "DetectMedium");
    return;
  }
  // Copies taken under the list's lock: the user interface may rebuild it.
  for (const WirelessAdapterRecord& adapter : access->CopyAdapters()) {
    LogTrace(log, 'T', 2, "WiFi : Board detected: %s.", adapter.name);
    // Starts from the caller's record, so fields not set below, such as shown, keep the caller's
    // values.
    WiFiDetectResult record = templateRecord_;
    record.adapterName = adapter.name;
    LogTrace(log, 'T', 2, "WiFi : Mac detection result: %s.", record.adapterName);
    record.address = adapter.address;
    record.deviceText = adapter.deviceText;
    adapters_.push_back(std::move(record));
    if (counters() != nullptr) ++counters()->wifi;
    SetFound();
  }
}

}  // namespace nuvgprs
