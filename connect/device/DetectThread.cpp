/*
 * Runs a job's Detect on a worker thread and makes jobs on the same COM port take turns. Start
 * launches WorkerThread, and Terminate sets the stop event that both the worker's first wait and
 * the wait for a port watch. Every successful claim needs its ReleasePort, or later jobs for that
 * port retry until they are stopped.
 */
#include "connect/device/DetectThread.h"

#include <mutex>
#include <set>
#include <string>

#include "connect/device/DeviceStrings.h"
#include "platform/resources/ResourceTable.h"
#include "platform/sync/Wait.h"
#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

std::mutex& ClaimedPortsLock() {
  // Built at the first call, which C++ makes thread-safe. The set below may be touched only while
  // this lock is held.
  static std::mutex lock;
  return lock;
}

std::set<std::uint16_t>& ClaimedPorts() {
  static std::set<std::uint16_t> ports;
  return ports;
}

std::string JobChannelName(CDetectThread::Kind kind, std::uint32_t component) {
  // Indexed by Kind, so the order must follow the enum's values 0 to 3.
  static constexpr std::uint32_t kNameIds[] = {device_strings::kTapiThread, device_strings::kSerialThread,
                                               device_strings::kIrdaThread, device_strings::kWiFiThread};
  const std::string format = plat::LoadResourceString(kNameIds[kind]).value_or("");
  // The cast keeps the low 16 bits and so drops kComComponent: 0x1000003 is shown as 3.
  if (kind == CDetectThread::kKindCom) return plat::Format(format, static_cast<std::uint16_t>(component));
  return plat::Format(format, component);
}

}  // namespace

std::uint32_t CDetectThread::ComponentId(Kind kind, std::uint32_t identifier) {
  switch (kind) {
    case kKindTapi:
      return kTapiComponent + identifier;
    case kKindCom:
      return kComComponent + identifier;
    case kKindIrda:
      return kIrdaComponent + identifier;
    case kKindWiFi:
      break;
  }
  return kWiFiComponent;
}

// componentId_ must stay declared before log_, whose initialiser reads it.
CDetectThread::CDetectThread(CLogClient* log, std::uint32_t identifier, Kind kind, DetectCounters* counters)
    : kind_(kind),
      componentId_(ComponentId(kind, identifier)),
      log_(std::make_unique<CLogClient>(componentId_, log != nullptr ? log->sink() : nullptr)),
      counters_(counters) {
  log_->WriteControl(CLogClient::kControlTitle, 0, JobChannelName(kind, componentId_));
}

CDetectThread::~CDetectThread() { JoinJob(); }

void CDetectThread::JoinJob() {
  Terminate();
  // A job that was never started has no thread to join.
  if (thread_) (void)thread_->Join();
}

plat::Thread* CDetectThread::Start() {
  if (thread_) return thread_.get();
  auto thread = std::make_unique<plat::Thread>();
  if (!thread->Start([this] { WorkerThread(); }, "detection job")) return nullptr;
  // Stored only after a successful start, so a failed one leaves thread_ null and Start can be
  // called again.
  thread_ = std::move(thread);
  return thread_.get();
}

void CDetectThread::Terminate() {
  LogTrace(log_.get(), 'T', 2, "CDetectThread::Terminate");
  stop_.Set();
}

void CDetectThread::WorkerThread() {
  const char* const name = "CDetectThread::WorkerThread";
  LogTraceRes(log_.get(), 'T', 2, device_strings::kThreadStart, name,
              static_cast<std::uint32_t>(plat::CurrentThreadId()));
  // The stop event comes first: a job told to stop before it began does not probe.
  if (plat::WaitAny({&stop_, &run_}, plat::kInfinite) == plat::kWaitObject0 + 1) Detect();
  LogTraceRes(log_.get(), 'T', 2, device_strings::kThreadEnd, name,
              static_cast<std::uint32_t>(plat::CurrentThreadId()));
}

int CDetectThread::ClaimPort(std::uint16_t port) {
  std::lock_guard guard(ClaimedPortsLock());
  // The insertion reports whether the port was new, so test and claim are one step under the lock.
  return ClaimedPorts().insert(port).second ? 1 : 0;
}

void CDetectThread::ReleasePort(std::uint16_t port) {
  std::lock_guard guard(ClaimedPortsLock());
  ClaimedPorts().erase(port);
}

bool CDetectThread::ClaimPortUnlessStopped(std::uint16_t port) {
  while (ClaimPort(port) == 0) {
    // The retry pause is a wait on the stop event, so Terminate ends it at once.
    if (plat::WaitOne(stop_, kClaimRetryMs) == plat::kWaitObject0) return false;
  }
  return true;
}

}  // namespace nuvgprs
