#pragma once
// The bytes a simulated phone has sent but the host has not read yet, each
// chunk with the moment it has fully arrived.
//
// Push(bytes, delay) queues a chunk that arrives `delay` milliseconds after
// the previous chunk arrived (or after now, whichever is later), plus its
// transfer time at the line speed (bytes per second, 0: instant). So a cut
// answer with gaps arrives as a real phone's would, and a slow line spaces
// the chunks. Read() hands out what has arrived, waiting on the platform
// clock (virtual time in tests) until something arrives or the time-out
// passes. Cancel() withdraws a chunk that has not arrived yet (an
// unsolicited result that the host overtook, such as the BUSY of a call it
// hung up).
//
// Thread safety: every member may be called from any thread; one reader at a
// time (the queue's event wakes a single waiter).
// Failure modes: none; Read() gives 0 bytes when the time-out passes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/sync/Event.h"

namespace nuvtest {

class OutputQueue {
 public:
  OutputQueue();

  void SetBytesPerSecond(std::uint32_t bytesPerSecond);

  // Returns an id for Cancel().
  std::uint64_t Push(std::string bytes, std::uint32_t delayMs = 0);
  // A chunk that arrives at `arrivalTick` (TickCount64) whatever else is on
  // the line, and that holds nothing back: a timed unsolicited result.
  std::uint64_t PushAt(std::string bytes, std::uint64_t arrivalTick);
  void Cancel(std::uint64_t id);
  void Clear();

  // Up to `max` bytes that have arrived, waiting up to `timeoutMs`.
  [[nodiscard]] std::size_t Read(char* buffer, std::size_t max, std::uint32_t timeoutMs);
  // Everything that has arrived, without waiting.
  [[nodiscard]] std::string TakeArrived();
  // Milliseconds until the next chunk arrives: 0 when one has, kInfinite when none is queued.
  [[nodiscard]] std::uint32_t MsUntilArrival() const;
  [[nodiscard]] bool Empty() const;

  // Set whenever a chunk is queued (auto-reset): a reader waits on it
  // together with its other objects, then asks MsUntilArrival().
  [[nodiscard]] plat::Event& QueuedEvent() noexcept { return queued_; }

 private:
  struct Chunk {
    std::uint64_t id;
    std::string bytes;
    std::size_t offset;
    std::uint64_t arrival;  // TickCount64
  };
  std::size_t TakeLocked(char* buffer, std::size_t max, std::uint64_t now);
  void InsertLocked(Chunk chunk);

  mutable std::mutex mutex_;
  std::deque<Chunk> chunks_;
  std::uint64_t lastArrival_ = 0;
  std::uint64_t nextId_ = 1;
  std::uint32_t bytesPerSecond_ = 0;
  plat::Event queued_;
};

}  // namespace nuvtest
