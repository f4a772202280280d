#pragma once
// Who administers the machine, and the request to restart it.
//
// The machine's administrator is root. Under NUV_ROOT the whole machine the
// suite sees (hives, install folder, data) lives in that folder, so its
// owner stands for the administrator there: tests and demonstrations run
// the administrator's programs without root, and still only over their own
// throwaway machine. Checks that a file "belongs to the administrator"
// compare with MachineAdministratorUid().
//
// RequestSystemRestart asks for the restart that carries out the pending
// moves (RestartMoves.h). Under NUV_ROOT the machine is a folder and cannot
// restart: the request is only recorded (RestartRequestCount), as it is
// while a test's hook is set. Otherwise it asks the service manager
// ("systemctl reboot", started with an argument vector, never a shell).
// False when the request could not be made (the last error says why).
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace plat {

[[nodiscard]] uid_t MachineAdministratorUid();
[[nodiscard]] bool IsMachineAdministrator();

using SystemRestartHook = std::function<bool()>;
// Replaces how a restart is asked for; empty puts the default back. The
// previous hook is returned.
SystemRestartHook SetSystemRestartHook(SystemRestartHook hook);
[[nodiscard]] bool RequestSystemRestart();
// How many restarts this process asked for (recorded ones included).
[[nodiscard]] std::size_t RestartRequestCount();

}  // namespace plat
