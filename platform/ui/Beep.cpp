/*
 * Rings through the installed hook, or through Qt when there is none.
 */
#include "platform/ui/Beep.h"

#include <QApplication>
#include <mutex>

namespace plat::ui {
namespace {

std::mutex g_lock;
BeepHook g_hook;

}  // namespace

void MessageBeep(unsigned type) {
  BeepHook hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Copied so that the hook runs unlocked and may itself call SetBeepHook without deadlock.
    hook = g_hook;
  }
  if (hook) return hook(type);
  if (QCoreApplication::instance() != nullptr) QApplication::beep();
}

BeepHook SetBeepHook(BeepHook hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  return std::exchange(g_hook, std::move(hook));
}

}  // namespace plat::ui
