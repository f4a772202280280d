/*
 * Wraps a platform event in a handle that can be closed while other threads use it. Each operation
 * takes its own shared reference through Handle() and works on that outside the mutex, so a long
 * wait does not block Set or Close. After Close, Set and Reset do nothing and waits return false
 * at once.
 */
#include "commserver/frameworklib/WaitHandle.h"

#include <atomic>

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"

namespace System::Threading {

std::uint32_t CWaitHandle::WaitHandleEventCount = 0;

namespace {
// A function-local static is built on first use, so handles created during static initialization
// can already lock it.
std::mutex& CountMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

CWaitHandle::CWaitHandle(bool manualReset, bool initialState)
    : m_hEvent(std::make_shared<plat::Event>(manualReset ? plat::EventReset::Manual : plat::EventReset::Auto,
                                             initialState)) {
  std::lock_guard<std::mutex> lock(CountMutex());
  // Counts the events created; closing or destroying a handle does not lower it.
  ++WaitHandleEventCount;
}

CWaitHandle::~CWaitHandle() = default;

std::shared_ptr<plat::Event> CWaitHandle::Handle() const {
  std::lock_guard<std::mutex> lock(m_HandleMutex);
  return m_hEvent;
}

void CWaitHandle::Close() {
  // Declared before the lock so that it is destroyed after the unlock, and the event is released
  // outside the mutex.
  std::shared_ptr<plat::Event> closed;
  std::lock_guard<std::mutex> lock(m_HandleMutex);
  closed.swap(m_hEvent);  // a wait still running keeps its own reference
}

void CWaitHandle::Reset() {
  if (auto event = Handle()) event->Reset();
}

void CWaitHandle::Set() {
  if (auto event = Handle()) event->Set();
}

bool CWaitHandle::WaitOne(int timeoutMs) {
  auto event = Handle();
  if (!event) return false;
  // Negative counts (-1 is the system's "infinite") wait without limit.
  const std::uint32_t ms = timeoutMs < 0 ? plat::kInfinite : static_cast<std::uint32_t>(timeoutMs);
  // A timeout gives false, the same answer as a closed handle.
  return plat::WaitOne(*event, ms) == plat::kWaitObject0;
}

bool CWaitHandle::WaitOne() {
  auto event = Handle();
  if (!event) return false;
  return plat::WaitOne(*event, plat::kInfinite) == plat::kWaitObject0;
}

CAutoResetEvent::CAutoResetEvent(bool initialState) : CWaitHandle(false, initialState) {}
CAutoResetEvent::~CAutoResetEvent() { Close(); }

CManualResetEvent::CManualResetEvent(bool initialState) : CWaitHandle(true, initialState) {}
CManualResetEvent::~CManualResetEvent() { Close(); }

}  // namespace System::Threading
