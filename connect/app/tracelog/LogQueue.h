#pragma once
// The bounded queue of finished trace lines between the threads that trace
// and the one writer thread of a sink.
//
// At most kCapacity (1024) lines wait at a time, so that a slow disk can
// never make the program's memory grow: a line pushed onto a full queue is
// dropped and counted, never held. The statistics count every line pushed
// (posted), every line dropped (also one whose copy could not be allocated),
// and the peak depth of the backlog since the queue last ran empty (a push
// onto an empty queue starts it again at 1).
//
// The queue owns the "lines pending" event (manual reset): a push onto an
// empty queue sets it, and TakeAll resets it when it finds the queue empty,
// both under the queue's lock, so a writer that waits on it after an empty
// TakeAll never misses a line.
//
// All calls may come from any thread; Push holds the lock only to link the
// line, never while anything is written.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync/Event.h"

namespace nuvgprs::tracelog {

struct LogStatistics {
  std::uint32_t peakDepth = 0;
  std::uint32_t posted = 0;
  std::uint32_t dropped = 0;

  friend bool operator==(const LogStatistics&, const LogStatistics&) = default;
};

class LogQueue {
 public:
  static constexpr std::size_t kCapacity = 1024;

  LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Queues the line; false when it was dropped (queue full, or no memory).
  bool Push(std::string&& line);

  // Moves every waiting line, oldest first, into `out` (which must be
  // empty). False when none waited; the pending event is then reset.
  bool TakeAll(std::vector<std::string>& out);

  [[nodiscard]] plat::Event& pendingEvent() noexcept { return pending_; }
  [[nodiscard]] LogStatistics Statistics() const;
  [[nodiscard]] std::size_t depth() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LogStatistics statistics_;
  plat::Event pending_;
};

}  // namespace nuvgprs::tracelog
