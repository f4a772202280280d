#pragma once
// CMonitor: the recursive lock of the whole library stack.
//
// One thread owns it at a time; the owner may lock it again, and each Lock
// needs one Unlock. Lock waits without limit (in slices of 10 s). When the
// owner ended while holding it, the next Lock takes it over: the failed
// assertion "m_Thread == GetCurrentThreadId()" is logged and the new thread
// owns it with count 1 (the data it guards may be half-changed).
//
// Misuse is reported as a failed assertion and changes nothing: an Unlock by
// a thread that does not own the monitor ("m_Thread == GetCurrentThreadId()")
// leaves owner and count as they are, and destroying a monitor still held
// logs "m_LockCount == 0" and "m_Thread == 0".
#include <atomic>
#include <cstdint>
#include <memory>

#include "commserver/frameworklib/FrameworkExport.h"

namespace plat {
class Mutex;
}

namespace System::Diagnostics {
class FLog;
}

namespace System::Threading {

class KVFRMKL_API CMonitor {
 public:
  CMonitor();
  virtual ~CMonitor();
  CMonitor(const CMonitor&) = delete;
  CMonitor& operator=(const CMonitor&) = delete;

  // Does nothing and answers false.
  bool Init();

  void Lock();
  void Unlock();
  void Enter() { Lock(); }
  void Leave() { Unlock(); }

  // The calling thread owns the monitor.
  [[nodiscard]] bool Locked() const;
  [[nodiscard]] std::uint32_t LockCount() const;

 private:
  friend class System::Diagnostics::FLog;
  // The log's own lock breaks into an attached debugger on each slice that
  // passes without the lock.
  void LockInSlices(bool breakOnSlice);

  std::unique_ptr<plat::Mutex> m_Mutex;
  std::atomic<std::uint32_t> m_LockCount{0};
  std::atomic<std::uint32_t> m_Thread{0};
};

// Holds a monitor for a scope.
class CMonitorLock {
 public:
  explicit CMonitorLock(CMonitor& monitor) : m_Monitor(monitor) { m_Monitor.Lock(); }
  ~CMonitorLock() { m_Monitor.Unlock(); }
  CMonitorLock(const CMonitorLock&) = delete;
  CMonitorLock& operator=(const CMonitorLock&) = delete;

 private:
  CMonitor& m_Monitor;
};

}  // namespace System::Threading
