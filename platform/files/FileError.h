#pragma once
// How the file operations turn a failed system call into the Win32 error
// number their callers compare against, and leave it as the last error.
#include <filesystem>

#include "platform/core/Errors.h"

namespace plat {

// Win32 numbers that only the file operations give (kept apart from
// plat::err, which core owns).
namespace fileerr {
inline constexpr ErrorCode NotSameDevice = 17;   // a folder can't be moved to another file system
inline constexpr ErrorCode DirectoryName = 267;  // a folder operation named something that is no folder
}  // namespace fileerr

// The error number for errno after a call on `path`. Differs from
// ErrorFromErrno where Win32 tells more: a missing name in a missing folder is
// "path not found" (3), not "file not found" (2); a folder opened as a file is
// "access denied" (5); a file too large for the limits is "disk full" (112).
[[nodiscard]] ErrorCode ErrorForPath(int errnoValue, const std::filesystem::path& path);

// Sets the last error and returns false, so that failures read `return Fail(...)`.
[[nodiscard]] inline bool Fail(ErrorCode code) noexcept {
  SetLastError(code);
  return false;
}
[[nodiscard]] inline bool FailErrno(int errnoValue, const std::filesystem::path& path) {
  return Fail(ErrorForPath(errnoValue, path));
}

}  // namespace plat
