#include "connect/device/BackGSMInfo.h"

#include <atomic>
#include <memory>
#include <vector>

#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/DeviceLayerServices.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/GSMInfoAnswers.h"
#include "connect/device/SerialChannel.h"
#include "connect/network/MessagePump.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Wait.h"

namespace nuvgprs {
namespace {

plat::LParam NextPollerCookie() {
  static std::atomic<plat::LParam> next{1};
  return next++;
}

std::string CutPollerText(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, limit));
}

}  // namespace

CBackGSMInfo::CBackGSMInfo(CLogClient* log, plat::WindowHandle target, plat::MessageId message,
                           std::uint32_t periodMs, CNUVLine line, std::string_view manufacturer,
                           std::string_view model)
    : log_(log),
      target_(target),
      message_(message),
      period_(periodMs),
      line_(std::move(line)),
      cookie_(NextPollerCookie()) {
  snapshot_.manufacturer = CutPollerText(manufacturer, kTextLimit);
  snapshot_.model = CutPollerText(model, kTextLimit);
  if (!thread_.Start([this] { WorkerThread(); }, "status poller"))
    LogTraceResError(log_, 'E', 2, device_strings::kErrorMethod, 0, "CBackGSMInfo::CBackGSMInfo", "CreateThread");
}

CBackGSMInfo::~CBackGSMInfo() { Terminate(); }

void CBackGSMInfo::Terminate() {
  LogTrace(log_, 'T', 2, "CBackGSMInfo::Terminate");
  terminate_.Set();
  // The worker's port stops talking now, so a reading under way ends within
  // one port time-out; nothing is killed.
  if (thread_.Started()) (void)thread_.Join();
}

void CBackGSMInfo::Suspend() {
  LogTrace(log_, 'T', 2, "CBackGSMInfo::Suspend");
  std::lock_guard gate(gate_);
  run_.Reset();
  yield_.Set();
}

void CBackGSMInfo::Release() {
  LogTrace(log_, 'T', 2, "CBackGSMInfo::Release");
  run_.Set();
}

std::uint32_t CBackGSMInfo::SetNewFreq(std::uint32_t periodMs) {
  std::uint32_t previous = 0;
  {
    std::lock_guard guard(lock_);
    previous = period_;
    period_ = periodMs;
  }
  periodChanged_.Set();
  LogTrace(log_, 'T', 2, "CBackGSMInfo::SetNewFreq : %lu -> %lu ms", static_cast<unsigned long>(previous),
           static_cast<unsigned long>(periodMs));
  return previous;
}

int CBackGSMInfo::ReadNow() {
  if (!run_.IsSet()) return 0;
  readNow_.Set();
  return 1;
}

std::uint32_t CBackGSMInfo::SetDTESpeed(std::uint32_t speed) {
  std::lock_guard guard(lock_);
  const std::uint32_t previous = speedOverride_;
  speedOverride_ = speed;
  return previous;
}

void CBackGSMInfo::SetPort(std::uint32_t port) {
  std::lock_guard guard(lock_);
  line_.SetPort(port);
}

StatusSnapshot CBackGSMInfo::CopySnapshot() const {
  std::lock_guard guard(lock_);
  return snapshot_;
}

int CBackGSMInfo::WaitCurrentReading() {
  LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> Begin Waiting %d ms max",
           static_cast<int>(kWaitReadingMs));
  if (idle_.IsSet()) {
    LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> The port was not busy, stop waiting");
    LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> End Waiting : %d ms", 0);
    return 1;
  }
  const std::uint64_t start = plat::TickCount64();
  bool extended = false;
  for (;;) {
    const std::uint64_t waited = plat::TickCount64() - start;
    if (waited >= kWaitReadingMs) {
      // A suspended reading sends nothing more: what is left of it is the
      // answer it is reading, which the command after it must not get.
      if (!yield_.IsSet() || waited >= std::uint64_t{kWaitReadingMs} + kAnswerWaitMs) break;
      if (!extended) {
        extended = true;
        LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> the reading gives the port up once its answer came");
      }
    }
    (void)PumpWaitingMessage();
    if (plat::WaitOne(idle_, 10) == plat::kWaitObject0) {
      LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> The port was busy, freed before timeout !!!");
      LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> End Waiting : %d ms",
               static_cast<int>(plat::TickCount64() - start));
      return 1;
    }
  }
  LogTrace(log_, 'T', 2, "CBackGSMInfo::WaitCurrentReading -> End Waiting : %d ms, The port couldn't be freed !!!",
           static_cast<int>(plat::TickCount64() - start));
  return 0;
}

