#pragma once
// The phone manager's data folders, kept in the section "Path" of the
// application key: Init (1 once the folders were worked out), CommonAppData
// (the common data folder) and AppData (the user's data folder, which holds
// the profile, backup and demonstration-phone files).
//
// On the first start (Init 0) both are worked out, stored and created:
// common data = the common application-data folder + "\<maker>\Dravinsel",
// or the program's folder + "\data" when there is none; user data = the
// user's application-data folder + "\<maker>\Dravinsel", or the common data
// folder + "\<user name>" (the first of name, name1 ... name9998 that does
// not exist). Later starts take the stored values, even when the special
// folders have moved since; an empty stored value is worked out again.
//
// A source that cannot give its folder (no home folder, a folder that
// cannot be made) gives nothing, and the next one is used.
//
// Failure modes: when even the last source's folder cannot be made, the
// result's `error` says which and why, and nothing is stored for it (the
// next start works it out again); the other folder is still worked out.
// Nothing stops: the files that would go there fail and say so when they
// are written.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dravinsel {

class CAppProfile;

struct DataFolderSources {
  // The special folders; nothing when the system has none.
  std::function<std::optional<std::filesystem::path>()> commonAppData;
  std::function<std::optional<std::filesystem::path>()> userAppData;
  std::filesystem::path programFolder;
  std::string makerFolder = "NUV";
  std::string userName;
};

struct DataFolders {
  std::filesystem::path common;
  std::filesystem::path user;
  // Empty when both folders exist; else which could not be made and why.
  std::string error;
};

// This system's sources: the suite's common and user data locations
// (nothing for one that cannot be had), the maker's name from the edition
// texts, the login name.
[[nodiscard]] DataFolderSources SystemDataFolderSources(const std::filesystem::path& programFolder,
                                                        std::string makerFolder);

DataFolders InitDataFolders(CAppProfile& profile, const DataFolderSources& sources);

// The folder of the program file `moduleFile`; when it names no folder (the
// system could not say where the program is), the stored common data
// folder, where the shared files (service centres, phone pictures) are
// looked for next.
[[nodiscard]] std::filesystem::path ProgramFolderOf(const std::filesystem::path& moduleFile,
                                                    const CAppProfile& profile);

}  // namespace dravinsel
