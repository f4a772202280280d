#pragma once
// Named file mappings: a region of memory of a fixed size that processes of
// the suite share by name ("ZRQ_COMCheck", the port lock's 8-byte stamp; the
// hand-over block "NUVDeploy"; a shared stream's 1 MiB region).
//
// The region is a file in the runtime folder of the name (see ObjectName.h),
// mapped with mmap. Its size is fixed when it is created and filled with
// zeros; opening an existing mapping gives the size its creator chose, and a
// second Create of a name that exists returns the existing mapping with its
// own size (check Size() before using more than it holds).
//
// Lifetime: the mapping exists while a process holds a handle or a view of
// it, and goes away with the last of them (see NamedObjectFile.h). A file left
// by a creator that died is not a mapping: Open fails with err::FileNotFound,
// exactly as when no mapping of that name was ever made, so a waiter that
// asks "does the lock owner's stamp exist" gets "no" once the owner is gone.
//
// Every handle of one process to one name shares one region. Handles and
// views may be used from any thread; what is written into the region is the
// callers' business (guard it with a NamedMutex where it matters).
//
// Failures (the factories return null and leave the reason as LastError()):
//   err::InvalidName (123), err::FilenameExcedRange (206)  bad name (ObjectName.h)
//   err::InvalidParameter (87)   Create with size 0
//   err::FileNotFound (2)        Open: no live mapping of that name
//   err::DiskFull (112)          the runtime folder cannot hold the region
//   err::AccessDenied (5)        the name's file is not ours, or a read-only
//                                handle asked for a writable view
// On success LastError() is err::AlreadyExists (183) when Create found the
// mapping existing, else err::Success.
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/ipc/MappedView.h"

namespace plat {

class NamedFileMapping {
 public:
  enum class Access { Read, ReadWrite };

  // Creates the mapping with size bytes, or opens the existing one.
  [[nodiscard]] static std::unique_ptr<NamedFileMapping> Create(std::string_view name, std::size_t size);
  // Opens an existing mapping; Access::Read handles give read-only views.
  [[nodiscard]] static std::unique_ptr<NamedFileMapping> Open(std::string_view name, Access access);

  ~NamedFileMapping();
  NamedFileMapping(const NamedFileMapping&) = delete;
  NamedFileMapping& operator=(const NamedFileMapping&) = delete;

  [[nodiscard]] std::size_t Size() const noexcept;
  [[nodiscard]] bool AlreadyExisted() const noexcept { return alreadyExisted_; }

  // Maps the whole region. An empty view on failure (LastError() says why).
  [[nodiscard]] MappedView Map(Access access) const;

  struct Object;  // the region this process shares between its handles

 private:
  NamedFileMapping(std::shared_ptr<Object> object, Access access, bool alreadyExisted) noexcept;
  // createSize 0: open an existing mapping only.
  static std::unique_ptr<NamedFileMapping> Make(std::string_view name, std::size_t createSize, Access access);

  std::shared_ptr<Object> object_;
  Access access_;
  bool alreadyExisted_;
};

}  // namespace plat
