/*
 * Answers questions about a path with a fresh stat call each time, keeping no state between calls.
 * The queries that report through StatOf leave a last error on failure and touch their output only
 * on success, while PathExists and IsFolder give a plain yes or no and set no error.
 */
#include "platform/files/FileAttributes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/files/FileError.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// stat, or lstat for a dangling link, so that a link still reports something.
bool StatOf(const fs::path& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0) return true;
  // Saved because the lstat below may overwrite errno, and the first failure is the one to report.
  const int e = errno;
  if (e == ENOENT && ::lstat(path.c_str(), &st) == 0) return true;
  return FailErrno(e, path);
}

}  // namespace

// Bits combine: ".profile" with mode 0444 gives 0x03. A folder is not marked ReadOnly whatever its
// mode, and "." and ".." are not Hidden.
std::uint32_t AttributesFromMode(std::string_view name, mode_t mode) {
  std::uint32_t a = 0;
  if (S_ISDIR(mode)) a |= attr::Directory;
  if (!S_ISDIR(mode) && (mode & S_IWUSR) == 0) a |= attr::ReadOnly;
  if (name.size() > 1 && name.front() == '.' && name != "..") a |= attr::Hidden;
  return a == 0 ? attr::Normal : a;
}

std::uint32_t AttributesOf(const fs::path& path) {
  struct stat st {};
  if (!StatOf(path, st)) return attr::Invalid;
  return AttributesFromMode(path.filename().native(), st.st_mode);
}

// Follows links without the lstat fallback, so a dangling link counts as absent here although
// AttributesOf still describes it.
bool PathExists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SizeOf(const fs::path& path, std::uint64_t& size) {
  struct stat st {};
  if (!StatOf(path, st)) return false;
  size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool LastWriteTimeOf(const fs::path& path, FileTime& time) {
  struct stat st {};
  if (!StatOf(path, st)) return false;
  time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

bool SetReadOnly(const fs::path& path, bool readOnly) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FailErrno(errno, path);
  // Setting turns 0644 into 0444; clearing turns 0444 into 0644, as only the owner's bit comes
  // back.
  const mode_t mode = readOnly ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
  if (::chmod(path.c_str(), mode & 07777) != 0) return FailErrno(errno, path);
  return true;
}

bool FreeDiskSpace(const fs::path& path, std::uint64_t& bytes) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return FailErrno(errno, path);
  // f_bavail counts units of f_frsize bytes; widening before the multiplication keeps large disks
  // from overflowing a narrower type.
  bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

}  // namespace plat
