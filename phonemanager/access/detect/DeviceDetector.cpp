/*
 * Finds candidate devices of up to three kinds, probes them on threads in batches, and turns the
 * outcome into result lists and texts for the wizard. DetectDevices drives it all on the calling
 * thread: the List methods create the probes, RunBatches starts them and collects their records,
 * and the texts are made once every probe is gone. The probes share counters_, from which the
 * progress bar is drawn. While a batch runs, the calling thread keeps handling window messages,
 * which is how the page stays alive during the waits.
 */
#include "phonemanager/access/detect/DeviceDetector.h"

#include <algorithm>
#include <exception>

#include "phonemanager/access/detect/DetectStrings.h"
#include "phonemanager/access/detect/IrDADetectThread.h"
#include "phonemanager/access/detect/SerialDetectThread.h"
#include "phonemanager/access/detect/TapiDetectThread.h"
#include "phonemanager/access/transport/IRChannel.h"
#include "phonemanager/access/transport/PumpMessages.h"
#include "phonemanager/access/transport/SerialPort.h"
#include "phonemanager/access/transport/TAPIApp.h"
#include "phonemanager/access/transport/WaitSerialMutex.h"
#include "platform/resources/ResourceTable.h"
#include "platform/sync/Wait.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace ids = detect_strings;

// Owns the probes of one run. RunBatches works with plain pointers into these vectors, so they
// must stay unchanged until it returns.
struct CDeviceDetector::Probes {
  std::vector<std::unique_ptr<CTapiDetectThread>> tapi;
  std::vector<std::unique_ptr<CSerialDetectThread>> serial;
  std::vector<std::unique_ptr<CIrDADetectThread>> irda;
};

namespace {

// The speeds of the modem lines the system makes for a phone ("Mobile %lu").
constexpr unsigned long kMobileLineSpeeds[] = {115200, 57600, 19200};

nuvgprs::CLogSink* SinkOf(nuvgprs::CLogClient* log) { return log != nullptr ? log->sink() : nullptr; }

// The pending probes of one kind that are started in this batch (those that
// cannot be created are dropped from the run).
template <class Probe>
void StartDetectProbes(std::vector<Probe*>& pending, std::vector<Probe*>& started, std::size_t& running,
                       std::vector<plat::Waitable*>& threads, std::size_t limit) {
  // The limit applies to running, which the caller carries from one kind to the next. With a limit
  // of 4, three serial and five TAPI probes pending, the serial call starts three and the TAPI
  // call one, leaving four for the next batch. A probe leaves pending whether or not its thread
  // starts, so a failing one is not tried again.
  auto it = pending.begin();
  while (it != pending.end() && running < limit) {
    if (plat::Thread* thread = (*it)->Start()) {
      started.push_back(*it);
      threads.push_back(thread);
      ++running;
    }
    it = pending.erase(it);
  }
}

}  // namespace

// The flags are copied, and a null pointer gives an empty list, so no kind is wanted. Building
// exclusion_ also binds its library, before any detection starts.
CDeviceDetector::CDeviceDetector(nuvgprs::CLogClient* log, const std::uint32_t* kindFlags, std::size_t kindCount,
                                 std::uint16_t firstPort, std::uint16_t lastPort, IDetectView* view,
                                 IDetectProgress* progress)
    : log_(log),
      progress_(progress),
      view_(view),
      kinds_(kindFlags != nullptr ? std::vector<std::uint32_t>(kindFlags, kindFlags + kindCount)
                                  : std::vector<std::uint32_t>()),
      firstPort_(firstPort),
      lastPort_(lastPort),
      exclusion_(log) {}

CDeviceDetector::~CDeviceDetector() = default;

std::string CDeviceDetector::Text(std::uint32_t id) const { return plat::LoadResourceString(id).value_or(""); }

bool CDeviceDetector::KindWanted(std::size_t kind) const { return kind < kinds_.size() && kinds_[kind] != 0; }

