#pragma once
// SharedMemory: a named region of memory that processes of one user open at
// once, guarded by the named mutex "<name>_mtx". The RPC channel keeps its
// block pool in one; SharedStream (SharedStream.h) builds its mailbox on the
// same construction.
//
// The name is cut to 31 characters; it names the platform's file mapping
// (platform/ipc/NamedFileMapping.h), and the mutex takes it with "_mtx"
// behind. The first object of a name creates the region with the given size
// and zero bytes; every later one, in any process, opens that region and
// takes its size (Size() says what it holds, whatever this constructor was
// asked for, so nobody maps past the end of the object).
//
// The region is a file in the user's private runtime folder (mode 0700, the
// file 0600, never inherited by child programs). It and its file live while
// any object of any process maps it: the last one to leave removes them, so
// one user leaving never splits the others onto two unrelated regions.
//
// Failure: the constructor never throws. Any failure (bad name, size 0, no
// room, a region or mutex of that name owned by another user) leaves the
// object without view: IsValid() is false, LastError() holds the platform's
// error number (the Win32 numbers: 87, 123, 206, 5, 112, ...).
//
// Threads: Lock/Unlock may be taken again by the locking thread (the mutex
// is recursive); the lock count is this object's own, not shared between
// objects or processes. Data() is the callers' to guard.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"

namespace plat {
class NamedFileMapping;
class NamedMutex;
class MappedView;
}  // namespace plat

namespace System::RPC {

class KVFRMKL_API SharedMemory {
 public:
  static constexpr unsigned kMaxNameLength = 31;

  SharedMemory(const char16_t* name, std::uint32_t size);
  virtual ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  [[nodiscard]] bool IsValid() const { return m_Data != nullptr; }
  [[nodiscard]] void* Data() const { return m_Data; }
  [[nodiscard]] std::uint32_t Size() const { return m_Size; }
  [[nodiscard]] const char16_t* Name() const { return m_Name.c_str(); }
  [[nodiscard]] std::int32_t LastError() const { return m_LastError; }
  [[nodiscard]] std::int32_t LockCount() const { return m_LockedCount; }
  [[nodiscard]] bool IsLocked() const { return m_LockedCount > 0; }

  // Waits without limit for the mutex. A mutex left by a process that died
  // holding it is taken over (what it guarded may be half-written).
  void Lock();
  // Reports "m_LockedCount > 0" and changes nothing when not locked.
  void Unlock();

  // The platform names of the region and its mutex for a wide name (cut to
  // 31 characters, "_mtx" behind the mutex's), so that tests and tools can
  // find the region's file.
  [[nodiscard]] static std::u16string CutName(const char16_t* name);
  [[nodiscard]] static std::string MappingName(const char16_t* name);
  [[nodiscard]] static std::string MutexName(const char16_t* name);

 protected:
  void SetLastError(std::int32_t error) { m_LastError = error; }
  // Drops the region and the mutex: the object is unusable with `error`.
  void Invalidate(std::int32_t error);

 private:
  std::u16string m_Name;
  std::uint32_t m_Size = 0;
  std::unique_ptr<plat::NamedFileMapping> m_Mapping;
  std::unique_ptr<plat::MappedView> m_View;
  void* m_Data = nullptr;
  std::unique_ptr<plat::NamedMutex> m_Mutex;
  std::atomic<std::int32_t> m_LockedCount{0};
  std::atomic<std::int32_t> m_LastError{0};
};

}  // namespace System::RPC
