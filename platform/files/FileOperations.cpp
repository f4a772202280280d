/*
 * Copies, moves, creates and removes files and folders, reporting failures as Win32 error numbers.
 * A copy is built under a temporary name beside its target and takes the final name only when
 * complete, so the target is not seen half-written. A move tries a rename first and falls back to
 * that same copy, followed by removing the source, when the two paths lie on different file
 * systems. Tree removal works through open folder descriptors and goes on past failures, returning
 * the first one.
 */
#include "platform/files/FileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/FileError.h"
#include "platform/files/TempNames.h"
#include "platform/files/UniqueFd.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// A bare name gives ".", since an empty path could not be opened as a folder.
fs::path FolderOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Folders are left out because their write bit governs their entries, not whether they may be
// replaced.
bool IsReadOnlyFile(const struct stat& st) { return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked, so the rest of the buffer is offered again until all
    // n bytes are out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

// Puts `temp` in place of `to`: over it, or only when `to` does not exist.
bool PutInPlace(const fs::path& temp, const fs::path& to, bool keepExisting) {
  if (!keepExisting) return ::rename(temp.c_str(), to.c_str()) == 0;
  // The kernel checks and renames in one step, so a target that appears after the caller's own
  // check gives EEXIST instead of being overwritten.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without renameat2: a hard link is just as exclusive.
  if (::link(temp.c_str(), to.c_str()) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}

// Writes a complete copy of the open source beside `to`, then moves it there.
bool CopyOpenFile(int src, const struct stat& srcStat, const fs::path& to, bool keepExisting,
                  ErrorCode existsError) {
  fs::path temp;
  UniqueFd out = CreateUniqueFile(FolderOf(to), "." + to.filename().string() + ".", ".part", 0600, temp);
  if (!out) return false;
  const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
  // The order matters: times are set after the last write, which would change them, and the flush
  // and close come before the rename so that their errors still leave the target untouched. The
  // copy stays at 0600 until its bytes are complete.
  const bool written = CopyBytes(src, out.get()) && ::fchmod(out.get(), srcStat.st_mode & 0777) == 0 &&
                       ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0 && out.Close();
  if (!written || !PutInPlace(temp, to, keepExisting)) {
    // Kept before the unlink, which may change errno.
    const int e = errno;
    ::unlink(temp.c_str());
    if (e == EEXIST) return Fail(existsError);
    return FailErrno(e, to);
  }
  return true;
}

bool CopyFileImpl(const fs::path& from, const fs::path& to, bool keepExisting, ErrorCode existsError) {
  UniqueFd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!src) return FailErrno(errno, from);
  // Asks the open descriptor rather than the path, so the file checked is the file that gets
  // copied.
  struct stat srcStat {};
  if (::fstat(src.get(), &srcStat) != 0) return FailErrno(errno, from);
  if (!S_ISREG(srcStat.st_mode)) return Fail(err::AccessDenied);

  struct stat dstStat {};
  if (::stat(to.c_str(), &dstStat) == 0) {
    // An early answer that saves copying the data; PutInPlace enforces the same rule again at the
    // end.
    if (keepExisting) return Fail(existsError);
    if (S_ISDIR(dstStat.st_mode) || IsReadOnlyFile(dstStat)) return Fail(err::AccessDenied);
    // Copying a file onto itself leaves it as it is.
    if (dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino) return true;
  }
  return CopyOpenFile(src.get(), srcStat, to, keepExisting, existsError);
}

// Removes `name` in the open folder `parent`, and everything below it.
// Keeps going after a failure; the first error number is kept in `first`.
void RemoveTreeAt(int parent, const char* name, ErrorCode& first, const fs::path& shown) {
  // Later errors are often consequences of the first, such as a folder that is not empty because a
  // child stayed, so they do not replace it.
  auto note = [&](int e) {
    if (first == err::Success) first = ErrorForPath(e, shown);
  };
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // These two errors mean the name is a file or a symbolic link. It is unlinked itself, so a
    // link's target is never entered.
    if (errno != ENOTDIR && errno != ELOOP) return note(errno);
    if (::unlinkat(parent, name, 0) != 0) note(errno);
    return;
  }
  struct stat st {};
  // A folder without the owner's write permission can't lose its entries.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 0700) != 0700) ::fchmod(fd, (st.st_mode | 0700) & 07777);
  // From here the stream owns fd, and closedir closes it.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return note(errno);
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    // Some file systems do not report the type. The recursive call then finds out by trying to
    // open the entry as a folder.
    const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
    if (maybeFolder) {
      RemoveTreeAt(::dirfd(dir), child.c_str(), first, shown / child);
    } else if (::unlinkat(::dirfd(dir), child.c_str(), 0) != 0) {
      note(errno);
    }
  }
  ::closedir(dir);
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) note(errno);
}

}  // namespace

