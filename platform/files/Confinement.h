#pragma once
// Keeping a path that came from outside inside the folder it belongs to.
//
// Names taken from a file, a phone, a peer program or a registry value
// ("Pictures\img01.jpg", an IMG_FILE entry, a cache's temporary folder) are
// joined to a base folder only through ConfineToFolder. It returns the full
// path when, and only when, it names something strictly inside the base; it
// refuses, with a reason:
//   - an empty path, a NUL byte, an empty name between separators   (123)
//   - an absolute path ("/etc", "\\server\share") or a drive ("C:")  (123)
//   - a path that names the base folder itself ("." or "a/..")      (123)
//   - ".." that climbs out of the base                              (5)
//   - a symbolic link inside the base that leads outside it         (5)
//   - more than 40 links on the way, or a part that can't be looked at (161 / 5)
// Both '/' and '\' separate names. ".." that stays inside is allowed.
// Links are resolved for the part of the path that exists, exactly as the
// kernel will resolve them, so the returned path holds no link in that part;
// names that do not exist yet are appended as given. The answer holds for
// the folder as it was when asked: whoever can change links inside the base
// can change it afterwards.
//
// A refusal also leaves its error number as the last error.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"

namespace plat {

struct ConfinedPath {
  std::filesystem::path path;  // absolute; set only when accepted
  ErrorCode error = err::Success;
  std::string reason;  // why it was refused, for the caller's trace or message
  [[nodiscard]] explicit operator bool() const noexcept { return error == err::Success; }
};

// `base` must be an existing folder (3 otherwise).
[[nodiscard]] ConfinedPath ConfineToFolder(const std::filesystem::path& base, std::string_view relative);

}  // namespace plat
