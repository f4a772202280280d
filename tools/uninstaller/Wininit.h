#pragma once
// The Windows 9x way of putting a move off until the next start: a block
// appended to "Wininit.ini" in the Windows folder, naming both files by
// their 8.3 short forms. Pure, so the branch is tested without that system.
//
//   [rename]                  only when the file was empty
//   NUL=<new>                 with the replace flag and a new name (DIRNUL= for a folder)
//   <new or NUL/DIRNUL>=<existing>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace uninstaller {

// The 8.3 form of each name of the path, upper case: a name that already
// fits (at most 8 + 3 characters of the allowed set, one dot) stays; any
// other becomes its first six allowed characters, "~1" and the first three
// of its extension.
[[nodiscard]] std::string ShortPathName(const std::filesystem::path& path);

[[nodiscard]] std::string WininitBlock(bool fileEmpty, std::string_view existingShort,
                                       std::optional<std::string_view> newShort, bool replace, bool existingIsFolder);

}  // namespace uninstaller
