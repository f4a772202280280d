/*
 * Decides which user counts as the machine's administrator and passes on restart requests. A
 * non-empty NUV_ROOT changes both answers: the owner of that folder replaces root, and a restart
 * is merely counted. A hook, when set, takes precedence over either way of restarting.
 */
#include "platform/files/MachineAdministrator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/core/Errors.h"
#include "platform/files/ProgramLauncher.h"

namespace plat {
namespace {

struct RestartState {
  std::mutex mutex;
  SystemRestartHook hook;
  std::atomic<std::size_t> requests{0};
};

RestartState& Restarts() {
  static RestartState* state = new RestartState;  // lives until the process ends
  return *state;
}

const char* ThrowawayMachineRoot() {
  const char* root = std::getenv("NUV_ROOT");
  return root != nullptr && *root != '\0' ? root : nullptr;
}

}  // namespace

uid_t MachineAdministratorUid() {
  if (const char* root = ThrowawayMachineRoot()) {
    struct stat st {};
    if (::stat(root, &st) == 0) return st.st_uid;
  }
  // Also reached when the NUV_ROOT folder cannot be examined, so a bad path leaves root as the
  // administrator.
  return 0;
}

bool IsMachineAdministrator() { return ::geteuid() == MachineAdministratorUid(); }

SystemRestartHook SetSystemRestartHook(SystemRestartHook hook) {
  RestartState& state = Restarts();
  std::lock_guard lock(state.mutex);
  std::swap(state.hook, hook);
  return hook;
}

bool RequestSystemRestart() {
  RestartState& state = Restarts();
  // Counted before the outcome is known, so failed requests are included.
  ++state.requests;
  SystemRestartHook hook;
  {
    // The hook is copied and called after the lock is released, so it may itself call
    // SetSystemRestartHook without a deadlock.
    std::lock_guard lock(state.mutex);
    hook = state.hook;
  }
  if (hook) return hook();
  if (ThrowawayMachineRoot() != nullptr) {
    SetLastError(err::Success);
    return true;
  }
  return LaunchProgram("systemctl", {"reboot"});
}

std::size_t RestartRequestCount() { return Restarts().requests.load(); }

}  // namespace plat
