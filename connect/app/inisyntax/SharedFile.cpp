/*
 * Opens a file under an flock lock and reads it whole through the same descriptor. Open must
 * succeed before ReadAll, which otherwise reports an invalid handle. The lock belongs to the open
 * descriptor, so it is held until Close, the next Open or destruction.
 */
#include "connect/app/inisyntax/SharedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Errors.h"
#include "platform/files/FileError.h"

namespace nuvini {

bool SharedFile::Open(const std::filesystem::path& path, Access access, bool createWhenMissing) {
  Close();
  int flags = O_CLOEXEC | (access == Access::SharedRead ? O_RDONLY : O_RDWR);
  if (createWhenMissing) flags |= O_CREAT;
  plat::UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd) return plat::FailErrno(errno, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return plat::FailErrno(errno, path);
  if (S_ISDIR(st.st_mode)) return plat::Fail(plat::err::AccessDenied);
  // LOCK_NB makes a conflicting holder fail the call at once instead of blocking it. Until the
  // lock is taken the descriptor stays local, so a failed Open leaves this object closed.
  const int lock = (access == Access::SharedRead ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(fd.get(), lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return plat::Fail(plat::err::SharingViolation);
    return plat::FailErrno(errno, path);
  }
  fd_ = std::move(fd);
  return true;
}

bool SharedFile::ReadAll(std::string& content) const {
  content.clear();
  if (!fd_) return plat::Fail(plat::err::InvalidHandle);
  // Room for the whole file at once, so that reading a large one does not
  // copy it again at every doubling.
  struct stat info {};
  if (::fstat(fd_.get(), &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so repeated calls
    // each start at byte 0.
    const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return plat::Fail(plat::ErrorFromErrno(errno));
    if (n == 0) return true;
    content.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

}  // namespace nuvini
