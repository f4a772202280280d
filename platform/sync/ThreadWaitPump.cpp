#include "platform/sync/ThreadWaitPump.h"

#include <utility>

namespace plat {
namespace {

std::function<void()>& ThisThreadsPump() {
  thread_local std::function<void()> pump;
  return pump;
}

}  // namespace

void SetThreadWaitPump(std::function<void()> pump) { ThisThreadsPump() = std::move(pump); }

bool RunThreadWaitPump() {
  // A copy: the pump may set another pump for this thread while it runs.
  const std::function<void()> pump = ThisThreadsPump();
  if (!pump) return false;
  pump();
  return true;
}

bool HasThreadWaitPump() { return static_cast<bool>(ThisThreadsPump()); }

}  // namespace plat
