#pragma once
// Whether a file may be run as code in our process: nobody but root and the
// user may be able to change it, or any folder on the way to it.
//
// A library loaded from a folder that someone else can write is theirs to
// replace, and their code then runs with our rights. So the file and every
// folder from it up to "/" (after symbolic links are resolved) must belong to
// root or to the user running us, and must not be writable by group or
// others. A sticky folder others may write (/tmp) is the one exception, as
// the kernel's protected links take it: it is passed when the component
// below it on our path belongs to root or to us. Someone planting the name
// we look for there owns what they planted, which the owner check refuses,
// and the sticky bit keeps them from renaming or replacing what is ours.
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
