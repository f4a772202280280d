/*
 * Keeps one descriptor open for appending and a byte count beside it. Open holds the new
 * descriptor in a local and stores it only after the checks have passed, so a failed open leaves
 * the object closed with size 0. Append closes the file on a write error and answers InvalidHandle
 * from then on until an Open succeeds.
 */
#include "connect/app/tracelog/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/FileError.h"
#include "platform/files/FileOperations.h"

namespace nuvgprs::tracelog {

plat::ErrorCode LogFile::Open(const std::filesystem::path& path) {
  Close();
  path_ = path;
  plat::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) {
    // A symbolic link where the log belongs is refused as "no access".
    return errno == ELOOP ? plat::err::AccessDenied : plat::ErrorForPath(errno, path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return plat::ErrorForPath(errno, path);
  if (S_ISDIR(st.st_mode)) return plat::err::AccessDenied;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  fd_ = std::move(fd);
  return plat::err::Success;
}

void LogFile::Close() noexcept {
  fd_.Reset();
  size_ = 0;
}

plat::ErrorCode LogFile::Append(std::string_view lines) {
  if (!fd_) return plat::err::InvalidHandle;
  std::size_t written = 0;
  while (written < lines.size()) {
    const ssize_t n = ::write(fd_.get(), lines.data() + written, lines.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The error is read before DropTornLine, whose own system calls may change errno; a write that
    // returns 0 sets none and counts as a full disk.
    const plat::ErrorCode error = n < 0 ? plat::ErrorForPath(errno, path_) : plat::err::DiskFull;
    DropTornLine(lines, written);
    Close();
    return error;
  }
  size_ += written;
  return plat::err::Success;
}

void LogFile::DropTornLine(std::string_view lines, std::size_t written) noexcept {
  // If 10 bytes got out and the last LF among them is at index 5, whole is 6 and the last 4 bytes
  // are cut.
  const std::size_t lastEnd = lines.substr(0, written).rfind('\n');
  const std::size_t whole = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
  if (whole == written) return;
  // With O_APPEND the offset stands right behind what this write put out,
  // whatever others appended before it.
  const off_t end = ::lseek(fd_.get(), 0, SEEK_CUR);
  if (end < 0) return;
  const off_t torn = static_cast<off_t>(written - whole);
  if (end >= torn) (void)::ftruncate(fd_.get(), end - torn);
}

plat::ErrorCode LogFile::Rotate(const std::filesystem::path& backup) {
  Close();
  // The file stays closed when the move fails.
  if (!plat::MoveOrRename(path_, backup, true)) return plat::LastError();
  return Open(path_);
}

}  // namespace nuvgprs::tracelog
