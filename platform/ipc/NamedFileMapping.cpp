/*
 * Backs a named region of memory with a file that is mapped shared. Create and Open both end in
 * Make, which hands OpenNamedObject two callbacks: one gives a new file its size or reads the size
 * of an existing one, the other wraps the file and that size in an Object. A handle holds the
 * Object through a shared pointer, and Map passes the same pointer to the view, so a view can
 * outlive its handle. Failures come back as null or an empty view.
 */
#include "platform/ipc/NamedFileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/ipc/NamedObjectOpen.h"

namespace plat {

struct NamedFileMapping::Object {
  std::unique_ptr<NamedObjectFile> file;
  std::size_t size = 0;
};

namespace {

ProcessObjectTable<NamedFileMapping::Object>& Table() {
  static ProcessObjectTable<NamedFileMapping::Object> table;
  return table;
}

// A new region starts as zeros, all of it reserved now: a region the folder
// cannot hold is refused here, not by a SIGBUS at the first write.
ErrorCode Reserve(int fd, std::size_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return err::InvalidParameter;
  // Emptying the file first throws away what a creator that died left in it, so the region starts
  // as zeros.
  if (::ftruncate(fd, 0) != 0) return ErrorFromErrno(errno);
  // posix_fallocate returns its error and does not set errno.
  const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (e == 0) return err::Success;
  // A file system that cannot reserve space gets a file of the right size only.
  if (e == EOPNOTSUPP || e == EINVAL) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return err::Success;
    return ErrorFromErrno(errno);
  }
  if (e == EFBIG) return err::DiskFull;
  return ErrorFromErrno(e);
}

ErrorCode ReadSize(int fd, std::size_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  if (st.st_size <= 0) return err::InvalidData;
  size = static_cast<std::size_t>(st.st_size);
  return err::Success;
}

std::unique_ptr<NamedFileMapping> Fail(ErrorCode code) {
  SetLastError(code);
  return nullptr;
}

}  // namespace

NamedFileMapping::NamedFileMapping(std::shared_ptr<Object> object, Access access, bool alreadyExisted) noexcept
    : object_(std::move(object)), access_(access), alreadyExisted_(alreadyExisted) {}

NamedFileMapping::~NamedFileMapping() = default;

std::size_t NamedFileMapping::Size() const noexcept { return object_->size; }

std::unique_ptr<NamedFileMapping> NamedFileMapping::Create(std::string_view name, std::size_t size) {
  if (size == 0) return Fail(err::InvalidParameter);
  return Make(name, size, Access::ReadWrite);
}

std::unique_ptr<NamedFileMapping> NamedFileMapping::Open(std::string_view name, Access access) {
  return Make(name, 0, access);
}

std::unique_ptr<NamedFileMapping> NamedFileMapping::Make(std::string_view name, std::size_t createSize,
                                                         Access access) {
  const bool create = createSize != 0;
  std::size_t actual = 0;
  // setup leaves the size in actual and make reads it, so setup has to run first.
  auto setup = [&](int fd, bool created) -> ErrorCode {
    if (!created) return ReadSize(fd, actual);
    actual = createSize;
    return Reserve(fd, createSize);
  };
  auto make = [&](std::unique_ptr<NamedObjectFile> file, bool) {
    return std::make_shared<Object>(Object{std::move(file), actual});
  };
  const auto disposition = create ? NamedObjectFile::Disposition::CreateOrOpen : NamedObjectFile::Disposition::OpenExisting;
  bool existed = false;
  auto object = OpenNamedObject(Table(), {ObjectKind::Mapping, name, disposition}, setup, make, existed);
  if (!object) return nullptr;
  // Kept aside so that nothing done while building the handle can overwrite the result of Create.
  const ErrorCode outcome = create ? LastError() : err::Success;
  std::unique_ptr<NamedFileMapping> handle(new NamedFileMapping(std::move(object), access, existed));
  SetLastError(outcome);
  return handle;
}

MappedView NamedFileMapping::Map(Access access) const {
  // The handles share one file descriptor, so the read-only promise of a single handle has to be
  // kept here.
  if (access == Access::ReadWrite && access_ == Access::Read) {
    SetLastError(err::AccessDenied);
    return {};
  }
  const int prot = PROT_READ | (access == Access::ReadWrite ? PROT_WRITE : 0);
  void* data = ::mmap(nullptr, object_->size, prot, MAP_SHARED, object_->file->fd(), 0);
  if (data == MAP_FAILED) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  SetLastError(err::Success);
  return MappedView(data, object_->size, object_);
}

}  // namespace plat
