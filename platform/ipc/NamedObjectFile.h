#pragma once
// The file behind one named object, and the object's life across processes.
//
// A named object lives while any process has it open and goes away with the
// last handle. Files outlive processes, so every process that has the object
// open holds a shared "presence" lock on its file: an open-file-description
// lock, which the kernel drops when the process ends, however it ends.
// Whether the object exists is whether another process holds presence. A
// file left behind by a process that died is therefore stale, not an object:
// opening an existing object fails with err::FileNotFound (2) for it, and
// creating makes a new object in it (its old contents are thrown away by the
// setup of the new one).
//
// Creating, opening and closing run under a short exclusive "gate" lock on
// the file, so that two processes never both believe they created an object
// and the setup of a new object (its size, its first record) is complete
// before any other process sees it. The last process to close removes the
// file; an opener that finds the file it opened removed that way opens again.
//
// Byte ranges locked on the file: 0 the gate, 1 presence, 2 and above free
// for the kind of object (a mutex's ownership lock is byte 2). These are
// fcntl open-file-description locks, not flock(): flock has no ranges, and
// changing a flock from exclusive to shared is not atomic.
//
// Files are opened without following links, and must be regular files of
// this user with no second name (hard link): anything else is
// err::AccessDenied (5), because another user can plant names in the
// machine-wide folder.
//
// One process keeps one NamedObjectFile per object (ProcessObjectTable), so
// its threads share the file description and the locks on it.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"

namespace plat {

class NamedObjectFile {
 public:
  enum class Disposition { CreateOrOpen, OpenExisting };

  // Runs under the gate with the object's file and whether this open creates
  // the object. An error stops the open: nothing stays locked, and the file
  // of an object being created is removed again.
  using Setup = std::function<ErrorCode(int fd, bool created)>;

  struct Result {
    std::unique_ptr<NamedObjectFile> file;  // null on failure
    bool created = false;
    ErrorCode error = err::Success;
  };

  [[nodiscard]] static Result Open(const std::filesystem::path& path, Disposition disposition, const Setup& setup);

  // Drops presence and removes the file when no other process is left.
  ~NamedObjectFile();
  NamedObjectFile(const NamedObjectFile&) = delete;
  NamedObjectFile& operator=(const NamedObjectFile&) = delete;

  [[nodiscard]] int fd() const noexcept { return fd_.get(); }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

  // Byte-range locks of this process's description, for the object's own use.
  // TryLock never waits: false when another description holds a conflicting
  // lock (or the call fails).
  [[nodiscard]] static bool TryLock(int fd, off_t byte, bool exclusive) noexcept;
  static void Unlock(int fd, off_t byte) noexcept;

 private:
  NamedObjectFile(std::filesystem::path path, UniqueFd fd) noexcept;

  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace plat
