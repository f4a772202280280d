#pragma once
// Whether a file may be run as code in our process: nobody but root and the
// user may be able to change it, or any folder on the way to it.
//
// A library loaded from a folder that someone else can write is theirs to
// replace, and their code then runs with our rights. So the file and every
// folder from it up to "/" (after symbolic links are resolved) must belong to
// root or to the user running us, and must not be writable by group or
// others. World-writable sticky folders such as /tmp are refused as well:
// the sticky bit keeps others from deleting our files, not from planting
// theirs under the name we look for.
#include <filesystem>
#include <string>

#include "platform/core/Errors.h"

namespace plat {

// Resolves `path` (which must be absolute) into `resolved` and checks it.
// Returns err::Success, or the number and a reason in `why`:
//   5    not a full path; not a regular file; a part of it others can change
//   126  the file (or a folder on its way) does not exist
[[nodiscard]] ErrorCode CheckTrustedCodePath(const std::filesystem::path& path, std::filesystem::path& resolved,
                                             std::string& why);

}  // namespace plat
