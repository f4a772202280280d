/*
 * Works out where the common and the user's data folders are, creates them and records them in the
 * profile. InitDataFolders prefers a stored path, then a special folder through UnderSpecial, then
 * a fallback inside the program's or the common folder. The common folder must be settled first,
 * because the user's fallback lies below it. Failures are gathered as text in the result, so one
 * folder failing does not keep the other from being tried.
 */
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

// The folder, created (one level) when missing; what went wrong, or
// nothing once it is a folder.
std::optional<std::string> MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directory(folder, ec);
  std::error_code statError;
  // Success is judged by what is there now, not by the result of the creation, so a folder that
  // already existed counts as made.
  if (fs::is_directory(folder, statError)) return std::nullopt;
  // Something that is no folder sits there.
  if (!ec || ec == std::errc::file_exists) ec = std::make_error_code(std::errc::not_a_directory);
  return folder.string() + ": " + ec.message();
}

// "<special>/<maker>/Dravinsel", the maker folder created on the way;
// nothing when the special folder is missing or one of the two cannot be
// made (the next source is tried then).
std::optional<fs::path> UnderSpecial(const std::optional<fs::path>& special, const std::string& maker) {
  if (!special || special->empty()) return std::nullopt;
  fs::path folder = *special;
  // A path that ends in a separator has no filename part, and parent_path then takes off just the
  // separator: "/var/lib/" becomes "/var/lib".
  if (folder.has_filename() == false) folder = folder.parent_path();
  folder /= maker;
  if (MakeFolder(folder)) return std::nullopt;
  folder /= "Dravinsel";
  if (MakeFolder(folder)) return std::nullopt;
  return folder;
}

// Only picks a name and creates nothing; InitDataFolders makes the folder afterwards. For the user
// "ann" it tries "ann", "ann1", "ann2" and so on. A check that fails with an error counts as free,
// and the creation then reports the trouble.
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

// A location of the suite, or nothing when it cannot be had (no home
// folder, a folder that cannot be made).
std::optional<fs::path> SuiteLocation(plat::Location location) {
  try {
    return plat::LocationPath(location);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

DataFolderSources SystemDataFolderSources(const fs::path& programFolder, std::string makerFolder) {
  DataFolderSources sources;
  sources.commonAppData = [] { return SuiteLocation(plat::Location::CommonData); };
  sources.userAppData = [] { return SuiteLocation(plat::Location::UserData); };
  sources.programFolder = programFolder;
  sources.makerFolder = std::move(makerFolder);
  // getpwuid returns storage that a later call may overwrite, so the name is copied at once. An
  // account without an entry gives null and ends up as "user".
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) sources.userName = pw->pw_name;
  if (sources.userName.empty()) sources.userName = "user";
  return sources;
}

DataFolders InitDataFolders(CAppProfile& profile, const DataFolderSources& sources) {
  // Read before the flag is written, since the rest of the method must know whether this is the
  // first start. On a first start, stored paths are ignored even if some are present.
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
  // This runs for stored paths too, so a folder deleted since the last start is made again, as
  // long as its parent still exists. The path is stored only once the folder is there.
  if (auto why = MakeFolder(folders.common)) {
    folders.error = "The common data folder cannot be created (" + *why + ").";
  } else {
    (void)profile.WriteProfileString(kPath, "CommonAppData", folders.common.string());
  }

  const std::string storedUser = initialised ? profile.GetProfileString(kPath, "AppData", "") : "";
  if (!storedUser.empty()) {
    folders.user = storedUser;
  } else {
    const auto special = UnderSpecial(sources.userAppData ? sources.userAppData() : std::nullopt, sources.makerFolder);
    // The fallback is built on folders.common even when that folder could not be made. The user's
    // folder then fails as well, and the error holds both sentences.
    folders.user = special ? *special : FirstFreeUserFolder(folders.common, sources.userName);
  }
  if (auto why = MakeFolder(folders.user)) {
    if (!folders.error.empty()) folders.error += " ";
    folders.error += "The user's data folder cannot be created (" + *why + ").";
  } else {
    (void)profile.WriteProfileString(kPath, "AppData", folders.user.string());
  }
  return folders;
}

fs::path ProgramFolderOf(const fs::path& moduleFile, const CAppProfile& profile) {
  fs::path folder = moduleFile.parent_path();
  // A bare file name such as "manager" has an empty parent path. The stored value can be empty
  // too, so callers must be ready for an empty result.
  if (folder.empty()) folder = profile.GetProfileString(kPath, "CommonAppData", "");
  return folder;
}

}  // namespace dravinsel
