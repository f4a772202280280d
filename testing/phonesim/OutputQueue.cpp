/*
 * Holds byte chunks sorted by arrival tick and releases them as the clock reaches each one. Push
 * derives the arrival from the line's timeline in `lastArrival_`, PushAt takes it as given, and
 * both insert through InsertLocked before setting the event that wakes a waiting Read. Readers
 * consume from the front and stop at the first chunk still on its way, which works only while the
 * deque stays sorted. The mutex guards chunks and timeline but is not held while Read waits.
 */
#include "testing/phonesim/OutputQueue.h"

#include <algorithm>
#include <cstring>

#include "platform/clock/Clock.h"
#include "platform/sync/Wait.h"

namespace nuvtest {

OutputQueue::OutputQueue() : queued_(plat::EventReset::Auto) {}

void OutputQueue::SetBytesPerSecond(std::uint32_t bytesPerSecond) {
  std::lock_guard lock(mutex_);
  bytesPerSecond_ = bytesPerSecond;
}

std::uint64_t OutputQueue::Push(std::string bytes, std::uint32_t delayMs) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = plat::TickCount64();
    // Rounded up to whole milliseconds: 10 bytes at 960 bytes per second take 11 ms, not 10.
    const std::uint64_t transfer =
        bytesPerSecond_ == 0 ? 0 : (static_cast<std::uint64_t>(bytes.size()) * 1000 + bytesPerSecond_ - 1) / bytesPerSecond_;
    // A line with nothing still arriving starts from now.
    const std::uint64_t start = lastArrival_ > now && !chunks_.empty() ? lastArrival_ : now;
    const std::uint64_t arrival = start + delayMs + transfer;
    lastArrival_ = arrival;
    id = nextId_++;
    InsertLocked(Chunk{id, std::move(bytes), 0, arrival});
  }
  // Set after the lock is released, so the woken reader does not run straight into a held mutex.
  queued_.Set();
  return id;
}

void OutputQueue::InsertLocked(Chunk chunk) {
  // In arrival order; chunks that arrive together keep the order they came in.
  const auto at = std::upper_bound(chunks_.begin(), chunks_.end(), chunk.arrival,
                                   [](std::uint64_t tick, const Chunk& c) { return tick < c.arrival; });
  chunks_.insert(at, std::move(chunk));
}

std::uint64_t OutputQueue::PushAt(std::string bytes, std::uint64_t arrivalTick) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    InsertLocked(Chunk{id, std::move(bytes), 0, arrivalTick});
  }
  queued_.Set();
  return id;
}

void OutputQueue::Cancel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const std::uint64_t now = plat::TickCount64();
  // A chunk already arrived or partly read stays, and an unknown id changes nothing.
  // `lastArrival_` is not moved back, so the withdrawn chunk's time still counts while others are
  // queued.
  std::erase_if(chunks_, [&](const Chunk& c) { return c.id == id && c.arrival > now && c.offset == 0; });
}

void OutputQueue::Clear() {
  std::lock_guard lock(mutex_);
  chunks_.clear();
  lastArrival_ = 0;
}

// The caller must hold `mutex_`. A chunk may be split across calls: with room for 4 bytes and
// arrived chunks of 3 and 5, it copies 3 + 1 and leaves the second at offset 1.
std::size_t OutputQueue::TakeLocked(char* buffer, std::size_t max, std::uint64_t now) {
  std::size_t n = 0;
  while (n < max && !chunks_.empty() && chunks_.front().arrival <= now) {
    Chunk& c = chunks_.front();
    const std::size_t take = std::min(max - n, c.bytes.size() - c.offset);
    std::memcpy(buffer + n, c.bytes.data() + c.offset, take);
    n += take;
    c.offset += take;
    if (c.offset == c.bytes.size()) chunks_.pop_front();
  }
  return n;
}

std::size_t OutputQueue::Read(char* buffer, std::size_t max, std::uint32_t timeoutMs) {
  const std::uint64_t start = plat::TickCount64();
  for (;;) {
    std::uint32_t wait = 0;
    {
      std::lock_guard lock(mutex_);
      const std::uint64_t now = plat::TickCount64();
      const std::size_t n = TakeLocked(buffer, max, now);
      if (n > 0 || max == 0) return n;
      const std::uint64_t elapsed = now - start;
      // Checked after the take, so a time-out of 0 still collects what has arrived.
      if (timeoutMs != plat::kInfinite && elapsed >= timeoutMs) return 0;
      const std::uint64_t left = timeoutMs == plat::kInfinite ? plat::kInfinite : timeoutMs - elapsed;
      // Cannot wrap below zero: TakeLocked found nothing, so the front chunk's arrival lies after
      // `now`.
      const std::uint64_t untilArrival = chunks_.empty() ? plat::kInfinite : chunks_.front().arrival - now;
      wait = static_cast<std::uint32_t>(std::min(left, untilArrival));
    }
    (void)plat::WaitOne(queued_, wait);
  }
}

std::string OutputQueue::TakeArrived() {
  std::lock_guard lock(mutex_);
  std::string out;
  const std::uint64_t now = plat::TickCount64();
  while (!chunks_.empty() && chunks_.front().arrival <= now) {
    // Leaves out the part an earlier Read already took.
    out += chunks_.front().bytes.substr(chunks_.front().offset);
    chunks_.pop_front();
  }
  return out;
}

std::uint32_t OutputQueue::MsUntilArrival() const {
  std::lock_guard lock(mutex_);
  if (chunks_.empty()) return plat::kInfinite;
  const std::uint64_t now = plat::TickCount64();
  const std::uint64_t arrival = chunks_.front().arrival;
  // Capped one below kInfinite so that a distant arrival is not mistaken for an empty queue.
  return arrival <= now ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(arrival - now, plat::kInfinite - 1));
}

bool OutputQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return chunks_.empty();
}

}  // namespace nuvtest
