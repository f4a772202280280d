/*
 * Splits the search in two: ProgramFilesFolder asks the system, ProgramFilesFolderOf chooses from
 * the answer and can be called with any values.
 */
#include "phonemanager/shell/settings/ProgramFolder.h"

#include <exception>
#include <system_error>

#include "phonemanager/shell/settings/AppProfile.h"
#include "platform/files/Locations.h"

namespace dravinsel {
namespace fs = std::filesystem;

fs::path ProgramFilesFolderOf(const std::optional<fs::path>& installFolder, const CAppProfile& profile) {
  if (installFolder && !installFolder->empty()) return *installFolder;
  return profile.GetProfileString("Path", "CommonAppData", "");
}

fs::path ProgramFilesFolder() {
  std::optional<fs::path> install;
  std::error_code ec;
  (void)fs::read_symlink("/proc/self/exe", ec);
  // Only whether the link can be read matters; its target is not used.
  if (!ec) {
    try {
      install = plat::LocationPath(plat::Location::Install);
    } catch (const std::exception&) {
      // With no folder, the choice falls to the profile.
      install.reset();
    }
  }
  return ProgramFilesFolderOf(install, CAppProfile());
}

}  // namespace dravinsel
