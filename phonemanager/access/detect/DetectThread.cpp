/*
 * Runs one detection probe on a thread of its own and ends it by request, not by force. Start
 * launches WorkerThread, which waits on two events and then calls the derived class's Run.
 * Terminate sets an event that the waits here watch, and JoinProbe sets it and then waits for the
 * thread. Derived classes must call JoinProbe in their own destructors, since their members are
 * gone by the time the base destructor runs.
 */
#include "phonemanager/access/detect/DetectThread.h"

#include "phonemanager/access/detect/DetectStrings.h"
#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/resources/ResourceTable.h"
#include "platform/sync/Wait.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

std::string ProbeTitle(CDetectThread::Kind kind, std::uint32_t number) {
  using Kind = CDetectThread::Kind;
  const std::uint32_t id = kind == Kind::Tapi     ? detect_strings::kTapiThread
                           : kind == Kind::Serial ? detect_strings::kSerialThread
                                                  : detect_strings::kIrdaThread;
  const std::string format = plat::LoadResourceString(id).value_or("");
  if (kind == Kind::Serial) return plat::Format(format, static_cast<std::uint16_t>(number));
  return plat::Format(format, number);
}

}  // namespace

std::uint32_t CDetectThread::ChannelNumber(Kind kind, std::uint32_t key) {
  switch (kind) {
    case Kind::Tapi:
      return kTapiChannelBase + key;
    case Kind::Serial:
      return kSerialChannelBase + key;
    case Kind::IrDA:
      break;
  }
  return kIrdaChannelBase + key;
}

CDetectThread::CDetectThread(Kind kind, std::uint32_t key, nuvgprs::CLogSink* sink, DetectCounters* counters)
    : kind_(kind),
      channel_(ChannelNumber(kind, key)),
      log_(std::make_unique<nuvgprs::CLogClient>(channel_, sink)),
      counters_(counters) {
  log_->WriteControl(nuvgprs::CLogClient::kControlTitle, 0, ProbeTitle(kind, channel_));
}

CDetectThread::~CDetectThread() { JoinProbe(); }

void CDetectThread::JoinProbe() {
  Terminate();
  if (thread_) (void)thread_->Join();
}

plat::Thread* CDetectThread::Start() {
  if (thread_) return thread_.get();
  auto thread = std::make_unique<plat::Thread>();
  // thread_ is set only after a successful start, so a failed start leaves it null and a later
  // call tries again.
  if (!thread->Start([this] { WorkerThread(); }, "detect probe")) return nullptr;
  thread_ = std::move(thread);
  return thread_.get();
}

void CDetectThread::Terminate() {
  nuvgprs::LogTrace(log_.get(), 'T', 2, "CDetectThread::Terminate");
  terminate_.Set();
}

void CDetectThread::WorkerThread() {
  const char* const name = "CDetectThread::WorkerThread";
  nuvgprs::LogTraceRes(log_.get(), 'T', 2, transport_strings::kThreadStart, name,
                       static_cast<std::uint32_t>(plat::CurrentThreadId()));
  // The terminate event comes first: a probe told to end before it began
  // does not run.
  if (plat::WaitAny({&terminate_, &start_}, plat::kInfinite) == plat::kWaitObject0 + 1) Run();
  nuvgprs::LogTraceRes(log_.get(), 'T', 2, transport_strings::kThreadEnd, name,
                       static_cast<std::uint32_t>(plat::CurrentThreadId()));
}

bool CDetectThread::ClaimPortUnlessTerminated(std::uint16_t port) {
  // The claim is tried before the terminate event is looked at, so a free port is claimed even
  // after Terminate.
  while (!CPortClaims::ClaimPort(port)) {
    if (plat::WaitOne(terminate_, kClaimRetryMs) == plat::kWaitObject0) return false;
  }
  return true;
}

}  // namespace dravinsel
