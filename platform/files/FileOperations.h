#pragma once
// Copying, moving, deleting files and making and removing folders, with the
// results callers written against Win32 expect: true on success; false with
// the Win32 error number as the last error (LastError()).
//
// A copy never leaves a half-made target: it is written under a unique name
// beside the target, flushed, and renamed over it (or linked, when an existing
// target must be kept), so a failure or a crash leaves the old target or none.
// A copy keeps the source's permissions (the read-only flag) and last write
// time. A move across file systems copies the file the same way and deletes
// the source only once the copy is complete.
//
// Errors callers compare against:
//   2 / 3  the source (or a folder on its way) is missing
//   5      a folder where a file was expected, a read-only target or file
//          (deleting or replacing one needs the caller's explicit word)
//   80     CopyFileTo with failIfExists and an existing target
//   183    MoveOrRename without replace and an existing target; MakeFolder
//          of an existing name
//   145    RemoveEmptyFolder of a folder that still holds something
//   17     a folder moved to another file system (only files are copied across)
//   267    a folder operation on something that is no folder
#include <filesystem>

#include "platform/core/Errors.h"

namespace plat {

[[nodiscard]] bool CopyFileTo(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists);

[[nodiscard]] bool MoveOrRename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

// Deletes a file (a symbolic link itself, not its target). A read-only file is
// refused with 5 unless `evenReadOnly`.
[[nodiscard]] bool RemoveFile(const std::filesystem::path& path, bool evenReadOnly = false);

// One folder; its parent must exist (3 otherwise).
[[nodiscard]] bool MakeFolder(const std::filesystem::path& path);

// A folder and every missing parent; an existing folder is success, an
// existing file on the way is 183.
[[nodiscard]] bool MakeFolders(const std::filesystem::path& path);

[[nodiscard]] bool RemoveEmptyFolder(const std::filesystem::path& path);

// A folder and everything in it, read-only files included. Symbolic links
// are removed, never followed, so nothing outside the folder is touched.
// Removes what it can and reports the first failure.
[[nodiscard]] bool RemoveFolderTree(const std::filesystem::path& path);

}  // namespace plat
