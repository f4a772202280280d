/*
 * Deletes single entries and whole trees through directory descriptors, and turns errno into the
 * Win32 numbers its callers sort on. A single removal opens the parent folder name by name, then
 * hands the last name to a helper that tests kind, owner and lock before unlinking. The tree walk
 * opens its folder the same way, lists it, and uses that helper for the entries it does not skip,
 * reporting through callbacks that may be left unset. A separate query tells whether everything
 * left in a folder is already waiting for deletion.
 */
#include "tools/uninstaller/SafeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"

namespace uninstaller {
namespace fs = std::filesystem;
namespace {


// The grouping decides what happens next, not just what is logged: the tree walk and CScript offer
// 5 and 32 for removal at the next start, and 145 for folders, while other numbers are only
// reported. Moving an errno to another group therefore changes what gets scheduled.
std::uint32_t RemovalError(int error) {
  switch (error) {
    case 0: return plat::err::Success;
    case ENOTEMPTY:
    case EEXIST: return kErrorFolderNotEmpty;
    case ELOOP:
    case EPERM:
    case EACCES:
    case EROFS: return plat::err::AccessDenied;
    case EBUSY: return plat::err::SharingViolation;
    case ENOENT: return plat::err::FileNotFound;
    case ENOTDIR: return plat::err::PathNotFound;
    default: return plat::ErrorFromErrno(error);
  }
}

// The folder opened from the root down, each name with O_NOFOLLOW.
plat::UniqueFd OpenFolderNoFollow(const fs::path& folder, int& error) {
  plat::UniqueFd fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const fs::path& name : folder.relative_path()) {
    if (!fd) break;
    if (name.empty()) continue;
    fd = plat::UniqueFd(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  error = fd ? 0 : errno;
  return fd;
}

// A regular file another program holds under an exclusive or shared lock.
bool FileHeldOpen(int folderFd, const char* name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that took the file's place. A file that
  // cannot be opened counts as not held, so the unlink itself decides.
  plat::UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Getting the exclusive lock proves nobody else holds one; it is dropped again when fd closes on
  // return. Only EWOULDBLOCK means another holder, so a file system without flock does not make
  // every file look busy.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

std::uint32_t RemoveEntryAt(int folderFd, const char* name, bool folder, std::span<const uid_t> owners = {}) {
  struct stat st {};
  if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return RemovalError(errno);
  // A link is not a folder here, even when it points to one, so it goes through the file call.
  // Asking for a folder and finding something else gives 3; asking for a file and finding a folder
  // gives 5.
  if (S_ISDIR(st.st_mode) != folder) return folder ? plat::err::PathNotFound : plat::err::AccessDenied;
  if (!owners.empty() && std::find(owners.begin(), owners.end(), st.st_uid) == owners.end()) return kErrorNotOurs;
  if (!folder && S_ISREG(st.st_mode) && FileHeldOpen(folderFd, name)) return plat::err::SharingViolation;
  if (::unlinkat(folderFd, name, folder ? AT_REMOVEDIR : 0) != 0) return RemovalError(errno);
  return plat::err::Success;
}

std::uint32_t RemovePathNoFollow(const fs::path& path, bool folder, std::span<const uid_t> owners) {
  if (!path.is_absolute() || !path.has_filename()) return plat::err::PathNotFound;
  const fs::path name = path.filename();
  if (name == "." || name == "..") return plat::err::AccessDenied;
  int error = 0;
  plat::UniqueFd parent = OpenFolderNoFollow(path.parent_path(), error);
  // A missing folder on the way gives 3, while a missing last name gives 2 from RemoveEntryAt.
  if (!parent) return error == ENOENT ? plat::err::PathNotFound : RemovalError(error);
  return RemoveEntryAt(parent.get(), name.c_str(), folder, owners);
}

bool IsReadOnlyEntry(const struct stat& st) {
  // Only the owner's write bit counts: mode 0444 is read-only, 0644 is not. A link's own mode says
  // nothing about write protection, so links are never skipped for it.
  return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool ScheduleOrFail(const TreeWalkEvents& events, const fs::path& path, std::uint32_t error) {
  // Without a schedule callback, a removal that would have to be put off counts as failed.
  return events.schedule ? events.schedule(path, error) : false;
}

bool OwnedByOneOf(const struct stat& st, std::span<const uid_t> owners) {
  return owners.empty() || std::find(owners.begin(), owners.end(), st.st_uid) != owners.end();
}

// The content of the open folder `fd` (named `folder` for the events).
bool RemoveContentAt(int fd, const fs::path& folder, bool recursive, const TreeWalkEvents& events,
                     std::span<const uid_t> owners) {
  bool ok = true;
  // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and fd
  // stays open for the openat and unlinkat calls below.
  const int listFd = ::dup(fd);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (dir == nullptr) {
    if (listFd >= 0) ::close(listFd);
    if (events.failed) events.failed("FindFirstFile", RemovalError(errno));
    return false;
  }
  // The names are collected before anything is deleted, because readdir gives no firm promise
  // about entries that come or go during the listing.
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int readError = errno;
  ::closedir(dir);
  // A listing that broke off makes the result false, but the names read so far are still
  // processed.
  if (readError != 0) {
    if (events.failed) events.failed("FindNextFile", RemovalError(readError));
    ok = false;
  }
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    const bool isFolder = S_ISDIR(st.st_mode);
    if (!OwnedByOneOf(st, owners)) {
      if (events.notOurs) events.notOurs(path);
      continue;
    }
    if (IsReadOnlyEntry(st)) {
      if (events.skipped) events.skipped(path, isFolder);
      continue;
    }
    if (!isFolder) {
      if (events.file) events.file(path);
      const std::uint32_t error = RemoveEntryAt(fd, name.c_str(), false, owners);
      // The owner is tested again inside RemoveEntryAt, since another entry may have taken the
      // name after the check above.
      if (error == kErrorNotOurs) {
        if (events.notOurs) events.notOurs(path);
      } else if (error == plat::err::AccessDenied || error == plat::err::SharingViolation) {
        // The call stands before "&& ok" on purpose: the other way round, one earlier failure
        // would short-circuit it and no later entry would be scheduled.
        ok = ScheduleOrFail(events, path, error) && ok;
      } else if (error != plat::err::Success && events.failed) {
        events.failed("DeleteFile", error);
      }
      continue;
    }
    // If the sub-folder cannot be opened, its removal is still tried. Whatever remains inside,
    // such as read-only entries or another user's files, makes that removal end in 145, which goes
    // to the schedule callback.
    if (recursive) {
      plat::UniqueFd child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child) {
        if (events.begin) events.begin((path / "*").string());
        ok = RemoveContentAt(child.get(), path, true, events, owners) && ok;
      }
    }
    if (events.folder) events.folder(path);
    const std::uint32_t error = RemoveEntryAt(fd, name.c_str(), true, owners);
    if (error == kErrorNotOurs) {
      if (events.notOurs) events.notOurs(path);
    } else if (error == plat::err::AccessDenied || error == plat::err::SharingViolation ||
               error == kErrorFolderNotEmpty) {
      ok = ScheduleOrFail(events, path, error) && ok;
    } else if (error != plat::err::Success && events.failed) {
      events.failed("RemoveDirectory", error);
    }
  }
  return ok;
}

}  // namespace

std::uint32_t RemoveFileNoFollow(const fs::path& path, std::span<const uid_t> owners) {
  return RemovePathNoFollow(path, false, owners);
}
std::uint32_t RemoveFolderNoFollow(const fs::path& path, std::span<const uid_t> owners) {
  return RemovePathNoFollow(path, true, owners);
}

bool RemoveTreeNoFollow(const fs::path& folder, bool recursive, const TreeWalkEvents& events,
                        std::span<const uid_t> owners) {
  if (folder.empty()) {
    plat::SetLastError(plat::err::PathNotFound);
    return false;
  }
  if (events.begin) events.begin((folder / "*").string());
  int error = 0;
  plat::UniqueFd fd = OpenFolderNoFollow(folder, error);
  if (!fd) {
    if (events.failed) events.failed("FindFirstFile", RemovalError(error));
    return false;
  }
  bool ok = RemoveContentAt(fd.get(), folder, recursive, events, owners);
  fd.Reset();
  if (events.folder) events.folder(folder);
  const std::uint32_t removed = RemoveFolderNoFollow(folder, owners);
  if (removed == kErrorNotOurs) {
    if (events.notOurs) events.notOurs(folder);
  } else if (removed == plat::err::AccessDenied || removed == plat::err::SharingViolation ||
             removed == kErrorFolderNotEmpty) {
    ok = ScheduleOrFail(events, folder, removed) && ok;
  } else if (removed != plat::err::Success && events.failed) {
    events.failed("RemoveDirectory", removed);
  }
  return ok;
}

// An empty folder gives true, an unreadable one false. The comparison is on the whole path: if
// /p/x holds a and b and only /p/x/a is pending, b ends the loop with false.
bool GoesAtNextStart(const fs::path& folder, std::span<const fs::path> pending) {
  int error = 0;
  plat::UniqueFd fd = OpenFolderNoFollow(folder, error);
  if (!fd) return false;
  const int listFd = ::dup(fd.get());
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (dir == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return false;
  }
  bool all = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::find(pending.begin(), pending.end(), folder / name) == pending.end()) {
      all = false;
      break;
    }
  }
  ::closedir(dir);
  return all;
}

}  // namespace uninstaller
