/*
 * Searches the machine for usable devices over TAPI lines, COM ports, infrared and WiFi, and
 * reports to an optional page and progress bar. DetectDevices creates one job per candidate for
 * each enabled kind, and RunPasses runs them on threads in limited groups while the calling thread
 * goes on handling window messages. The jobs advance shared counters, from which the progress
 * position is computed. Found devices gather in one list per kind, and each kind ends with a
 * report text: a count, or the reason nothing could be searched.
 */
#include "connect/device/DeviceDetector.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "connect/device/DetectJobs.h"
#include "connect/device/DeviceLayerServices.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/IRChannel.h"
#include "connect/device/SerialPort.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/device/WaitSerialMutex.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/TapiRecords.h"
#include "platform/text/Format.h"

namespace nuvgprs {

// Owns the jobs of one search. RunPasses and its helpers hold plain pointers into it, so it must
// outlive them.
struct CDeviceDetector::Jobs {
  std::vector<std::unique_ptr<CDetectThreadTAPI>> tapi;
  std::vector<std::unique_ptr<CDetectThreadCOM>> com;
  std::vector<std::unique_ptr<CDetectThreadIrDA>> irda;
  std::vector<std::unique_ptr<CDetectThreadWiFi>> wifi;
};

namespace {

// The modem lines the system makes for a phone ("Mobile %lu"), which the
// COM search finds anyway.
constexpr unsigned long kSystemMobileSpeeds[] = {115200, 57600, 19200};

std::string CapsNameOfLine(const TapiRecord& caps) {
  // A record too short for the fixed head gives an empty name instead of a read past its end.
  if (caps.size() < sizeof(plat::tapi::LineDevCaps)) return {};
  plat::tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  return plat::tapi::RecordText(caps, head.lineNameOffset, head.lineNameSize);
}

// Starts the waiting jobs of one kind while the pass has room; a job whose
// thread cannot be created is dropped.
template <class Job>
void StartPassJobs(std::vector<Job*>& waiting, std::vector<Job*>& started, std::vector<plat::Waitable*>& threads,
                   std::size_t limit) {
  // The limit applies to the thread list, which the kinds share, so jobs started earlier for
  // another kind use up room here. Both started and dropped jobs leave the waiting list, which is
  // what lets RunPasses come to an end.
  auto it = waiting.begin();
  while (it != waiting.end() && threads.size() < limit) {
    if (plat::Thread* thread = (*it)->Start()) {
      started.push_back(*it);
      threads.push_back(thread);
    }
    it = waiting.erase(it);
  }
}

}  // namespace

CDeviceDetector::CDeviceDetector(CLogClient* log, const std::uint32_t* enabled, const std::uint8_t* kinds,
                                 std::size_t count, std::uint16_t firstPort, std::uint16_t lastPort,
                                 IDetectView* page, IDetectProgress* progress)
    : progress_(progress),
      page_(page),
      lastPort_(lastPort),
      firstPort_(firstPort),
      exclusion_(log),
      log_(log) {
  // Entries beyond kMaxEntries are ignored. Without a kinds array, entry i stands for kind i;
  // without an enabled array every entry is searched.
  count = std::min(count, kMaxEntries);
  for (std::size_t i = 0; i < count; ++i) {
    kinds_.push_back(kinds != nullptr ? kinds[i] : static_cast<std::uint8_t>(i));
    enabled_.push_back(enabled != nullptr ? enabled[i] : 1);
  }
}

CDeviceDetector::~CDeviceDetector() = default;

std::string CDeviceDetector::Text(std::uint32_t id) const { return DeviceLayerServices().LoadString(id); }

// Decides whether a port may be probed, for COM ports and for the ports behind TAPI lines.
// Exclusion is tested first so that no time is spent waiting for an excluded port. The outcome of
// the lock wait does not reject the port.
bool CDeviceDetector::PrepareComCandidate(std::uint16_t port) {
  if (exclusion_.IsPortExcluded(port) != 0) return false;
  CWaitSerialMutex waiter(log_, port);
  (void)waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs);
  return true;
}

