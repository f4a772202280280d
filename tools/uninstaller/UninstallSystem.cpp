/*
 * Turns the platform's version data into the record that the uninstaller branches on, and gives
 * such a record its Windows name for the trace.
 */
#include "tools/uninstaller/UninstallSystem.h"

#include "platform/core/SystemVersion.h"

namespace uninstaller {

VersionRecord VersionRecord::FromSystem() {
  const plat::SystemVersion system = plat::SystemVersion::Current();
  VersionRecord record;
  record.major = system.major;
  record.minor = system.minor;
  record.platform = system.ntPlatform ? kPlatformNt : kPlatformWindows;
  record.build = system.ntPlatform ? 2600 : 0;
  return record;
}

std::string WindowsTypeName(const VersionRecord& version) {
  switch (version.platform) {
    case kPlatformWindows:
      // The minor number alone decides here: platform 1 with minor 10 gives "Windows 98", and an
      // unlisted minor gives "?".
      switch (version.minor) {
        case 0: return "Windows 95";
        case 10: return "Windows 98";
        case 90: return "Windows ME";
        default: return "?";
      }
    case kPlatformNt: return "Windows NT/2000/XP";
    case kPlatformWin32s: return "Win32s";
    default: return "?";
  }
}

}  // namespace uninstaller
