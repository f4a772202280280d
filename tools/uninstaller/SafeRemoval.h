#pragma once
// Deleting files and folders without ever following a link: each folder on
// the way is opened with O_NOFOLLOW from the root down, and the last name is
// removed with unlinkat in the folder so opened. A link is removed as a
// link; a link on the way fails the call (5). So nothing outside the path
// as written is touched, even when someone swaps a folder for a link while
// the removal runs.
//
// Results are Win32 error numbers (0 on success): 2 / 3 missing, 5 refused
// (no right, a link on the way, a folder given to RemoveFileNoFollow), 32 in
// use (a regular file another program holds locked: the suite's programs
// keep their open files under flock), 145 a folder that is not empty.
//
// RemoveTreeNoFollow walks a folder the same way, through descriptors only.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace uninstaller {

// ERROR_DIR_NOT_EMPTY: a folder that still holds something.
inline constexpr std::uint32_t kErrorFolderNotEmpty = 145;
// ERROR_INVALID_OWNER: the entry belongs to somebody else.
inline constexpr std::uint32_t kErrorNotOurs = 1307;

// `owners`: who may own the entry (empty: anybody).
[[nodiscard]] std::uint32_t RemoveFileNoFollow(const std::filesystem::path& path, std::span<const uid_t> owners = {});
[[nodiscard]] std::uint32_t RemoveFolderNoFollow(const std::filesystem::path& path, std::span<const uid_t> owners = {});

// What the tree walk meets, for its caller's trace and scheduling.
struct TreeWalkEvents {
  // Before the walk: the pattern "<folder>/*".
  std::function<void(const std::string& pattern)> begin;
  // An entry skipped for its attributes (read-only); folder: a folder.
  std::function<void(const std::filesystem::path& path, bool folder)> skipped;
  // A file (or link) about to be deleted.
  std::function<void(const std::filesystem::path& path)> file;
  // A folder about to be removed (after its content when recursive).
  std::function<void(const std::filesystem::path& path)> folder;
  // A removal that failed with 5, 32 (or 145 for a folder that still holds
  // something): schedule it, or leave it; false when a scheduling failed.
  std::function<bool(const std::filesystem::path& path, std::uint32_t error)> schedule;
  // An entry another user owns: it is not removed, nor walked into.
  std::function<void(const std::filesystem::path& path)> notOurs;
  // Any other failure of a call: the function's name and the error.
  std::function<void(const std::string& function, std::uint32_t error)> failed;
};

// Deletes what is in `folder` and the folder itself, only what one of
// `owners` owns (empty: anybody; the same rule as the journal's records,
// RemovalScope.h). Read-only entries stay
// (reported as skipped); with `recursive` sub-folders are walked, without it
// they are only removed (when empty, else scheduled). False when a
// scheduling failed, the folder could not be read, or the folder name is
// empty ("path not found", 3).
[[nodiscard]] bool RemoveTreeNoFollow(const std::filesystem::path& folder, bool recursive, const TreeWalkEvents& events,
                                      std::span<const uid_t> owners = {});

// Whether removing `folder` at the next start can succeed: every entry it
// still holds is itself a deletion put off until then (`pending`).
[[nodiscard]] bool GoesAtNextStart(const std::filesystem::path& folder,
                                   std::span<const std::filesystem::path> pending);

}  // namespace uninstaller
