#pragma once
// The folder of the phone manager's shared files beside the program (the
// phone pictures' index "logo.inf" and its pictures, the service centres'
// "csca.inf"): the suite's installation folder; when the system cannot say
// where the running program is, the stored common data folder (section
// Path, value CommonAppData) instead, where the shared files are looked for
// next.
//
// Failure modes: none thrown; with neither known the result is empty (the
// files are then missing, which each reader handles).
#include <filesystem>
#include <optional>

namespace dravinsel {

class CAppProfile;

// This system's: the installation folder while the program's own file is
// known.
[[nodiscard]] std::filesystem::path ProgramFilesFolder();

// The same from what is known: `installFolder` nothing when the program's
// place is not.
[[nodiscard]] std::filesystem::path ProgramFilesFolderOf(const std::optional<std::filesystem::path>& installFolder,
                                                         const CAppProfile& profile);

}  // namespace dravinsel
