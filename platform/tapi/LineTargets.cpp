/*
 * Maps ids to handlers in one static table behind a mutex. A delivery counts itself in on the
 * entry, runs the handler unlocked through a shared copy, counts itself out and then wakes the
 * condition variable on which unregistering waits.
 */
#include "platform/tapi/LineTargets.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/sync/ThreadId.h"

namespace plat::tapi {
namespace {

struct LineTargetEntry {
  std::shared_ptr<LineTargets::Handler> handler;
  // Handler runs in progress; an unregister from another thread waits for this to reach zero.
  int delivering = 0;
  // Thread that began the latest delivery, set back to 0 when the count falls to zero.
  ThreadId deliverer = 0;
};

struct LineTargetTable {
  std::mutex mutex;
  std::condition_variable idle;
  std::uintptr_t next = 1;
  std::map<std::uintptr_t, LineTargetEntry> targets;
};

LineTargetTable& TheLineTargets() {
  static LineTargetTable table;
  return table;
}

}  // namespace

std::uintptr_t LineTargets::Register(Handler handler) {
  LineTargetTable& table = TheLineTargets();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t id = table.next++;
  table.targets[id].handler = std::make_shared<Handler>(std::move(handler));
  return id;
}

void LineTargets::Unregister(std::uintptr_t id) {
  LineTargetTable& table = TheLineTargets();
  std::unique_lock lock(table.mutex);
  if (table.targets.find(id) == table.targets.end()) return;
  const ThreadId self = CurrentThreadId();
  table.idle.wait(lock, [&] {
    const LineTargetEntry& entry = table.targets.find(id)->second;
    return entry.delivering == 0 || entry.deliverer == self;
  });
  table.targets.erase(id);
}

bool LineTargets::IsLive(std::uintptr_t id) {
  LineTargetTable& table = TheLineTargets();
  std::lock_guard lock(table.mutex);
  return table.targets.find(id) != table.targets.end();
}

LineTargets::Delivery LineTargets::Deliver(std::uintptr_t id, const LineMessage& message) {
  LineTargetTable& table = TheLineTargets();
  std::shared_ptr<Handler> handler;
  {
    std::lock_guard lock(table.mutex);
    auto it = table.targets.find(id);
    if (it == table.targets.end()) return Delivery::NoTarget;
    ++it->second.delivering;
    it->second.deliverer = CurrentThreadId();
    // This copy keeps the handler alive when it unregisters its own id and the entry is erased
    // while it runs.
    handler = it->second.handler;
  }
  Delivery result = Delivery::Delivered;
  try {
    (*handler)(message);
  } catch (...) {
    result = Delivery::HandlerThrew;
  }
  {
    std::lock_guard lock(table.mutex);
    auto it = table.targets.find(id);
    // Looked up again because the handler may have removed its own entry meanwhile.
    if (it != table.targets.end() && --it->second.delivering == 0) it->second.deliverer = 0;
  }
  table.idle.notify_all();
  return result;
}

}  // namespace plat::tapi
