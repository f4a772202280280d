/*
 * Collects lines in a vector under one mutex, from many pushing threads to a taker that empties it
 * in one swap. The event stays set after a successful TakeAll, so a taker has to call again until
 * it gets false before it waits.
 */
#include "connect/app/tracelog/LogQueue.h"

#include <new>

namespace nuvgprs::tracelog {

LogQueue::LogQueue() : pending_(plat::EventReset::Manual, false) {}

bool LogQueue::Push(std::string&& line) {
  const std::lock_guard lock(mutex_);
  ++statistics_.posted;
  if (lines_.size() >= kCapacity) {
    ++statistics_.dropped;
    return false;
  }
  // When the vector can't grow, push_back leaves it as it was, so the lines already waiting
  // survive.
  try {
    lines_.push_back(std::move(line));
  } catch (const std::bad_alloc&) {
    ++statistics_.dropped;
    return false;
  }
  const auto depth = static_cast<std::uint32_t>(lines_.size());
  if (depth == 1) {
    statistics_.peakDepth = 1;
    pending_.Set();
  } else if (depth > statistics_.peakDepth) {
    statistics_.peakDepth = depth;
  }
  return true;
}

bool LogQueue::TakeAll(std::vector<std::string>& out) {
  const std::lock_guard lock(mutex_);
  if (lines_.empty()) {
    pending_.Reset();
    return false;
  }
  // Swapping hands the writer the lines and the queue the writer's emptied
  // storage, so steady tracing allocates no new arrays.
  out.clear();
  out.swap(lines_);
  return true;
}

LogStatistics LogQueue::Statistics() const {
  const std::lock_guard lock(mutex_);
  return statistics_;
}

std::size_t LogQueue::depth() const {
  const std::lock_guard lock(mutex_);
  return lines_.size();
}

}  // namespace nuvgprs::tracelog