void CBackGSMInfo::WorkerThread() {
  const char* const name = "CBackGSMInfo::WorkerThread";
  LogTraceRes(log_, 'T', 2, device_strings::kThreadStart, name,
              static_cast<std::uint32_t>(plat::CurrentThreadId()));
  for (;;) {
    std::uint32_t period = 0;
    {
      std::lock_guard guard(lock_);
      period = period_;
    }
    const plat::WaitResult woken = plat::WaitAny({&terminate_, &periodChanged_, &readNow_}, period);
    if (woken == plat::kWaitObject0 || woken == plat::kWaitFailed) break;
    if (woken == plat::kWaitObject0 + 1) continue;
    // Asked, or the period passed: read once running. The reading is marked
    // under way under the same gate Suspend closes, so a check that suspends
    // and then waits for the current reading never finds the worker between
    // "running" and "busy" and opens the port while the worker opens it too.
    if (!BeginReading()) break;
    ReadGSM();
  }
  LogTraceRes(log_, 'T', 2, device_strings::kThreadEnd, name, static_cast<std::uint32_t>(plat::CurrentThreadId()));
}

bool CBackGSMInfo::BeginReading() {
  for (;;) {
    if (plat::WaitAny({&terminate_, &run_}, plat::kInfinite) != plat::kWaitObject0 + 1) return false;
    std::lock_guard gate(gate_);
    if (run_.IsSet()) {
      idle_.Reset();
      yield_.Reset();
      return true;
    }
  }
}

void CBackGSMInfo::ReadGSM() {
  StatusSnapshot work = CopySnapshot();
  bool keep = true;
  bool fresh = false;
  // A reading that gave the port up before it was through says nothing
  // of the device: the snapshot keeps its validity.
  bool gaveUp = false;
  IDeviceLayerServices& services = DeviceLayerServices();
  const int state = services.ControllerState();
  if (state != IDeviceLayerServices::kStateIdle) {
    LogTrace(log_, 'T', 2, "CBackGSMInfo::ReadGSM -> NOP : COM Port Busy, Application is %s",
             state == IDeviceLayerServices::kStateProcessing ? "Processing" : "Connected");
  } else if (services.FindSuiteWindow() == 0 && services.GetExplorerViewCommand().empty()) {
    LogTrace(log_, 'T', 2, "CBackGSMInfo::ReadGSM : COM Port is Free, Application is Idle");
    keep = ReadDevice(work, &fresh);
    gaveUp = keep && !fresh && yield_.IsSet();
  }
  {
    std::lock_guard guard(lock_);
    if (keep) {
      snapshot_ = work;
    } else {
      snapshot_.roaming = 0;
      snapshot_.registered = 0;
      snapshot_.signalBars = 0;
      snapshot_.signalFlag = 0;
      snapshot_.battery = 0;
      snapshot_.manufacturer.clear();
      snapshot_.model.clear();
      snapshot_.operatorName.clear();
    }
    if (!gaveUp) snapshot_.valid = keep ? 1 : 0;
    fresh_ = fresh ? 1 : 0;
  }
  ++readings_;
  (void)plat::PostMessage(target_, message_, fresh ? 1 : 0, cookie_);
  idle_.Set();
}

