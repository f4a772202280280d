/*
 * Keeps two callbacks per thread, a full pump and a paint pump, which the thread sets for itself
 * and runs during waits. Run() serves both and reports whether there was one to call.
 */
#include "platform/sync/ThreadWaitPump.h"

#include <utility>

namespace plat {
namespace {

// The variable is created on each thread's first call, so a thread that set no pump finds an empty
// function.
std::function<void()>& ThisThreadsPump() {
  thread_local std::function<void()> pump;
  return pump;
}

std::function<void()>& ThisThreadsPaintPump() {
  thread_local std::function<void()> pump;
  return pump;
}

bool Run(const std::function<void()>& kept) {
  // A copy: the pump may set another pump for this thread while it runs.
  const std::function<void()> pump = kept;
  if (!pump) return false;
  pump();
  return true;
}

}  // namespace

void SetThreadWaitPump(std::function<void()> pump) { ThisThreadsPump() = std::move(pump); }
bool RunThreadWaitPump() { return Run(ThisThreadsPump()); }
bool HasThreadWaitPump() { return static_cast<bool>(ThisThreadsPump()); }

void SetThreadPaintPump(std::function<void()> pump) { ThisThreadsPaintPump() = std::move(pump); }
bool RunThreadPaintPump() { return Run(ThisThreadsPaintPump()); }
bool HasThreadPaintPump() { return static_cast<bool>(ThisThreadsPaintPump()); }

}  // namespace plat