void CDeviceDetector::PumpPageMessages() {
  plat::Message message;
  // Peeking returns at once when the queue is empty, so this handles what has piled up and does
  // not block the search.
  while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) {
    if (message.message == plat::WM_QUIT) {
      // Kept for the thread's own loop.
      plat::PostQuitMessage(static_cast<int>(message.wParam));
      // Reading on would fetch the reposted quit message again, and the loop would not end.
      return;
    }
    if (page_ != nullptr && page_->HandleDialogMessage(message)) continue;
    (void)plat::DispatchMessage(message);
  }
}

void CDeviceDetector::DrawProgress() {
  if (progress_ == nullptr) return;
  // The weights must match the range set in DetectDevices, where a COM job counts 3 steps, an
  // infrared job 2 and the others 1. Two COM jobs and one of each other kind give a range of 10;
  // with 4 COM steps and the infrared job done, the bar stands at 6.
  progress_->SetPos(static_cast<int>(counters_.comSteps + counters_.wifi + 2 * counters_.irda + counters_.tapi));
}

void CDeviceDetector::DetectDevices(std::string* tapiReport, std::string* comReport, std::string* irdaReport,
                                    std::string* wifiReport, const std::array<int, 4>& captions, int status) {
  // A stop requested before this point is forgotten; only one made during the search counts.
  stop_ = false;
  if (page_ != nullptr) {
    page_->SetItemText(status, Text(TextIds::kSearching));
    for (std::size_t i = 0; i < kinds_.size(); ++i)
      if (enabled_[i] != 0 && kinds_[i] < captions.size()) page_->SetItemText(captions[kinds_[i]], Text(TextIds::kSearchingKind));
    // All four captions are disabled, also those of kinds that are not searched, and nothing in
    // this function enables them again.
    for (const int caption : captions) page_->EnableItem(caption, false);
  }
  if (progress_ != nullptr) {
    // A provisional range, shown while the candidates are listed; the real one follows once the
    // number of jobs is known.
    progress_->SetRange(0, static_cast<int>(100 * kinds_.size()));
    progress_->SetPos(0);
    progress_->Show();
  }
  LogTraceRes(log_, 'T', 0, device_strings::kDetectionStart);
  // This text also marks a kind whose job creation gave no reason of its own. At the end a report
  // still equal to it is replaced by the count.
  const std::string ignored = Text(TextIds::kIgnored);
  std::string tapi = ignored;
  std::string com = ignored;
  std::string irda = ignored;
  std::string wifi = ignored;
  // The lists and counts are members, so what an earlier search left must go first.
  tapi_.clear();
  irda_.clear();
  com_.clear();
  wifi_.clear();
  passes_.clear();
  portsInUse_ = 0;
  portsNotPermitted_ = 0;
  permittedGroup_.clear();
  {
    Jobs jobs;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      if (enabled_[i] == 0) continue;
      switch (kinds_[i]) {
        case kKindTapi:
          CreateTapiJobs(jobs, &tapi);
          break;
        case kKindCom:
          CreateComJobs(jobs, &com);
          break;
        case kKindIrda:
          CreateIrdaJobs(jobs, &irda);
          break;
        case kKindWiFi:
          // One job serves all WiFi adapters, so no candidates are listed here.
          jobs.wifi.push_back(std::make_unique<CDetectThreadWiFi>(log_, WiFiDetectResult{}, &counters_));
          break;
        default:
          break;
      }
    }
    if (progress_ != nullptr) {
      progress_->SetRange(0, static_cast<int>(3 * jobs.com.size() + 2 * jobs.irda.size() + jobs.tapi.size() +
                                              jobs.wifi.size()));
      progress_->SetPos(0);
    }
    // No job thread runs yet, as RunPasses starts them, so the reset cannot wipe out progress
    // already made.
    counters_.Reset();
    RunPasses(jobs);
  }  // every job goes here, its thread joined

  const auto countText = [this](std::uint32_t id, std::size_t n) {
    return plat::Format(Text(id), static_cast<unsigned>(n));
  };
  const std::string comCount = countText(TextIds::kComCount, com_.size());
  // The caption shows the count even for a kind that was not searched, which then reads as none
  // found.
  if (page_ != nullptr) page_->SetItemText(captions[kKindCom], comCount);
  if (com == ignored) com = comCount;
  // Refused ports are mentioned only when no COM device was found; one success is enough to leave
  // the plain count.
  if (com_.empty() && (portsInUse_ != 0 || portsNotPermitted_ != 0)) {
    // A user outside the port's group is told which group to join, not to
    // close programs that do not exist.
    std::string text;
    if (portsNotPermitted_ != 0) {
      // When the refusal named no group, the text falls back on dialout, the usual owner of serial
      // ports on many Linux systems.
      const std::string group = permittedGroup_.empty() ? std::string("dialout") : permittedGroup_;
      text = plat::Format(Text(TextIds::kPortsNotPermitted), static_cast<int>(portsNotPermitted_), group, group);
    }
    if (portsInUse_ != 0) {
      const std::string inUse = plat::Format(Text(TextIds::kPortsInUse), static_cast<int>(portsInUse_));
      // Both reasons can apply: with two ports not permitted and one in use, the two sentences are
      // joined by a blank.
      text += (text.empty() ? "" : " ") + inUse;
    }
    com = text;
  }
  const std::string tapiCount = countText(TextIds::kTapiCount, tapi_.size());
  if (page_ != nullptr) page_->SetItemText(captions[kKindTapi], tapiCount);
  if (tapi == ignored) tapi = tapiCount;
  const std::string irdaCount = countText(TextIds::kIrdaCount, irda_.size());
  if (page_ != nullptr) page_->SetItemText(captions[kKindIrda], irdaCount);
  if (irda == ignored) irda = irdaCount;
  const std::string wifiCount = countText(TextIds::kWiFiCount, wifi_.size());
  if (page_ != nullptr) page_->SetItemText(captions[kKindWiFi], wifiCount);
  if (wifi == ignored) wifi = wifiCount;
  // A caller may pass null for a report it does not want.
  if (tapiReport != nullptr) *tapiReport = tapi;
  if (comReport != nullptr) *comReport = com;
  if (irdaReport != nullptr) *irdaReport = irda;
  if (wifiReport != nullptr) *wifiReport = wifi;

  LogTraceRes(log_, 'T', 0, device_strings::kDetectionEnd);
  // The waiting loop draws only when a slice times out, so the steps of jobs that ended in the
  // last slice are drawn here.
  DrawProgress();
}