// False only for an excluded port. The outcome of the lock wait is dropped on purpose: a port
// still locked afterwards stays a candidate, and its probe then finds out whether it can be
// opened.
bool CDeviceDetector::PrepareComCandidate(std::uint16_t port) {
  if (exclusion_.IsPortExcluded(port) != 0) return false;
  CWaitSerialMutex waiter(log_, port);
  (void)waiter.WaitForPort(kPortLockWaitMs, kPortLockStampLimitMs);
  return true;
}

// Without a view the handler answers false, so the message is treated as not handled. quit_ goes
// to the pump so that DetectDevices can post the quit again at the end.
void CDeviceDetector::PumpWizardMessages() {
  PumpThreadMessages(quit_, [this](const plat::Message& message) {
    return view_ != nullptr && view_->HandleDialogMessage(message);
  });
}

void CDeviceDetector::SetProgressPosition() {
  if (progress_ == nullptr) return;
  // The weights must match those of the range set in DetectDevices. Two TAPI, four serial and one
  // infrared probe give a range of 2 + 12 + 2 = 16; counters of 2, 1 and 0 give position 5.
  progress_->SetPos(static_cast<int>(counters_.tapi + 3 * counters_.serial + 2 * counters_.irda));
}

void CDeviceDetector::DetectDevices(std::string* tapiText, std::string* comText, std::string* irdaText,
                                    const std::array<int, kKinds>& kindBoxes, int statusText) {
  // A cancel asked for before this point is forgotten; only one that arrives during the run
  // counts.
  cancel_ = false;
  const std::size_t kindCount = kinds_.size();
  if (view_ != nullptr) {
    view_->SetItemText(statusText, Text(ids::kSearching));
    // The flag list has whatever length the caller gave, while kindBoxes has kKinds entries, so
    // the smaller bound keeps the index within both.
    for (std::size_t kind = 0; kind < std::min(kindCount, kKinds); ++kind) {
      view_->SetItemText(kindBoxes[kind], Text(ids::kSearchingKind));
      view_->EnableItem(kindBoxes[kind], false);
    }
  }
  if (progress_ != nullptr) {
    // A provisional range, 300 for three kinds, shown while the candidates are still being listed;
    // the real one follows once their number is known.
    progress_->SetRange(0, static_cast<int>(kindCount * 100));
    progress_->SetPos(0);
    progress_->Show();
  }
  nuvgprs::LogTraceRes(log_, 'I', 1, ids::kDetectionStart);
  // This text doubles as a marker. A List method replaces it only when it has a problem to report,
  // and the comparisons further down exchange a text that is still unchanged for the count.
  std::string tapi = Text(ids::kIgnored);
  std::string com = tapi;
  std::string irda = tapi;
  tapi_.clear();
  irda_.clear();
  serial_.clear();
  batches_.clear();
  portsInUse_ = 0;
  passedOver_.clear();

  {
    // The block bounds the life of the probes: their destructors join the threads, so no probe can
    // touch counters_ or the log sink once the texts are being made.
    Probes probes;
    if (KindWanted(kTapiKind)) ListTapi(probes, &tapi);
    if (KindWanted(kComKind)) ListCom(probes, &com);
    if (KindWanted(kIrdaKind)) ListIrda(probes, &irda);
    if (progress_ != nullptr) {
      progress_->SetRange(0, static_cast<int>(probes.tapi.size() + 3 * probes.serial.size() + 2 * probes.irda.size()));
      progress_->SetPos(0);
    }
    counters_.Reset();
    RunBatches(probes);
  }  // every probe goes here

  const std::string ignored = Text(ids::kIgnored);
  const std::string comCount = plat::Format(Text(ids::kComCount), static_cast<unsigned>(serial_.size()));
  // The page shows the count even when the caller's text explains a problem: with no ports at all
  // the box reads 0 devices while comText gets the "no serial ports" message.
  if (view_ != nullptr) view_->SetItemText(kindBoxes[kComKind], comCount);
  if (com == ignored) com = comCount;
  // The report replaces the count only when no serial device answered; a single found device is
  // enough to suppress it.
  if (serial_.empty() && !passedOver_.empty()) com = PassedOverReport();
  const std::string tapiCount = plat::Format(Text(ids::kTapiCount), static_cast<unsigned>(tapi_.size()));
  if (view_ != nullptr) view_->SetItemText(kindBoxes[kTapiKind], tapiCount);
  if (tapi == ignored) tapi = tapiCount;
  const std::string irdaCount = plat::Format(Text(ids::kIrdaCount), static_cast<unsigned>(irda_.size()));
  if (view_ != nullptr) view_->SetItemText(kindBoxes[kIrdaKind], irdaCount);
  if (irda == ignored) irda = irdaCount;
  if (tapiText != nullptr) *tapiText = tapi;
  if (comText != nullptr) *comText = com;
  if (irdaText != nullptr) *irdaText = irda;

  nuvgprs::LogTraceRes(log_, 'I', 1, ids::kDetectionEnd);
  if (progress_ != nullptr) {
    // The bar ends where the counters stand; it is not forced to its maximum.
    progress_->SetPos(static_cast<int>(counters_.tapi + 3 * counters_.serial + 2 * counters_.irda));
  }
  // The quit was taken from the queue during the waits, so it is posted again for the
  // application's own message loop, and cleared so that a later run does not repeat it.
  if (quit_) {
    plat::PostQuitMessage(*quit_);
    quit_.reset();
  }
}

