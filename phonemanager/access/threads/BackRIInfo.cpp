/*
 * Waits on a worker thread for the serial port's ring event and posts a window message for a ring.
 * Each round lets the merge time of the last ring pass, waits, holds the ring back while a
 * progress window is up, posts it and restarts the tracking. The acknowledge event is set while
 * the worker waits for or holds back a ring and once it has ended, which is what WaitEvent
 * reports. The constructor only arms the tracking and settles the ring sound; StartThread creates
 * the worker.
 */
#include "phonemanager/access/threads/BackRIInfo.h"

#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "phonemanager/access/transport/SystemVersion.h"
#include "platform/clock/Clock.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/sync/Wait.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kBackRIInfoThreadStart = 10004;
constexpr std::uint32_t kBackRIInfoThreadEnd = 10005;
constexpr const char* kBackRIInfoWorkerName = "CBackRIInfo::WorkerThread";
constexpr std::string_view kBackRIInfoSettingsKey = "Software\\NUV\\Dravinsel\\Settings";
constexpr std::string_view kRingFileValue = "RingFile";

// Null for a missing or non-serial transport, so callers must test the result.
CSerialChannel* SerialOf(IPortChannel* transport) {
  if (transport == nullptr || transport->IsSerial() == 0) return nullptr;
  return dynamic_cast<CSerialChannel*>(transport);
}

}  // namespace

CBackRIInfo::CBackRIInfo(nuvgprs::CLogClient* log, IMainFrame* frame, plat::WindowHandle notify,
                         plat::MessageId message, std::uint32_t periodMs, CPhoneDevice* device, const CNUVLine& line,
                         std::string_view manufacturer, std::string_view model)
    : log_(log),
      frame_(frame),
      manufacturer_(manufacturer.substr(0, 127)),
      model_(model.substr(0, 127)),
      line_(line),
      notify_(notify),
      message_(message),
      cookie_(NextThreadCookie()),
      device_(device),
      period_(periodMs) {
  // Counts construction as a ring, so the worker's first MergeWithLastRing may have to wait as
  // well.
  stopwatch_.Start();
  const bool emergency = frame_ != nullptr && frame_->IsEmergencyView();
  if (!emergency && device_ != nullptr) {
    if (CSerialChannel* serial = SerialOf(device_->GetTransport())) (void)serial->StartRITrack();
  }
  SetUpRingFile();
}

CBackRIInfo::~CBackRIInfo() { Terminate(); }

void CBackRIInfo::SetUpRingFile() {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kBackRIInfoSettingsKey);
  ringFile_ = key ? key.GetString(kRingFileValue) : std::string();
  // A stored file name wins; the default below is used only when the value is empty or the key did
  // not open.
  if (!ringFile_.empty()) return;
  // The system's own ring sound stands beside the installation.
  ringFile_ = (plat::LocationPath(plat::Location::Install) / "ringin.wav").string();
  if (key) (void)key.SetString(kRingFileValue, ringFile_);
}

void CBackRIInfo::StartThread() {
  std::lock_guard guard(lock_);
  // The worker can end by itself, for example without a serial transport; such a thread is
  // replaced, a live one is kept.
  if (thread_ && !thread_->Ended()) return;
  thread_.reset();
  // Still set after an earlier StopWorker; the new worker would end at its first wait.
  terminate_.Reset();
  run_.Set();
  thread_ = std::make_unique<plat::Thread>();
  if (!thread_->Start([this] { return Worker(); }, "ring thread")) {
    thread_.reset();
    // No worker will set it now, so a caller in WaitEvent must be let go here.
    acknowledge_.Set();
    return;
  }
  nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo::StartThread");
}

bool CBackRIInfo::WorkerRunning() const {
  std::lock_guard guard(lock_);
  return thread_ && !thread_->Ended();
}

void CBackRIInfo::StopWorker() {
  std::unique_ptr<plat::Thread> thread;
  {
    std::lock_guard guard(lock_);
    // Taken out under the lock but joined without it, so WorkerRunning and SetNewFreq are not
    // blocked meanwhile. A second call finds no thread and returns.
    thread = std::move(thread_);
  }
  if (!thread) return;
  // Ends the worker's wait for a ring as well as those in MergeWithLastRing and HoldWhileProgress.
  terminate_.Set();
  thread->RequestStop();
  if (!thread->Join(kTerminateGraceMs)) {
    nuvgprs::LogTrace(log_, 'W', 1, "CBackRIInfo::Terminate : the thread has not ended, waiting");
    (void)thread->Join(plat::kInfinite);
  }
  run_.Reset();
  acknowledge_.Set();
}

