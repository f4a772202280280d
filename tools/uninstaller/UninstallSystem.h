#pragma once
// What the uninstaller knows of the machine it runs on, gathered once by the
// application (CWin32App) and handed to the removal steps, so that tests can
// run every branch with a faked version record: the Windows 9x branches of
// the moves (Wininit.ini), the checks for Win32s, NT 3 and a missing
// administrator right.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/uninstaller/RemovalScope.h"

namespace uninstaller {

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows = 1;  // Windows 95, 98, ME
inline constexpr std::uint32_t kPlatformNt = 2;

struct VersionRecord {
  std::uint32_t major = 5;
  std::uint32_t minor = 1;
  std::uint32_t build = 2600;
  std::uint32_t platform = kPlatformNt;
  std::string servicePack;

  // The platform's version (plat::SystemVersion) as a version record.
  [[nodiscard]] static VersionRecord FromSystem();
  [[nodiscard]] bool IsNt() const { return platform == kPlatformNt; }
  [[nodiscard]] bool Is9x() const { return platform == kPlatformWindows; }
};

// "Windows 95", "Windows 98", "Windows ME", "?", "Windows NT/2000/XP", "Win32s".
[[nodiscard]] std::string WindowsTypeName(const VersionRecord& version);

struct UninstallSystem {
  VersionRecord version;
  bool administrator = false;
  bool quiet = false;
  std::filesystem::path windowsFolder;  // where Wininit.ini lives (machine configuration)
  std::filesystem::path tempFolder;
  CRemovalScope scope{{}, {}};
};

}  // namespace uninstaller