void CDeviceDetector::CreateTapiJobs(Jobs& jobs, std::string* report) {
  const std::string appName = Text(kProductNameId);
  // This TAPI session ends with the function, before the jobs run. That is why a job gets the
  // device number, port and application name and no pointer to the session.
  CTAPISerialDev app(log_, appName.empty() ? nullptr : appName.c_str());
  if (app.Initialize() == 0) {
    *report = Text(TextIds::kNoTapi);
    return;
  }
  std::vector<std::int32_t> lines;
  (void)app.ListModems(&lines);
  // Negative entries name no device and would turn into huge numbers in the unsigned cast below.
  std::erase_if(lines, [](std::int32_t line) { return line < 0; });
  if (lines.empty()) {
    *report = Text(app.lineDevices() > 0 ? TextIds::kNoTapiModem : TextIds::kNoTapiDevice);
    return;
  }
  // The names are built from the localised text, one per speed, such as "Mobile 115200", and
  // compared whole with each line's name.
  std::vector<std::string> systemLines;
  for (const unsigned long speed : kSystemMobileSpeeds)
    systemLines.push_back(plat::Format(Text(TextIds::kMobileLine), speed));
  for (const std::int32_t entry : lines) {
    const auto device = static_cast<std::uint32_t>(entry);
    // The guard is inside the loop, so a line that throws is logged and skipped while the
    // remaining lines are still examined.
    try {
      TapiRecord caps;
      if (app.GetDevCaps(device, &caps) == 0) continue;
      std::string name = CapsNameOfLine(caps);
      if (name.empty()) name = Text(171);
      if (std::find(systemLines.begin(), systemLines.end(), name) != systemLines.end()) continue;
      const std::uint32_t port = app.GetCommPort(device);
      // Only 1 to 65535 fits the record's 16-bit port; 65536 would become 0 in the cast.
      if (port == 0 || port > 0xFFFF) continue;
      if (!PrepareComCandidate(static_cast<std::uint16_t>(port))) continue;
      TapiDetectResult record;
      record.deviceId = device;
      record.port = static_cast<std::uint16_t>(port);
      record.lineName = name;
      jobs.tapi.push_back(std::make_unique<CDetectThreadTAPI>(log_, record, &counters_, appName));
    } catch (const std::exception&) {
      // The log counts lines from 1, so device 0 appears as 1.
      LogTraceRes(log_, 'E', 2, device_strings::kTapiResourceFailed, static_cast<unsigned long>(device) + 1);
    }
  }
}

