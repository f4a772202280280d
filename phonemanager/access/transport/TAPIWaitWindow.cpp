/*
 * Keeps one process-wide function that supplies the active window, with a mutex guarding both its
 * replacement and its reading.
 */
#include "phonemanager/access/transport/TAPIWaitWindow.h"

#include <mutex>
#include <utility>

namespace dravinsel {
namespace {

std::mutex& ActiveWindowMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<ITAPIWaitWindow*()>& ActiveWindowSourceSlot() {
  static std::function<ITAPIWaitWindow*()> source;
  return source;
}

}  // namespace

void ITAPIWaitWindow::SetActiveWindowSource(std::function<ITAPIWaitWindow*()> source) {
  std::lock_guard lock(ActiveWindowMutex());
  ActiveWindowSourceSlot() = std::move(source);
}

ITAPIWaitWindow* ITAPIWaitWindow::ActiveWindow() {
  std::function<ITAPIWaitWindow*()> source;
  {
    std::lock_guard lock(ActiveWindowMutex());
    source = ActiveWindowSourceSlot();
  }
  // The copy is called with the mutex released, so the source may itself call
  // SetActiveWindowSource without deadlock.
  return source ? source() : nullptr;
}

}  // namespace dravinsel