void CDeviceDetector::ListTapi(Probes& probes, std::string* text) {
  CTAPIApp app(log_, appTitle_.c_str());
  if (!app.Initialize()) {
    *text = Text(ids::kNoTapi);
    return;
  }
  std::vector<std::int32_t> lines;
  (void)app.EnumModemPorts(&lines);
  std::erase_if(lines, [](std::int32_t line) { return line < 0; });
  // Tells a machine whose TAPI devices include no usable modem from one that has no TAPI device at
  // all.
  if (lines.empty()) *text = Text(app.deviceCount() > 0 ? ids::kNoTapiModem : ids::kNoTapiLine);
  std::vector<std::string> systemLines;
  for (unsigned long speed : kMobileLineSpeeds) systemLines.push_back(plat::Format(Text(ids::kMobileLine), speed));
  for (const std::int32_t entry : lines) {
    const auto line = static_cast<std::uint32_t>(entry);
    try {
      TapiRecord caps;
      if (!app.GetDevCaps(line, &caps)) continue;
      std::string name = CTAPIApp::LineNameOf(caps);
      if (name.empty()) name = Text(ids::kUnknownLine);
      if (std::find(systemLines.begin(), systemLines.end(), name) != systemLines.end()) continue;
      const std::uint32_t com = app.GetCOMPort(line);
      // Port 0 means no COM port, and the record holds only 16 bits: 65541 would be cut to 5 and
      // lead to the wrong port.
      if (com == 0 || com > 0xFFFF) continue;
      // Comes after the cheap tests, because it may wait for the port's lock.
      if (!PrepareComCandidate(static_cast<std::uint16_t>(com))) continue;
      TapiDetectResult record;
      record.lineIndex = line;
      record.comPort = static_cast<std::uint16_t>(com);
      record.name = name;
      probes.tapi.push_back(std::make_unique<CTapiDetectThread>(SinkOf(log_), record, &counters_, appTitle_));
    } catch (const std::exception&) {
      nuvgprs::LogTraceRes(log_, 'E', 1, ids::kTapiLineFailed, static_cast<unsigned long>(line) + 1);
    }
  }
  // The listing session ends before any probe starts; the probes were given the application title
  // for their own use.
  app.ShutDown();
}

