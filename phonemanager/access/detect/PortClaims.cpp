/*
 * Keeps one process-wide flag per COM port number, set by a claim and cleared by a release, both
 * under the same lock.
 */
#include "phonemanager/access/detect/PortClaims.h"

#include <map>
#include <mutex>

namespace dravinsel {
namespace {

std::mutex& ClaimTableLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::uint16_t, bool>& ClaimTable() {
  static std::map<std::uint16_t, bool> table;
  return table;
}

}  // namespace

bool CPortClaims::ClaimPort(std::uint16_t port) {
  std::lock_guard guard(ClaimTableLock());
  // A port not seen before gets a new entry, false, and so counts as free.
  bool& claimed = ClaimTable()[port];
  if (claimed) return false;
  claimed = true;
  return true;
}

void CPortClaims::ReleasePort(std::uint16_t port) {
  std::lock_guard guard(ClaimTableLock());
  ClaimTable()[port] = false;
}

}  // namespace dravinsel
