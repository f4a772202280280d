/*
 * Keeps one system version for the process behind a mutex, starting as Windows XP; Current returns
 * a copy, SetCurrent replaces it.
 */
#include "phonemanager/access/transport/SystemVersion.h"

#include <mutex>

namespace dravinsel {
namespace {

std::mutex g_mutex;
SystemVersion g_current = SystemVersion::WindowsXp();

}  // namespace

SystemVersion SystemVersion::Current() {
  std::lock_guard lock(g_mutex);
  return g_current;
}

void SystemVersion::SetCurrent(const SystemVersion& version) {
  std::lock_guard lock(g_mutex);
  g_current = version;
}

}  // namespace dravinsel