bool CopyFileTo(const fs::path& from, const fs::path& to, bool failIfExists) {
  return CopyFileImpl(from, to, failIfExists, err::FileExists);
}

bool MoveOrRename(const fs::path& from, const fs::path& to, bool replace) {
  struct stat srcStat {};
  if (::lstat(from.c_str(), &srcStat) != 0) return FailErrno(errno, from);
  struct stat dstStat {};
  // Uses lstat because a rename replaces a link itself, so even a dangling link counts as an
  // existing target.
  const bool targetExists = ::lstat(to.c_str(), &dstStat) == 0;
  if (targetExists && !replace) return Fail(err::AlreadyExists);
  if (targetExists && IsReadOnlyFile(dstStat)) return Fail(err::AccessDenied);

  const int rc = replace ? ::rename(from.c_str(), to.c_str())
                         : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc == 0) return true;
  if (errno == EEXIST) return Fail(err::AlreadyExists);
  // The source was found above, so ENOENT is put down to the target's path; ErrorForPath can then
  // report its missing folder as 3.
  if (errno != EXDEV) return FailErrno(errno, errno == ENOENT ? to : from);

  // Only regular files can be carried across file systems by copying; folders, links and the rest
  // are refused.
  if (!S_ISREG(srcStat.st_mode)) return Fail(fileerr::NotSameDevice);
  // Passes AlreadyExists so that the fallback gives the same error as the rename would.
  if (!CopyFileImpl(from, to, !replace, err::AlreadyExists)) return false;
  // The source goes only after the copy is in place. If this fails, both files exist and the call
  // reports failure.
  if (::unlink(from.c_str()) != 0) return FailErrno(errno, from);
  return true;
}

bool RemoveFile(const fs::path& path, bool evenReadOnly) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FailErrno(errno, path);
  if (S_ISDIR(st.st_mode)) return Fail(err::AccessDenied);
  // A link's own mode says nothing about its target, so links are exempt from the read-only test.
  if (!evenReadOnly && IsReadOnlyFile(st) && !S_ISLNK(st.st_mode)) return Fail(err::AccessDenied);
  if (::unlink(path.c_str()) != 0) return FailErrno(errno, path);
  return true;
}

bool MakeFolder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST) return Fail(err::AlreadyExists);
  return FailErrno(errno, path);
}

bool MakeFolders(const fs::path& path) {
  fs::path sofar;
  for (const fs::path& part : path) {
    sofar /= part;
    // The root, dots and the empty part after a trailing slash stay in the path but are not
    // created: "/a/./b" makes only "/a" and "/a/b".
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(sofar.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return FailErrno(errno, sofar);
    struct stat st {};
    // An existing folder, or a link to one, is fine; anything else in the way stops the walk.
    // Folders made earlier remain.
    if (::stat(sofar.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(err::AlreadyExists);
  }
  return true;
}

bool RemoveEmptyFolder(const fs::path& path) {
  if (::rmdir(path.c_str()) == 0) return true;
  // Systems may report a folder with entries by either number.
  if (errno == ENOTEMPTY || errno == EEXIST) return Fail(err::DirNotEmpty);
  if (errno == ENOTDIR) return Fail(fileerr::DirectoryName);
  return FailErrno(errno, path);
}

bool RemoveFolderTree(const fs::path& path) {
  // No lexical clean-up: "x/.." must not turn into the folder above x.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path target = text;
  const std::string name = target.filename().string();
  // Trailing slashes are gone by now, so "x/../" is refused for its last part "..", and "/" and an
  // empty path are refused too.
  if (name.empty() || name == "." || name == ".." || target == "/") return Fail(err::InvalidParameter);

  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return FailErrno(errno, target);
  // lstat does not follow links, so a link to a folder is refused here and its target stays whole.
  if (!S_ISDIR(st.st_mode)) return Fail(fileerr::DirectoryName);

  // Removal starts from this open folder and a single name, so renaming a folder higher up cannot
  // redirect it midway.
  UniqueFd parent(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return FailErrno(errno, target);
  ErrorCode first = err::Success;
  RemoveTreeAt(parent.get(), name.c_str(), first, target);
  if (first != err::Success) return Fail(first);
  return true;
}

}  // namespace plat
