/*
 * Pumps window messages on a thread of its own until another thread ends it. Init starts the
 * thread that executes Run; Abort clears m_bRunning and then sets m_Wake, so Run leaves whether it
 * is dispatching or blocked in its wait. StopThread aborts first and then destroys the thread
 * object.
 */
#include "commserver/frameworklib/WinEventDispatcher.h"

#include "commserver/frameworklib/ComThread.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Event.h"

namespace System {

CWinEventDispatcher::CWinEventDispatcher() : m_Wake(std::make_unique<plat::Event>(plat::EventReset::Auto)) {}

CWinEventDispatcher::~CWinEventDispatcher() { StopThread(); }

void CWinEventDispatcher::StopThread() {
  if (!m_pThread) return;
  (void)m_pThread->Abort();
  m_pThread.reset();
}

void CWinEventDispatcher::Init() {
  if (m_bRunning.exchange(true)) return;
  // Done before Start: a later Reset could erase the Set of an Abort and leave Run blocked.
  m_Wake->Reset();
  m_pThread = std::make_unique<Threading::CComThread>(this);
  if (!m_pThread->Start()) m_bRunning.store(false);
}

void CWinEventDispatcher::Run() {
  m_bInRun.store(true);
  plat::EnsureMessageQueue();
  plat::Waitable* wake[] = {m_Wake.get()};
  while (m_bRunning.load()) {
    plat::Message msg;
    while (m_bRunning.load() && plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) {
      // WM_QUIT is removed but does not end the loop; only m_bRunning does.
      if (msg.message != plat::WM_QUIT) plat::DispatchMessage(msg);
    }
    if (!m_bRunning.load()) break;
    (void)plat::MsgWaitForMultipleObjects(wake, plat::kInfinite);
  }
  m_bInRun.store(false);
}

bool CWinEventDispatcher::Abort() {
  m_bRunning.store(false);
  m_Wake->Set();
  return !m_bInRun.load();
}

std::uint32_t CWinEventDispatcher::GetThreadId() const { return m_pThread ? m_pThread->GetThreadId() : 0; }

}  // namespace System
