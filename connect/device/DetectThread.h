#pragma once
// CDetectThread: one job of a device search: a worker thread that probes one
// candidate (a COM port, a TAPI modem line, an infrared device, the wireless
// LAN adapters), its own trace channel, a stop event and a found flag. The
// four job classes (DetectJobs.h) give Detect and their result record.
//
//   CDetectThreadCOM job(log, record);        // own trace channel on log's sink
//   job.Start();
//   ... wait for job.thread() ...
//   if (job.found()) results.push_back(job.GetResult());
//
// Trace channel: component 0x10 + TAPI device, 0x1000000 + COM port,
// 0x1000 + IrDA index, or 1 (wireless LAN); its name line is string 10081,
// 10080, 10082 or 10083 applied to that number.
//
// Life: Start creates the thread once. The thread traces 10004, waits for
// the stop or the run event (the stop wins; run is set from the start, so a
// started job probes at once), runs Detect once, traces 10005 and ends.
// Terminate sets the stop event: a job told to stop before its thread gets
// there never probes, and one waiting for its turn on a port gives up; a
// probe under way runs to its end (its port operations are bounded by their
// time-outs). Nothing is killed: the owner joins the thread, and the job
// classes' destructors join before their members go.
//
// Shared by every job of the process: the claimed-port set (ClaimPort,
// ReleasePort; one lock), which keeps a COM job and a TAPI job from probing
// one COM port at the same time, and the completion counters of each kind
// (DetectCounters; atomic).
//
// Threads: Detect on the job's thread; found() and the record after the
// thread has ended; Terminate from any thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "connect/app/tracelog/LogClient.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace nuvgprs {

// How many jobs of each kind have finished in the running search, and how
// far the COM jobs have gone: a COM job adds one to comSteps at each of its
// three steps (the port opened or left, the speed found or not, the
// identity read) and what it skipped when it ends, so that the search's bar
// moves while a slow device is probed and a finished job has added three.
struct DetectCounters {
  std::atomic<std::uint32_t> irda{0};
  std::atomic<std::uint32_t> com{0};
  std::atomic<std::uint32_t> comSteps{0};
  std::atomic<std::uint32_t> tapi{0};
  std::atomic<std::uint32_t> wifi{0};
  void Reset() {
    irda = 0;
    com = 0;
    comSteps = 0;
    tapi = 0;
    wifi = 0;
  }
};

class CDetectThread {
 public:
  enum Kind : std::uint32_t { kKindTapi = 0, kKindCom = 1, kKindIrda = 2, kKindWiFi = 3 };
  static constexpr std::uint32_t kTapiComponent = 0x10;
  static constexpr std::uint32_t kComComponent = 0x1000000;
  static constexpr std::uint32_t kIrdaComponent = 0x1000;
  static constexpr std::uint32_t kWiFiComponent = 1;
  static constexpr std::uint32_t kClaimRetryMs = 1000;

  // log: the caller's channel, whose sink the job's own channel writes to.
  CDetectThread(CLogClient* log, std::uint32_t identifier, Kind kind, DetectCounters* counters);
  virtual ~CDetectThread();
  CDetectThread(const CDetectThread&) = delete;
  CDetectThread& operator=(const CDetectThread&) = delete;

  virtual void Detect() {}

  // The thread, started at the first call; null when it cannot be created.
  plat::Thread* Start();
  void Terminate();

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] bool found() const noexcept { return found_.load(); }
  [[nodiscard]] plat::Thread* thread() const noexcept { return thread_.get(); }
  [[nodiscard]] CLogClient* logger() const noexcept { return log_.get(); }
  [[nodiscard]] std::uint32_t componentId() const noexcept { return componentId_; }
  [[nodiscard]] static std::uint32_t ComponentId(Kind kind, std::uint32_t identifier);

  // The claimed-port set: 1 when the port was free and is now claimed.
  static int ClaimPort(std::uint16_t port);
  static void ReleasePort(std::uint16_t port);

 protected:
  // Claims the port, trying again every second; false when stopped first.
  bool ClaimPortUnlessStopped(std::uint16_t port);
  [[nodiscard]] bool Stopped() const { return stop_.IsSet(); }
  void SetFound() { found_ = true; }
  [[nodiscard]] DetectCounters* counters() const noexcept { return counters_; }
  // Ends the thread before a job's members go (the job classes' destructors).
  void JoinJob();

 private:
  void WorkerThread();

  const Kind kind_;
  const std::uint32_t componentId_;
  std::unique_ptr<CLogClient> log_;
  DetectCounters* counters_;
  plat::Event stop_{plat::EventReset::Manual, false};
  plat::Event run_{plat::EventReset::Manual, true};
  std::atomic<bool> found_{false};
  std::unique_ptr<plat::Thread> thread_;
};

}  // namespace nuvgprs