// Unlike the poll thread's Terminate this is not final: StartThread can create a new worker
// afterwards.
void CBackRIInfo::Terminate() {
  nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo::Terminate");
  StopWorker();
}

void CBackRIInfo::Suspend() {
  nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo::Suspend");
  run_.Reset();
}

void CBackRIInfo::Release() {
  nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo::Release");
  if (WorkerRunning()) run_.Set();
}

std::uint32_t CBackRIInfo::SetNewFreq(std::uint32_t periodMs) {
  std::uint32_t previous = 0;
  {
    std::lock_guard guard(lock_);
    previous = period_;
    period_ = periodMs;
  }
  nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo::SetNewFreq : %lu -> %lu ms", previous, periodMs);
  return previous;
}

int CBackRIInfo::WaitEvent(std::uint32_t timeoutMs) {
  return plat::WaitOne(acknowledge_, timeoutMs) == plat::kWaitObject0 ? 1 : 0;
}

// False only when the thread is to end. Before NT 5 it waits out the rest of kMergeRingsMs since
// the last ring; later systems go on at once.
bool CBackRIInfo::MergeWithLastRing() {
  if (!stopwatch_.running) return true;
  if (!SystemVersion::Current().IsNt5OrLater()) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms.
    const std::uint32_t since = plat::TickCount() - stopwatch_.startTick;
    if (since < kMergeRingsMs && plat::WaitOne(terminate_, kMergeRingsMs - since) == plat::kWaitObject0) return false;
  }
  stopwatch_.Stop();
  return true;
}

// Holding a ring back touches no port: the worker answers as idle meanwhile,
// or the call window, whose set-up waits for that answer under a progress
// window, and the worker, waiting for that window to go, would wait for
// each other for ever.
bool CBackRIInfo::HoldWhileProgress() {
  if (progress_.load() == nullptr) return true;
  acknowledge_.Set();
  while (progress_.load() != nullptr) {
    // Doubles as the pause between two looks at the progress window, so termination is noticed
    // without delay.
    if (plat::WaitOne(terminate_, kProgressStepMs) == plat::kWaitObject0) return false;
  }
  acknowledge_.Reset();
  return true;
}

std::uint32_t CBackRIInfo::Worker() {
  nuvgprs::LogTraceRes(log_, 'T', 1, kBackRIInfoThreadStart, kBackRIInfoWorkerName, plat::CurrentThreadId());
  // The shared pointer keeps the event alive for as long as the worker waits on it.
  std::shared_ptr<plat::Event> ring;
  for (;;) {
    if (device_ == nullptr || device_->GetTransport() == nullptr) break;
    if (!MergeWithLastRing()) break;
    CSerialChannel* serial = SerialOf(device_->GetTransport());
    if (serial == nullptr) break;
    if (!ring) ring = serial->GetRIEvent();
    if (!ring) break;
    nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo :: WaitForRI");
    // Set only when all is ready for the wait, so WaitEvent does not return while a ring is still
    // being handled.
    acknowledge_.Set();
    const plat::WaitResult result = plat::WaitAny({&terminate_, ring.get()}, plat::kInfinite);
    nuvgprs::LogTrace(log_, 'T', 1, "CBackRIInfo :: ReceptionEvent %d", static_cast<int>(result));
    // Termination and a failed wait both leave the loop.
    if (result != plat::kWaitObject0 + 1) break;
    acknowledge_.Reset();
    // Begins the merge time that the next round waits out.
    stopwatch_.Start();
    if (!HoldWhileProgress()) break;
    if (notify_) (void)plat::PostMessage(notify_, message_, 1, cookie_);
    (void)serial->StartRITrack();
    // Makes the next round ask the channel for its event again, now that tracking has been
    // restarted.
    ring.reset();
  }
  if (stopwatch_.running) stopwatch_.Stop();
  // Every way out of the loop passes here, so WaitEvent does not hang on a worker that ended by
  // itself.
  acknowledge_.Set();
  nuvgprs::LogTraceRes(log_, 'T', 1, kBackRIInfoThreadEnd, kBackRIInfoWorkerName, plat::CurrentThreadId());
  return 0;
}

}  // namespace dravinsel
