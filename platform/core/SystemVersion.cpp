/*
 * Holds the one process-wide version behind a mutex, so a reader copies out a whole value, never
 * one half replaced by a concurrent SetCurrent.
 */
#include "platform/core/SystemVersion.h"

#include <mutex>

namespace plat {
namespace {

std::mutex g_systemVersionMutex;
SystemVersion g_currentSystemVersion = SystemVersion::WindowsXp();

}  // namespace

SystemVersion SystemVersion::Current() {
  std::lock_guard lock(g_systemVersionMutex);
  return g_currentSystemVersion;
}

void SystemVersion::SetCurrent(const SystemVersion& version) {
  std::lock_guard lock(g_systemVersionMutex);
  g_currentSystemVersion = version;
}

}  // namespace plat
