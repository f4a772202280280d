#pragma once
// The version of Windows the suite's programs behave as.
//
// A few behaviours of the programs were tied to the system they ran on: the
// name of the port lock ("Global\" in front from Windows 2000 on), how a
// serial port watches the ring indicator (a port event on the NT family, a
// status poll elsewhere), the extra pause after waking a phone on Windows ME.
// The suite runs as Windows XP (NT 5.1) unless a program or a test chooses
// another version, so that those older behaviours stay reachable (a test of
// the old lock names, a machine shared with programs that use them).
//
// Process-wide, one for every program and library of a process; Current()
// and SetCurrent() may be called from any thread.
#include <cstdint>

namespace plat {

struct SystemVersion {
  bool ntPlatform = true;
  std::uint32_t major = 5;
  std::uint32_t minor = 1;

  [[nodiscard]] static constexpr SystemVersion WindowsXp() { return {true, 5, 1}; }
  [[nodiscard]] static constexpr SystemVersion WindowsNt4() { return {true, 4, 0}; }
  [[nodiscard]] static constexpr SystemVersion Windows98() { return {false, 4, 10}; }
  [[nodiscard]] static constexpr SystemVersion WindowsMe() { return {false, 4, 90}; }

  // Windows 2000 and later.
  [[nodiscard]] constexpr bool IsNt5OrLater() const { return ntPlatform && major >= 5; }
  [[nodiscard]] constexpr bool IsWindowsMe() const { return !ntPlatform && major == 4 && minor == 90; }

  [[nodiscard]] static SystemVersion Current();
  static void SetCurrent(const SystemVersion& version);

  friend constexpr bool operator==(const SystemVersion&, const SystemVersion&) = default;
};

}  // namespace plat
