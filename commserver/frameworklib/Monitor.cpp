/*
 * Builds a recursive lock from a platform mutex plus its own record of owner and count. Each Lock
 * takes the mutex once and each Unlock by the owner releases it once, so the count follows the
 * mutex's depth. Owner and count are changed only with the mutex held; they are atomic because
 * Locked, LockCount and the check in Unlock read them without taking it.
 */
#include "commserver/frameworklib/Monitor.h"

#include "commserver/frameworklib/Debug.h"
#include "platform/core/DebugOutput.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/Wait.h"

namespace System::Threading {

namespace {
constexpr std::uint32_t kLockSliceMs = 10'000;
}

CMonitor::CMonitor() : m_Mutex(std::make_unique<plat::Mutex>()) {}

CMonitor::~CMonitor() {
  if (m_LockCount.load(std::memory_order_relaxed) != 0) {
    Diagnostics::CDebug::Assert(true, "m_LockCount == 0", __FILE__, __LINE__);
  }
  if (m_Thread.load(std::memory_order_relaxed) != 0) {
    Diagnostics::CDebug::Assert(true, "m_Thread == 0", __FILE__, __LINE__);
  }
}

bool CMonitor::Init() { return false; }

void CMonitor::Lock() { LockInSlices(false); }

void CMonitor::LockInSlices(bool breakOnSlice) {
  for (;;) {
    const plat::WaitResult r = plat::WaitOne(*m_Mutex, kLockSliceMs);
    // Any result but a timeout ends the wait, an abandoned mutex included. If another thread holds
    // the lock for 25 s, two slices time out and the third gets it.
    if (r != plat::kWaitTimeout) break;
    if (breakOnSlice) plat::BreakIntoDebugger();
  }
  const std::uint32_t self = plat::CurrentThreadId();
  const std::uint32_t owner = m_Thread.load(std::memory_order_relaxed);
  const std::uint32_t count = m_LockCount.load(std::memory_order_relaxed);
  // The state is made consistent before anything is reported: the report
  // goes through the log, whose own lock is a monitor too.
  if (count == 0) {
    m_Thread.store(self, std::memory_order_relaxed);
    m_LockCount.store(1, std::memory_order_relaxed);
    if (owner != 0) Diagnostics::CDebug::Assert(true, "m_Thread == 0", __FILE__, __LINE__);
    return;
  }
  if (owner != self) {
    // The owner ended holding the monitor (the mutex came to us abandoned):
    // take it over.
    m_Thread.store(self, std::memory_order_relaxed);
    m_LockCount.store(1, std::memory_order_relaxed);
    Diagnostics::CDebug::Assert(true, "m_Thread == GetCurrentThreadId()", __FILE__, __LINE__);
    return;
  }
  m_LockCount.store(count + 1, std::memory_order_relaxed);
}

void CMonitor::Unlock() {
  // This read needs no lock: only the calling thread stores its own id here, so a match proves
  // ownership.
  if (m_Thread.load(std::memory_order_relaxed) != plat::CurrentThreadId()) {
    Diagnostics::CDebug::Assert(true, "m_Thread == GetCurrentThreadId()", __FILE__, __LINE__);
    return;
  }
  const std::uint32_t count = m_LockCount.load(std::memory_order_relaxed) - 1;
  m_LockCount.store(count, std::memory_order_relaxed);
  // The owner is cleared before the mutex is released, because afterwards another thread may
  // already have stored its own id.
  if (count == 0) m_Thread.store(0, std::memory_order_relaxed);
  (void)m_Mutex->Release();
}

bool CMonitor::Locked() const { return m_Thread.load(std::memory_order_relaxed) == plat::CurrentThreadId(); }

std::uint32_t CMonitor::LockCount() const { return m_LockCount.load(std::memory_order_relaxed); }

}  // namespace System::Threading
