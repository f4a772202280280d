/*
 * Maps an existing regular file read-only and offers a bounded cursor and a byte search over the
 * mapping. Open sets base_, cursor_, size_ and open_ only after its checks and the mmap have
 * passed, so the cursor and search methods rely on open_ to know that those pointers are valid. A
 * failed step leaves its reason in SetLastError and an object that still destructs normally.
 */
#include "kvshx/media/codec/MappedFileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kvshx/media/codec/MapTruncationGuard.h"
#include "platform/core/Errors.h"
#include "platform/files/FileError.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr plat::ErrorCode kFileTooLarge = 223;

std::uint8_t AsciiLower(std::uint8_t c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}

}  // namespace

CMappedFileReader::CMappedFileReader(std::u16string_view path) {
  // A name that is no valid UTF-16 names no file here.
  const auto narrow = plat::WideToUtf8Strict(path);
  if (!narrow || narrow->empty()) {
    plat::SetLastError(narrow ? plat::err::PathNotFound : plat::err::InvalidName);
    return;
  }
  Open(std::filesystem::path(*narrow));
}

CMappedFileReader::CMappedFileReader(const std::filesystem::path& path) { Open(path); }

void CMappedFileReader::Open(const std::filesystem::path& path) {
  if (path.empty()) {
    plat::SetLastError(plat::err::PathNotFound);
    return;
  }
  // Existing files only: no O_CREAT, so probing a path never leaves a file.
  // O_NONBLOCK keeps a named pipe from holding the open until a writer comes;
  // it changes nothing for the regular files that are mapped.
  file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file_ < 0) {
    plat::SetLastError(plat::ErrorForPath(errno, path));
    return;
  }
  struct stat info {};
  // An early return from here on leaves file_ set, so File() can give a real descriptor while
  // IsOpen() is false; the destructor closes it.
  if (::fstat(file_, &info) != 0) {
    plat::SetLastError(plat::ErrorFromErrno(errno));
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    plat::SetLastError(plat::err::AccessDenied);
    return;
  }
  if (info.st_size <= 0) {
    plat::SetLastError(plat::err::InvalidData);
    return;
  }
  // size_ has 32 bits: a file of 4294967295 bytes still passes, one byte more is refused.
  if (static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFull) {
    plat::SetLastError(kFileTooLarge);
    return;
  }
  const auto length = static_cast<std::size_t>(info.st_size);
  void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file_, 0);
  if (view == MAP_FAILED) {
    plat::SetLastError(plat::ErrorFromErrno(errno));
    return;
  }
  view_ = view;
  viewLength_ = length;
  // The media checks jump to headers and chunks; read-ahead would be wasted.
  (void)::madvise(view, length, MADV_RANDOM);
  // A result of -1 does not fail the open; the view is then used without the guard.
  guardSlot_ = MapTruncationGuard::Register(view, length);
  base_ = static_cast<const std::uint8_t*>(view);
  cursor_ = base_;
  size_ = static_cast<std::uint32_t>(length);
  open_ = true;
}

void CMappedFileReader::ExpectSequentialRead() noexcept {
  if (view_ != nullptr) (void)::madvise(view_, viewLength_, MADV_SEQUENTIAL);
}

CMappedFileReader::~CMappedFileReader() {
  if (view_ != nullptr) {
    // The guard must end before munmap, because Unregister needs the mapping still in place.
    MapTruncationGuard::Unregister(guardSlot_);
    ::munmap(view_, viewLength_);
  }
  if (file_ >= 0) ::close(file_);
}

bool CMappedFileReader::SetCursor(const std::uint8_t* position) noexcept {
  // The end pointer is refused too, so the cursor of an open reader always rests on a byte that
  // can be read.
  if (!open_ || position < base_ || position >= base_ + size_) return false;
  cursor_ = position;
  return true;
}

void CMappedFileReader::Advance() noexcept {
  // At the last byte nothing moves, so a loop must stop on AtLineEnd rather than wait for the
  // cursor to pass the end.
  if (open_ && cursor_ + 1 < base_ + size_) ++cursor_;
}

bool CMappedFileReader::AtLineEnd() const noexcept {
  if (!open_) return true;
  return cursor_ + 1 >= base_ + size_ || *cursor_ == '\n';
}

const std::uint8_t* CMappedFileReader::Find(const char* pattern, bool ignoreCase) const noexcept {
  if (!open_ || pattern == nullptr) return nullptr;
  const std::size_t length = std::strlen(pattern);
  if (length > size_) return nullptr;
  const auto* wanted = reinterpret_cast<const std::uint8_t*>(pattern);
  // The last possible start: a 4-byte pattern in a 10-byte file is tried up to base_ + 6. The
  // length test above keeps the subtraction from wrapping. An empty pattern matches at base_.
  const std::uint8_t* const last = base_ + (size_ - length);
  for (const std::uint8_t* at = base_; at <= last; ++at) {
    std::size_t i = 0;
    if (ignoreCase) {
      while (i < length && AsciiLower(at[i]) == AsciiLower(wanted[i])) ++i;
    } else {
      while (i < length && at[i] == wanted[i]) ++i;
    }
    if (i == length) return at;
  }
  return nullptr;
}

bool CMappedFileReader::ReadFailed() const noexcept { return MapTruncationGuard::Damaged(guardSlot_); }

}  // namespace kvshx
