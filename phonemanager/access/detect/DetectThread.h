#pragma once
// CDetectThread: one detection probe, a thread that opens one candidate
// port, synchronises an AT channel and reads the device's identity with the
// packet-data part (GPRSInfoGeneric.h). The three kinds (SerialDetectThread.h,
// TapiDetectThread.h, IrDADetectThread.h) give Run and their result record.
//
//   CSerialDetectThread probe(log->sink(), {5}, &counters);   // own trace channel
//   probe.Start();
//   ... plat::WaitAll on probe.thread() ...
//   if (probe.found()) list.push_back(probe.GetResult());
//
// Trace channel. Each probe writes to a channel of its own on the
// detector's log sink, numbered with a base per kind plus the record's key
// (TAPI 0x10 + line, COM 0x1000000 + port, infrared 0x1000 + index), whose
// title is "Serial(COM %hu) Thread", "TAPI (id %x) Thread" or "IRDA (id %x)
// Thread" (strings 10080 to 10082) with that number. The probe's port, AT
// channel and packet-data part all trace there.
//
// Life. Start creates the thread once. The thread traces its start and end
// (strings 10004, 10005), runs Run once unless it was terminated before it
// began, and returns. Terminate sets the terminate event: a probe waiting
// for a port claim returns at once, and its port stops talking
// (StoppableChannel.h), so an AT exchange under way ends at its read
// time-out and nothing more is asked. Nothing is killed: the owner joins.
// The kinds' destructors join before their members go.
//
// Threads: Run runs on the probe's thread; found(), GetResult() are for
// after the thread has ended. Terminate may come from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "phonemanager/access/detect/PortClaims.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace dravinsel {

class CDetectThread {
 public:
  enum class Kind { Tapi, Serial, IrDA };
  static constexpr std::uint32_t kTapiChannelBase = 0x10;
  static constexpr std::uint32_t kSerialChannelBase = 0x1000000;
  static constexpr std::uint32_t kIrdaChannelBase = 0x1000;
  // The wait between two tries of a port claim.
  static constexpr std::uint32_t kClaimRetryMs = 1000;
  // The port lock waits of a probe.
  static constexpr std::uint32_t kPortLockWaitMs = 5000;
  static constexpr std::uint32_t kPortLockStampLimitMs = 300000;

  CDetectThread(Kind kind, std::uint32_t key, nuvgprs::CLogSink* sink, DetectCounters* counters);
  virtual ~CDetectThread();
  CDetectThread(const CDetectThread&) = delete;
  CDetectThread& operator=(const CDetectThread&) = delete;

  virtual void Run() {}

  // The thread (started at the first call); null when it cannot be created.
  plat::Thread* Start();
  void Terminate();

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] bool found() const noexcept { return found_.load(); }
  [[nodiscard]] plat::Thread* thread() const noexcept { return thread_.get(); }
  [[nodiscard]] nuvgprs::CLogClient* logger() const noexcept { return log_.get(); }
  [[nodiscard]] std::uint32_t channelNumber() const noexcept { return channel_; }

  // The channel number of a record's key.
  [[nodiscard]] static std::uint32_t ChannelNumber(Kind kind, std::uint32_t key);

 protected:
  // Claims the port, trying again every second; false when the probe was
  // terminated first.
  bool ClaimPortUnlessTerminated(std::uint16_t port);
  [[nodiscard]] bool Terminated() const { return terminate_.IsSet(); }
  [[nodiscard]] const plat::Event& terminateEvent() const noexcept { return terminate_; }
  void SetFound() { found_ = true; }
  [[nodiscard]] DetectCounters* counters() const noexcept { return counters_; }
  // Ends the thread before the kind's members go (the kinds' destructors).
  void JoinProbe();

 private:
  void WorkerThread();

  const Kind kind_;
  const std::uint32_t channel_;
  std::unique_ptr<nuvgprs::CLogClient> log_;
  DetectCounters* counters_;
  plat::Event terminate_{plat::EventReset::Manual, false};
  plat::Event start_{plat::EventReset::Manual, true};
  std::atomic<bool> found_{false};
  std::unique_ptr<plat::Thread> thread_;
};

}  // namespace dravinsel
