#include "platform/files/FileContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/files/FileError.h"
#include "platform/files/TempNames.h"
#include "platform/files/UniqueFd.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The rename is only durable once the folder's entry is on the disk too.
void SyncFolder(const fs::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

// The temporaries of one file's writers: ".<name>.<12 hex digits>.tmp"
// (TempNames.h makes the random part).
constexpr std::size_t kRandomDigits = 12;
constexpr std::string_view kTempExtension = ".tmp";

std::string TempPrefix(const fs::path& path) { return "." + path.filename().string() + "."; }

bool IsTempOf(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kRandomDigits + kTempExtension.size()) return false;
  if (entry.substr(0, prefix.size()) != prefix || !entry.ends_with(kTempExtension)) return false;
  const std::string_view digits = entry.substr(prefix.size(), kRandomDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A writer holds an open-file-description lock on its temporary from the
// moment it has made it until the rename; the kernel drops the lock when the
// writer dies. (These locks are apart from the flock(2) locks readers and
// writers of INI files take, so they never make a reader wait.)
// The writer locks for writing and waits; a remover asks for a read lock
// (all a read-only descriptor can take), which any writer's lock refuses.
bool LockTemp(int fd, bool wait) {
  struct flock lock {};
  lock.l_type = wait ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True while `path` still names the file open as `fd`.
bool NamesFile(const fs::path& path, int fd) {
  struct stat named {};
  struct stat open {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open) &&
         open.st_nlink > 0;
}

// Removes the temporaries that writers of `path` left when they died in the
// middle (killed, crashed, power lost): those that nobody holds locked.
void RemoveStaleTemps(const fs::path& folder, const fs::path& path) {
  const std::string prefix = TempPrefix(path);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path candidate = it->path();
    if (!IsTempOf(candidate.filename().string(), prefix)) continue;
    UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!LockTemp(fd.get(), false)) continue;  // a live writer's
    if (NamesFile(candidate, fd.get())) ::unlink(candidate.c_str());
  }
}

// A new temporary beside `path`, locked, still named as made: a remover of
// stale temporaries may take a just-made one before its lock is on, and
// then a fresh name is tried.
UniqueFd CreateLockedTemp(const fs::path& folder, const fs::path& path, fs::path& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd = CreateUniqueFile(folder, TempPrefix(path), kTempExtension, 0600, temp);
    if (!fd) return fd;
    if (!LockTemp(fd.get(), true)) {
      const int e = errno;
      ::unlink(temp.c_str());
      (void)FailErrno(e, temp);
      return UniqueFd();
    }
    if (NamesFile(temp, fd.get())) return fd;
  }
  (void)Fail(err::FileExists);
  return UniqueFd();
}

}  // namespace

// The mode a new file gets from open(2) with 0666: the process's umask
// applied. Read from the kernel, as umask(2) can only be read by changing it.
unsigned NewFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    unsigned value = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  return 0666 & ~mask;
}

bool ReadWholeFile(const fs::path& path, std::string& content) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return FailErrno(errno, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FailErrno(errno, path);
  if (S_ISDIR(st.st_mode)) return Fail(err::AccessDenied);

  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno, path);
    data.append(buffer, static_cast<std::size_t>(n));
  }
  content = std::move(data);
  return true;
}

bool WriteWholeFile(const fs::path& path, std::string_view content) {
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Fail(err::AccessDenied);
  if (exists && (old.st_mode & S_IWUSR) == 0) return Fail(err::AccessDenied);

  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  RemoveStaleTemps(folder, path);
  fs::path temp;
  // Private while it is written: the old file's mode (or a new file's) is
  // given only to the complete content, just before it takes the name.
  UniqueFd fd = CreateLockedTemp(folder, path, temp);
  if (!fd) return false;
  const mode_t mode = exists ? (old.st_mode & 0777) : NewFileMode();
  const bool written = WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0 && ::fchmod(fd.get(), mode) == 0 &&
                       ::rename(temp.c_str(), path.c_str()) == 0;
  if (!written) {
    const int e = errno;
    ::unlink(temp.c_str());
    return FailErrno(e, path);
  }
  fd.Reset();  // the lock goes with it, after the rename
  SyncFolder(folder);
  return true;
}

}  // namespace plat
