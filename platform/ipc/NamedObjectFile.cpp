#include "platform/ipc/NamedObjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

constexpr off_t kGateByte = 0;
constexpr off_t kPresenceByte = 1;
// Opening again after finding our file removed by a last closer can only
// repeat while others keep closing the object under our feet.
constexpr int kMaxAttempts = 64;

struct flock Range(off_t byte, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return fl;
}

bool SetLock(int fd, off_t byte, short type, bool wait) {
  struct flock fl = Range(byte, type);
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another description than ours holds presence on the file.
bool OthersPresent(int fd) {
  struct flock fl = Range(kPresenceByte, F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: never destroy a live object
  return fl.l_type != F_UNLCK;
}

// Whether path still names the file open on fd (a last closer may have
// removed it between our open and our gate).
bool StillNamed(const std::filesystem::path& path, int fd) {
  struct stat byPath {}, byFd {};
  if (::stat(path.c_str(), &byPath) != 0 || ::fstat(fd, &byFd) != 0) return false;
  return byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino;
}

ErrorCode CheckOurs(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1) return err::AccessDenied;
  return err::Success;
}

ErrorCode OpenError(int e) {
  if (e == ENOENT) return err::FileNotFound;
  // A link planted where an object's file belongs, or a folder or socket of that name.
  if (e == ELOOP || e == EISDIR || e == ENXIO) return err::AccessDenied;
  return ErrorFromErrno(e);
}

}  // namespace

NamedObjectFile::NamedObjectFile(std::filesystem::path path, UniqueFd fd) noexcept
    : path_(std::move(path)), fd_(std::move(fd)) {}

bool NamedObjectFile::TryLock(int fd, off_t byte, bool exclusive) noexcept {
  return SetLock(fd, byte, exclusive ? F_WRLCK : F_RDLCK, false);
}

void NamedObjectFile::Unlock(int fd, off_t byte) noexcept { (void)SetLock(fd, byte, F_UNLCK, false); }

NamedObjectFile::Result NamedObjectFile::Open(const std::filesystem::path& path, Disposition disposition,
                                              const Setup& setup) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (disposition == Disposition::CreateOrOpen ? O_CREAT : 0);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (!fd) return Result{nullptr, false, OpenError(errno)};
    if (const ErrorCode e = CheckOurs(fd.get())) return Result{nullptr, false, e};
    if (!SetLock(fd.get(), kGateByte, F_WRLCK, true)) return Result{nullptr, false, ErrorFromErrno(errno)};
    if (!StillNamed(path, fd.get())) continue;  // closing the fd drops the gate

    const bool created = !OthersPresent(fd.get());
    if (created && disposition == Disposition::OpenExisting) {
      // Left behind by a process that died: tidy up, the object is gone.
      ::unlink(path.c_str());
      return Result{nullptr, false, err::FileNotFound};
    }
    if (const ErrorCode e = setup(fd.get(), created)) {
      if (created) ::unlink(path.c_str());
      return Result{nullptr, false, e};
    }
    if (!SetLock(fd.get(), kPresenceByte, F_RDLCK, false)) {
      const ErrorCode e = ErrorFromErrno(errno);
      if (created) ::unlink(path.c_str());
      return Result{nullptr, false, e};
    }
    SetLock(fd.get(), kGateByte, F_UNLCK, false);
    return Result{std::unique_ptr<NamedObjectFile>(new NamedObjectFile(path, std::move(fd))), created,
                  err::Success};
  }
  return Result{nullptr, false, err::Busy};
}

NamedObjectFile::~NamedObjectFile() {
  const int fd = fd_.get();
  if (!SetLock(fd, kGateByte, F_WRLCK, true)) return;  // the fd closes anyway; the file stays, stale
  SetLock(fd, kPresenceByte, F_UNLCK, false);
  if (!OthersPresent(fd) && StillNamed(path_, fd)) ::unlink(path_.c_str());
}

}  // namespace plat