void CDeviceDetector::ListCom(Probes& probes, std::string* text) {
  std::vector<std::uint16_t> ports;
  // The text is for a machine without ports. Ports that exist but fall outside the range leave it
  // alone, and the caller then sees a count.
  if (CSerialPort::EnumPorts(&ports, log_, false) == 0) *text = Text(ids::kNoComPorts);
  // The two ends may come in either order: 9 and 3 mean ports 3 to 9, both included. A lower end
  // of kAllPorts becomes 0, leaving only the upper end to filter.
  std::uint16_t low = std::min(firstPort_, lastPort_);
  const std::uint16_t high = std::max(firstPort_, lastPort_);
  if (low == kAllPorts) low = 0;
  for (const std::uint16_t port : ports) {
    if (port < low || port > high) continue;
    if (!PrepareComCandidate(port)) continue;
    SerialDetectResult record;
    record.comPort = port;
    probes.serial.push_back(std::make_unique<CSerialDetectThread>(SinkOf(log_), record, &counters_));
  }
}

// Infrared devices are numbered by their place in the device list, not by
// a COM port: no port exclusion and no port lock apply to them.
void CDeviceDetector::ListIrda(Probes& probes, std::string* text) {
  CIRChannel channel(log_);
  // Open answers 0 for failure here, unlike the registry calls, where 0 is success.
  if (channel.Open() == 0) {
    *text = Text(ids::kNoIrda);
    return;
  }
  const std::uint32_t count = channel.EnumDev();
  if (count == 0) *text = Text(ids::kNoIrdaDevice);
  for (std::uint32_t index = 0; index < count; ++index) {
    IrDADetectResult record;
    record.deviceIndex = index;
    // The name is read now because the channel is closed before the probes run.
    record.name = channel.GetDeviceName(index);
    probes.irda.push_back(std::make_unique<CIrDADetectThread>(SinkOf(log_), record, &counters_));
  }
  channel.Close();
}

// Starts the pending probes batch by batch, serial first and TAPI in the places left, and waits
// for each batch to end before reading its results.
void CDeviceDetector::RunBatches(Probes& probes) {
  std::vector<CSerialDetectThread*> pendingSerial;
  std::vector<CTapiDetectThread*> pendingTapi;
  std::vector<CIrDADetectThread*> pendingIrda;
  for (auto& p : probes.serial) pendingSerial.push_back(p.get());
  for (auto& p : probes.tapi) pendingTapi.push_back(p.get());
  for (auto& p : probes.irda) pendingIrda.push_back(p.get());

  // A cancelled detection starts no further batch.
  while (!cancel_ && !(pendingSerial.empty() && pendingTapi.empty() && pendingIrda.empty())) {
    std::vector<CSerialDetectThread*> serial;
    std::vector<CTapiDetectThread*> tapi;
    std::vector<CIrDADetectThread*> irda;
    std::vector<plat::Waitable*> threads;
    std::size_t running = 0;
    StartDetectProbes(pendingSerial, serial, running, threads, kMaxThreadsPerBatch);
    StartDetectProbes(pendingTapi, tapi, running, threads, kMaxThreadsPerBatch);
    // An infrared probe only runs alone.
    if (running == 0) StartDetectProbes(pendingIrda, irda, running, threads, 1);
    // Nothing started means that every pending list was emptied by failed starts, so the loop
    // condition ends the run.
    if (running == 0) continue;  // every probe of this round was dropped
    const Batch batch{static_cast<std::uint32_t>(serial.size()), static_cast<std::uint32_t>(tapi.size()),
                      static_cast<std::uint32_t>(irda.size())};
    batches_.push_back(batch);
    nuvgprs::LogTrace(log_, 'T', 1, "Detection batch %u: %u serial, %u TAPI, %u infrared probes",
                      static_cast<unsigned>(batches_.size()), batch.serial, batch.tapi, batch.irda);

    // Only asks the probes to stop. The loop below goes on waiting until their threads have really
    // ended.
    const auto terminateAll = [&] {
      for (CDetectThread* p : serial) p->Terminate();
      for (CDetectThread* p : tapi) p->Terminate();
      for (CDetectThread* p : irda) p->Terminate();
    };
    for (std::uint32_t step = 0;; ++step) {
      PumpWizardMessages();
      // Steps stand in for a clock: a limit of 1000 with steps of 100 would be reached at step 10.
      // From then on, or after a cancel, the request is repeated at each step, which only sets
      // events that are already set.
      if (cancel_ || step >= kBatchLimitMs / kWaitStepMs) terminateAll();
      const plat::WaitResult r = plat::WaitAll(threads, kWaitStepMs);
      SetProgressPosition();
      if (r == plat::kWaitTimeout) continue;
      // No result of this batch is read after a failed wait, since its threads may still be
      // writing them.
      if (r == plat::kWaitFailed) {
        // Not expected (the list is within the wait's limits); the probes
        // are ended and joined when they go.
        terminateAll();
        break;
      }
      for (CSerialDetectThread* p : serial) {
        if (p->found()) {
          serial_.push_back(p->GetResult());
        } else {
          const plat::PortRefusal& why = p->refusal();
          const auto port = static_cast<unsigned>(p->GetResult().comPort);
          // Permission is tested first so that a port is counted under one cause only. A port that
          // was neither refused nor in use simply had no answering device and is left out of
          // passedOver_.
          if (why.reason == plat::PortRefusal::Reason::NoPermission) {
            nuvgprs::LogTraceRes(log_, 'W', 1, ids::kPassedOverNoPermission, port, why.device, why.group);
          } else if (p->IsPortInUse() != 0) {
            ++portsInUse_;
            nuvgprs::LogTraceRes(log_, 'W', 1, ids::kPassedOverInUse, port, why.device, why.holder);
          } else {
            continue;
          }
          passedOver_.emplace_back(static_cast<std::uint16_t>(port), why);
        }
      }
      for (CIrDADetectThread* p : irda)
        if (p->found()) irda_.push_back(p->GetResult());
      for (CTapiDetectThread* p : tapi)
        if (p->found()) tapi_.push_back(p->GetResult());
      break;
    }
  }
}