bool CBackGSMInfo::ReadDevice(StatusSnapshot& work, bool* fresh) {
  CNUVLine line;
  std::uint32_t speedOverride = 0;
  {
    std::lock_guard guard(lock_);
    line = line_;
    speedOverride = speedOverride_;
  }
  IDeviceLayerServices& services = DeviceLayerServices();
  CDeviceConnection connection(log_, line);
  connection.SetStopEvent(&terminate_);
  connection.SetWriteStopEvent(&yield_);
  IPortChannel* channel = connection.OpenChannel(nullptr);
  if (channel == nullptr) {
    // A dial-up or wireless connection holds the device: the last reading stays.
    return services.IsRASConnected() || services.WiFiSupervisionTimer() != 0;
  }
  if (line.devType() == nuvline::kTypeCom) {
    const std::uint32_t speed = speedOverride != 0 ? speedOverride : line.parameter2();
    auto* serial = dynamic_cast<CSerialChannel*>(channel);
    if (serial != nullptr && speed != 0) (void)serial->SetSpeed(speed);
  }
  CDeviceIdentifier identifier(channel);
  // Whichever channel talks last reads the answers still due (a slow
  // query's, a resend's) before the connection closes the port, so that
  // none reaches whoever opens it next.
  CATChannel* talking = &identifier;
  struct AnswersRead {
    CBackGSMInfo& poller;
    CATChannel*& channel;
    ~AnswersRead() {
      poller.AwaitAnswers(*channel);
    }
  } answersRead{*this, talking};
  // A reading that gives the port up keeps what it read; the rest of the
  // snapshot stays as it was (a step its refused writes made fail is no
  // sign of a missing device).
  const auto yielded = [this] { return yield_.IsSet(); };
  if (terminate_.IsSet()) return false;
  if (identifier.Synchronise(true) != 1) return yielded();
  if (yielded()) return true;
  GPRS_Generic* driver = identifier.Identify(work.manufacturer, work.model);
  if (driver == nullptr || terminate_.IsSet()) return false;
  if (yielded()) return true;
  CGSMInfo_Generic& gsm = driver->Gsm();
  talking = &gsm;
  (void)gsm.Execute("E0", true);
  if (yielded()) return true;
  int bars = 0;
  int flag = 0;
  if (gsm.GetSignal(&bars, &flag) == 1) {
    work.signalBars = bars;
    work.signalFlag = flag;
  }
  if (yielded()) return !terminate_.IsSet();
  char name[kOperatorLimit + 1] = {};
  if (gsm.GetOperator(name, sizeof name) == 1) work.operatorName = CutPollerText(name, kOperatorLimit);
  if (yielded()) return !terminate_.IsSet();
  int charge = 0;
  if (gsm.GetBattery(&charge) == 1) work.battery = charge;
  if (yielded()) return !terminate_.IsSet();
  // One +CREG answer gives both flags (the skinned window shows registration).
  char registration[64] = {};
  if (gsm.QueryValue("+CREG?", registration, sizeof registration) == 1) {
    work.roaming = gsminfo::IsRoamingValue(registration) ? 1 : 0;
    work.registered = gsminfo::IsRegisteredValue(registration) ? 1 : 0;
  } else if (!yielded()) {
    work.roaming = 0;
    work.registered = 0;
  }
  if (terminate_.IsSet()) return false;
  *fresh = true;
  return true;
}

void CBackGSMInfo::AwaitAnswers(CATChannel& channel) {
  if (channel.pendingAnswers() == 0 || terminate_.IsSet()) return;
  LogTrace(log_, 'T', 2, "CBackGSMInfo::ReadGSM -> reading the %u answer(s) still due before the port is closed",
           static_cast<unsigned>(channel.pendingAnswers()));
  const std::uint64_t start = plat::TickCount64();
  std::vector<char> buffer(CATChannel::kAnswerBufferSize);
  while (channel.pendingAnswers() > 0 && !terminate_.IsSet() && plat::TickCount64() - start < kAnswerWaitMs) {
    (void)channel.ReadResponse(buffer.data(), static_cast<std::uint32_t>(buffer.size()), false, true);
  }
  LogTrace(log_, 'T', 2, "CBackGSMInfo::ReadGSM -> port given up after %d ms, %u answer(s) not come",
           static_cast<int>(plat::TickCount64() - start), static_cast<unsigned>(channel.pendingAnswers()));
}

}  // namespace nuvgprs
