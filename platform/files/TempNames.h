#pragma once
// Unique temporary names in the user's private temporary folder.
//
// The suite's programs drop trace logs, vCard and vCalendar files, archives
// and conversions into "the temporary folder". Here that folder is
// LocationPath(Location::Temp): private to the user (0700), so nobody else
// can read those files or plant a link under a name we are about to use.
// Names are still never fixed: each call creates a new file (or folder)
// named <prefix><12 random hex digits><extension> with O_EXCL, so no two
// callers, threads or processes ever get the same name, and a name that
// already exists is never reused or opened.
//
// Failures return std::nullopt and leave the Win32 error number as the last
// error: 123 for a prefix or extension holding '/' or NUL, 80 when no free
// name was found, otherwise the number of the failed system call (3 when the
// folder is missing, 5 when it can't be written). The temporary folder
// itself throws std::system_error when it can't be had (see Locations.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"

namespace plat {

// The temporary folder with a trailing '/', as callers append file names to it.
[[nodiscard]] std::string TempFolderPath();

// A new, empty file (mode 0600) in the temporary folder. The extension may be
// given with or without its dot; an empty one gives a name without extension.
[[nodiscard]] std::optional<std::filesystem::path> CreateTempFile(std::string_view prefix,
                                                                  std::string_view extension = ".tmp");

// A new, empty folder (mode 0700) in the temporary folder.
[[nodiscard]] std::optional<std::filesystem::path> CreateTempFolder(std::string_view prefix);

// The same for a file in any folder, left open: the descriptor is returned
// and the name stored in `path`. `mode` is passed to open(2), so the umask
// applies. Used to write beside a file before renaming over it.
[[nodiscard]] UniqueFd CreateUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view extension, unsigned mode,
                                        std::filesystem::path& path);

}  // namespace plat