void CDeviceDetector::CreateComJobs(Jobs& jobs, std::string* report) {
  std::vector<std::uint16_t> ports;
  // Looked at anew each search: a port plugged in since the last one counts.
  if (CSerialPort::EnumPorts(&ports, log_, false) == 0) {
    *report = Text(TextIds::kNoComPorts);
    return;
  }
  // The limits may come in either order: 9 and 3 search ports 3 to 9, both ends included.
  std::uint16_t low = std::min(firstPort_, lastPort_);
  const std::uint16_t high = std::max(firstPort_, lastPort_);
  // kAllPorts as the smaller limit removes the lower bound; the upper one still applies.
  if (low == kAllPorts) low = 0;
  for (const std::uint16_t port : ports) {
    if (port < low || port > high) continue;
    if (!PrepareComCandidate(port)) continue;
    ComDetectResult record;
    record.port = port;
    jobs.com.push_back(std::make_unique<CDetectThreadCOM>(log_, record, &counters_));
  }
}

// Infrared devices are numbered by their place in the device list, not by
// a COM port: no exclusion and no port lock apply to them.
void CDeviceDetector::CreateIrdaJobs(Jobs& jobs, std::string* report) {
  CIRChannel channel(log_);
  if (channel.Open() == 0) {
    *report = Text(TextIds::kNoIrda);
    return;
  }
  const std::uint32_t count = channel.EnumDev();
  // With no device in range the loop below does nothing, and the channel is still closed at the
  // end.
  if (count == 0) *report = Text(TextIds::kNoIrdaDevice);
  for (std::uint32_t index = 0; index < count; ++index) {
    IrdaDetectResult record;
    record.deviceIndex = index;
    // The device's own name starts the description, so BuildDeviceDescription cleans it and does
    // not compose one from maker and model.
    record.description = channel.GetDeviceName(index);
    jobs.irda.push_back(std::make_unique<CDetectThreadIrDA>(log_, record, &counters_));
  }
  channel.Close();
}

