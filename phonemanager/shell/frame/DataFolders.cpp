#include "phonemanager/shell/frame/DataFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <system_error>

#include "phonemanager/shell/settings/AppProfile.h"
#include "platform/files/Locations.h"

namespace dravinsel {
namespace fs = std::filesystem;
namespace {

constexpr char kPath[] = "Path";

void CreateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directory(folder, ec);
}

// "<special>/<maker>/Dravinsel", the maker folder created on the way.
std::optional<fs::path> UnderSpecial(const std::optional<fs::path>& special, const std::string& maker) {
  if (!special || special->empty()) return std::nullopt;
  fs::path folder = *special;
  if (folder.has_filename() == false) folder = folder.parent_path();
  folder /= maker;
  CreateFolder(folder);
  return folder / "Dravinsel";
}

fs::path FirstFreeUserFolder(const fs::path& common, const std::string& user) {
  std::error_code ec;
  fs::path candidate = common / user;
  if (!fs::exists(candidate, ec)) return candidate;
  for (int n = 1; n <= 9998; ++n) {
    candidate = common / (user + std::to_string(n));
    if (!fs::exists(candidate, ec)) return candidate;
  }
  return candidate;
}

}  // namespace

DataFolderSources SystemDataFolderSources(const fs::path& programFolder, std::string makerFolder) {
  DataFolderSources sources;
  sources.commonAppData = [] { return std::optional<fs::path>(plat::LocationPath(plat::Location::CommonData)); };
  sources.userAppData = [] { return std::optional<fs::path>(plat::LocationPath(plat::Location::UserData)); };
  sources.programFolder = programFolder;
  sources.makerFolder = std::move(makerFolder);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) sources.userName = pw->pw_name;
  if (sources.userName.empty()) sources.userName = "user";
  return sources;
}

DataFolders InitDataFolders(CAppProfile& profile, const DataFolderSources& sources) {
  const bool initialised = profile.GetProfileInt(kPath, "Init", 0) != 0;
  if (!initialised) (void)profile.WriteProfileInt(kPath, "Init", 1);

  DataFolders folders;
  const std::string storedCommon = initialised ? profile.GetProfileString(kPath, "CommonAppData", "") : "";
  if (!storedCommon.empty()) {
    folders.common = storedCommon;
  } else {
    const auto special = UnderSpecial(sources.commonAppData ? sources.commonAppData() : std::nullopt, sources.makerFolder);
    folders.common = special ? *special : sources.programFolder / "data";
  }
  (void)profile.WriteProfileString(kPath, "CommonAppData", folders.common.string());
  CreateFolder(folders.common);

  const std::string storedUser = initialised ? profile.GetProfileString(kPath, "AppData", "") : "";
  if (!storedUser.empty()) {
    folders.user = storedUser;
  } else {
    const auto special = UnderSpecial(sources.userAppData ? sources.userAppData() : std::nullopt, sources.makerFolder);
    folders.user = special ? *special : FirstFreeUserFolder(folders.common, sources.userName);
  }
  (void)profile.WriteProfileString(kPath, "AppData", folders.user.string());
  CreateFolder(folders.user);
  return folders;
}

fs::path ProgramFolderOf(const fs::path& moduleFile, const CAppProfile& profile) {
  fs::path folder = moduleFile.parent_path();
  if (folder.empty()) folder = profile.GetProfileString(kPath, "CommonAppData", "");
  return folder;
}

}  // namespace dravinsel
