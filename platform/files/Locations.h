#pragma once
// Where the suite keeps its files.
//
// Each location is a folder that exists once LocationPath() has returned it.
// Without NUV_ROOT they follow the XDG base directories of the user; with
// NUV_ROOT set, every one of them lives under that folder instead, which is
// how tests and demonstrations run without touching the user's own data:
//
//   location        default                                   under NUV_ROOT
//   Temp            ${TMPDIR:-/tmp}/nuv-<uid>          (0700)  tmp/           (0700)
//   UserData        ${XDG_DATA_HOME:-~/.local/share}/nuv       user/data/
//   UserConfig      ${XDG_CONFIG_HOME:-~/.config}/nuv          user/config/   (user hive)
//   CommonData      ${XDG_DATA_HOME}/nuv/common                common/
//   MachineConfig   ${XDG_CONFIG_HOME}/nuv/machine             machine/       (machine and classes hives)
//   Install         the folder above the running program's bin/ install/
//   Runtime         ${XDG_RUNTIME_DIR}/nuv, else Temp/run (0700) run/         (0700)
//   MachineRuntime  /tmp/nuv-global  (1777, shared by users)   run-global/    (1777)
//
// The machine-wide settings of an installed suite belong to the person who
// installed it; as the suite installs per user, the machine hive defaults to
// the user's config folder, and NUV_MACHINE_DIR moves it elsewhere.
//
// Private folders (Temp, Runtime) are refused when they exist but belong to
// another user: that user could otherwise plant or read our temporary files.
// One of the user's own that is open to others is made private again (0700). Failures throw std::system_error, because no
// caller can go on without the folder it asked for.
#include <filesystem>

namespace plat {

enum class Location {
  Temp,
  UserData,
  UserConfig,
  CommonData,
  MachineConfig,
  Install,
  Runtime,
  MachineRuntime,
};

// The folder of one location, created (with its parents) on first use.
[[nodiscard]] std::filesystem::path LocationPath(Location location);

// Forgets the folders worked out so far, so that a change of NUV_ROOT or of
// the XDG variables takes effect (tests give each case its own root).
void ResetLocations();

}  // namespace plat