// Turns the refused ports into one message: first those the user may not open, then those in use.
// DetectDevices calls it only when passedOver_ has entries, so at least one part is filled.
std::string CDeviceDetector::PassedOverReport() const {
  int notPermitted = 0;
  int ofGroup = 0;
  std::string group;
  bool needsLogin = false;
  std::string holders;
  for (const auto& [port, why] : passedOver_) {
    if (why.reason == plat::PortRefusal::Reason::NoPermission) {
      ++notPermitted;
      // The first named group wins; the second pass counts only ports of that group.
      if (group.empty()) group = why.group;
    } else if (!why.holder.empty() && holders.find(why.holder) == std::string::npos) {
      holders += (holders.empty() ? "" : ", ") + why.holder;
    }
  }
  // Joining the group opens only the ports of that group: a port no group
  // may open (a built-in serial port only root opens) is not among them.
  for (const auto& [port, why] : passedOver_) {
    if (why.reason != plat::PortRefusal::Reason::NoPermission || group.empty() || why.group != group) continue;
    ++ofGroup;
    // One port whose membership is not yet active in this session is enough to choose the log-in
    // advice for the whole group.
    needsLogin = needsLogin || why.memberNotInSession;
  }
  // With COM1 refused without a group and COM5 and COM6 belonging to "dialout", the count drops
  // from 3 to 2, the number that joining would open. It cannot reach 0, because the port that gave
  // the group its name matches itself.
  if (!group.empty()) notPermitted = ofGroup;
  std::string report;
  if (notPermitted != 0) {
    if (group.empty()) {
      report = plat::Format(Text(ids::kPortsNotPermittedNoGroup), notPermitted);
    } else if (needsLogin) {
      report = plat::Format(Text(ids::kPortsGroupNeedsLogin), group);
    } else {
      report = plat::Format(Text(ids::kPortsNotPermitted), notPermitted, group, group);
    }
  }
  if (portsInUse_ != 0) {
    std::string inUse = plat::Format(Text(ids::kPortsInUse), static_cast<int>(portsInUse_));
    if (!holders.empty()) inUse += " " + plat::Format(Text(ids::kPortsHeldBy), holders);
    report += (report.empty() ? "" : " ") + inUse;
  }
  return report;
}

}  // namespace dravinsel