// Runs the waiting jobs in passes, each of which is waited for before the next begins. A stop does
// not leave the outer loop: jobs still waiting are started in later passes and told to stop in
// their first slice.
void CDeviceDetector::RunPasses(Jobs& jobs) {
  std::vector<CDetectThreadCOM*> waitingCom;
  std::vector<CDetectThreadTAPI*> waitingTapi;
  std::vector<CDetectThreadWiFi*> waitingWiFi;
  std::vector<CDetectThreadIrDA*> waitingIrda;
  for (auto& job : jobs.com) waitingCom.push_back(job.get());
  for (auto& job : jobs.tapi) waitingTapi.push_back(job.get());
  for (auto& job : jobs.wifi) waitingWiFi.push_back(job.get());
  for (auto& job : jobs.irda) waitingIrda.push_back(job.get());

  while (!(waitingCom.empty() && waitingTapi.empty() && waitingWiFi.empty() && waitingIrda.empty())) {
    std::vector<CDetectThreadCOM*> com;
    std::vector<CDetectThreadTAPI*> tapi;
    std::vector<CDetectThreadWiFi*> wifi;
    // Infrared jobs get a limit one above the threads already running, so at most one starts per
    // pass. It can run beside WiFi jobs, but not beside COM or TAPI ones.
    std::vector<CDetectThreadIrDA*> irda;
    std::vector<plat::Waitable*> threads;
    // Kinds started first take the room first: if COM jobs fill the pass, TAPI and WiFi jobs wait
    // for a later one.
    StartPassJobs(waitingCom, com, threads, kMaxThreadsPerPass);
    StartPassJobs(waitingTapi, tapi, threads, kMaxThreadsPerPass);
    StartPassJobs(waitingWiFi, wifi, threads, kMaxThreadsPerPass);
    // An infrared job runs in a pass of its own after the COM and TAPI ones.
    if (com.empty() && tapi.empty()) StartPassJobs(waitingIrda, irda, threads, threads.size() + 1);
    if (threads.empty()) continue;  // every job of this round was dropped
    const Pass pass{static_cast<std::uint32_t>(com.size()), static_cast<std::uint32_t>(tapi.size()),
                    static_cast<std::uint32_t>(wifi.size()), static_cast<std::uint32_t>(irda.size())};
    passes_.push_back(pass);
    LogTrace(log_, 'T', 1, "Detection pass %u : %u COM, %u TAPI, %u WiFi, %u IrDA jobs",
             static_cast<unsigned>(passes_.size()), pass.com, pass.tapi, pass.wifi, pass.irda);

    // Called again in every slice once the stop or the time limit applies, so Terminate has to
    // bear repeated calls.
    const auto stopAll = [&] {
      for (CDetectThread* job : com) job->Terminate();
      for (CDetectThread* job : tapi) job->Terminate();
      for (CDetectThread* job : wifi) job->Terminate();
      for (CDetectThread* job : irda) job->Terminate();
    };
    // Waiting in short slices keeps the page responsive and the bar moving. The limit counts
    // slices, not clock time, so time spent handling messages comes on top of it.
    for (std::uint32_t slice = 0;; ++slice) {
      PumpPageMessages();
      // Tested right after the messages, so a stop set by one of their handlers takes effect in
      // the same slice. Telling the jobs to stop does not end the loop; it goes on until the wait
      // reports something other than a time-out.
      if (stop_ || slice >= kPassLimitMs / kSliceMs) stopAll();
      const plat::WaitResult result = plat::WaitAll(threads, kSliceMs);
      if (result == plat::kWaitTimeout) {
        DrawProgress();
        continue;
      }
      if (result == plat::kWaitFailed) {
        // Not expected (a pass stays within the wait's limits): the jobs are
        // told to stop and joined when they go.
        stopAll();
      }
      break;
    }
    for (CDetectThreadCOM* job : com) {
      // The order of the tests puts each job in at most one group: found, refused for lack of
      // permission, or in use.
      if (job->found()) {
        com_.push_back(job->GetResult());
      } else if (job->refusal().reason == plat::PortRefusal::Reason::NoPermission) {
        ++portsNotPermitted_;
        // The report has room for one group, so the first one named is kept.
        if (permittedGroup_.empty()) permittedGroup_ = job->refusal().group;
      } else if (job->IsPortInUse() != 0) {
        ++portsInUse_;
      }
    }
    for (CDetectThreadIrDA* job : irda)
      if (job->found()) irda_.push_back(job->GetResult());
    for (CDetectThreadTAPI* job : tapi)
      if (job->found()) tapi_.push_back(job->GetResult());
    // A single job can bring several adapters, so the WiFi count is one of adapters and not of
    // jobs.
    for (CDetectThreadWiFi* job : wifi)
      if (job->found()) wifi_.insert(wifi_.end(), job->adapters().begin(), job->adapters().end());
  }
}

}  // namespace nuvgprs
