/*
 * Runs an IRunnable on a platform thread and keeps the thread objects in one linked list, through
 * which a thread id can be turned into a name. Init creates the list's monitor and Terminate
 * deletes it, so threads should be created and destroyed between the two. Start launches
 * ThreadProc, which publishes its id, calls Run and withdraws the id again. Abort asks the
 * runnable to stop and then joins the thread, and the destructor does the same after leaving the
 * list.
 */
#include "commserver/frameworklib/ComThread.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/Monitor.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Thread.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/ThreadPriority.h"

namespace System::Threading {

int CComThread::s_InitCount = 0;
std::uint32_t CComThread::s_MainThreadId = 0;
CComThread* CComThread::s_First = nullptr;
CComThread* CComThread::s_Last = nullptr;
// Null before the first Init and after the last Terminate; ListGuard then locks nothing.
CMonitor* CComThread::s_ListMonitor = nullptr;
// Read once as each thread begins, so a change affects only threads started later.
std::atomic<bool> CComThread::s_PinToFirstProcessor{false};

namespace {

// The thread list's monitor, when the registry is started; the list is
// touched without it only before the start and after the stop, when the
// host runs on one thread.
class ListGuard {
 public:
  // Keeps its own copy of the pointer, so the monitor unlocked is the one that was locked even if
  // the static pointer changes in between.
  explicit ListGuard(CMonitor* monitor) : m_Monitor(monitor) {
    if (m_Monitor) m_Monitor->Lock();
  }
  ~ListGuard() {
    if (m_Monitor) m_Monitor->Unlock();
  }
  // A copy would unlock the monitor a second time.
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;

 private:
  CMonitor* m_Monitor;
};

void Warn(const char* text) {
  char message[1024];
  std::snprintf(message, sizeof message, "%s", text);
  Diagnostics::FLog::Put(1, 1, "ERR", "-", message);
}

}  // namespace

// Adds the object at the front of the list; in an empty list it becomes the last one too. The
// runnable is only pointed to and must outlive the thread's run.
CComThread::CComThread(IRunnable* runnable) : m_Runnable(runnable) {
  ListGuard guard(s_ListMonitor);
  m_Next = s_First;
  if (s_First) s_First->m_Prev = this;
  s_First = this;
  if (!s_Last) s_Last = this;
}

CComThread::~CComThread() {
  std::vector<const char*> broken;
  {
    ListGuard guard(s_ListMonitor);
    if (m_Prev) {
      // Each neighbour is checked before it is relinked, so a damaged list is reported instead of
      // being damaged further.
      if (m_Prev->m_Next == this) m_Prev->m_Next = m_Next;
      else broken.push_back("m_Prev->m_Next == this");
    } else {
      if (s_First == this) s_First = m_Next;
      else broken.push_back("s_First == this");
    }
    if (m_Next) {
      if (m_Next->m_Prev == this) m_Next->m_Prev = m_Prev;
      else broken.push_back("m_Next->m_Prev == this");
    } else {
      if (s_Last == this) s_Last = m_Prev;
      else broken.push_back("s_Last == this");
    }
    m_Next = m_Prev = nullptr;
  }
  // Reported outside the list: the log's writers read thread names.
  for (const char* text : broken) Diagnostics::CDebug::Assert(true, text, __FILE__, __LINE__);
  Abort();
  m_hThread.reset();  // a thread whose Run already returned: joined here
}

// Refuses while a thread handle is held, even if that thread's Run has already returned.
bool CComThread::Start() {
  if (m_hThread) return false;
  // Set before the launch, so that an Abort right after Start does not take the thread for an
  // ended one; taken back if the launch fails.
  m_bRunning.store(true);
  auto thread = std::make_unique<plat::Thread>();
  std::string name;
  {
    ListGuard guard(s_ListMonitor);
    // Copied under the lock because SetName may replace the string at the same time.
    name = m_Name;
  }
  if (!thread->Start([this] { ThreadProc(); }, name)) {
    m_bRunning.store(false);
    return false;
  }
  m_hThread = std::move(thread);
  return true;
}

void CComThread::ThreadProc() {
  const std::uint32_t self = plat::CurrentThreadId();
  // The mask 1 selects the first processor. A failure is ignored and the thread runs unpinned.
  if (s_PinToFirstProcessor.load()) (void)plat::SetThreadAffinity(self, 1);
  {
    ListGuard guard(s_ListMonitor);
    m_ThreadId.store(self);
  }
  m_bRunning.store(true);
  if (m_Runnable) m_Runnable->Run();
  {
    // Ids are reused once a thread has ended: an ended thread names nobody.
    ListGuard guard(s_ListMonitor);
    m_ThreadId.store(0);
  }
  // Cleared last: from here on Abort returns false and leaves the handle to the destructor.
  m_bRunning.store(false);
}

// Stopping is cooperative: the runnable is asked first, and after kAbortGraceMs a warning is
// logged and the wait goes on without limit. A Run that never returns therefore blocks the caller.
bool CComThread::Abort() {
  if (!m_hThread || !m_bRunning.load()) return false;
  if (m_Runnable) (void)m_Runnable->Abort();
  if (!m_hThread->Join(kAbortGraceMs)) {
    Warn("Forcing a thread to quit");
    (void)m_hThread->Join(plat::kInfinite);
  }
  m_hThread.reset();
  return true;
}

// The three priority setters do nothing without a thread and do not remember the wish, so they
// must be called after Start.
void CComThread::SetPriorityNormal() {
  if (m_hThread) (void)plat::SetThreadPriority(m_hThread->id(), plat::kThreadPriorityNormal);
}

void CComThread::SetPriorityHigh() {
  if (m_hThread) (void)plat::SetThreadPriority(m_hThread->id(), plat::kThreadPriorityAboveNormal);
}

void CComThread::SetPriorityLow() {
  if (m_hThread) (void)plat::SetThreadPriority(m_hThread->id(), plat::kThreadPriorityLowest);
}

// True as long as a handle is held, also for a thread that has ended; IsRunning tells whether it
// still runs.
bool CComThread::IsValidThread() { return m_hThread != nullptr; }

void CComThread::SetName(const char* name) {
  ListGuard guard(s_ListMonitor);
  m_Name = name ? name : "";
}

bool CComThread::IsRunning() const { return m_bRunning.load(); }

// The pointer leads into m_Name and is good only until the next SetName or the object's end.
const char* CComThread::GetName() const { return m_Name.c_str(); }

std::uint32_t CComThread::GetThreadId() const { return m_hThread ? m_hThread->id() : 0; }

// Calls are counted and only the first has an effect; its caller becomes the thread named "Main".
// The counter is a plain int, so Init and Terminate must not run at the same time.
void CComThread::Init() {
  if (s_InitCount++ > 0) return;
  s_ListMonitor = new CMonitor();
  s_MainThreadId = plat::CurrentThreadId();
}

void CComThread::Terminate() {
  if (s_InitCount <= 0) {
    Diagnostics::CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
    return;
  }
  if (--s_InitCount > 0) return;
  if (s_MainThreadId != plat::CurrentThreadId()) {
    Diagnostics::CDebug::Assert(true, "s_MainThreadId == GetCurrentThreadId()", __FILE__, __LINE__);
  }
  if (s_First != nullptr || s_Last != nullptr) {
    Diagnostics::CDebug::Assert(true, "s_First == NULL && s_Last == NULL", __FILE__, __LINE__);
  }
  CMonitor* monitor = s_ListMonitor;
  // Cleared before the delete, so a ListGuard made afterwards finds null and not a deleted
  // monitor.
  s_ListMonitor = nullptr;
  delete monitor;
  s_MainThreadId = 0;
}

const char* CComThread::ThreadName(std::uint32_t threadId) {
  if (s_InitCount <= 0) Diagnostics::CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
  if (threadId != 0 && threadId == s_MainThreadId) return "Main";
  ListGuard guard(s_ListMonitor);
  for (CComThread* t = s_First; t != nullptr; t = t->m_Next) {
    // Objects without a running thread hold id 0, so 0 must never count as a match.
    if (threadId != 0 && t->m_ThreadId.load() == threadId) return t->m_Name.c_str();
  }
  return "Unknown";
}

// Copies the name while the list is locked, so it cannot be changed or freed meanwhile, whereas
// ThreadName returns a pointer after unlocking. A name too long for the buffer is cut and still
// ends in a null.
void CComThread::CopyThreadName(std::uint32_t threadId, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  const char* found = "Unknown";
  ListGuard guard(s_ListMonitor);
  if (threadId != 0 && threadId == s_MainThreadId) {
    found = "Main";
  } else {
    for (CComThread* t = s_First; t != nullptr; t = t->m_Next) {
      if (threadId != 0 && t->m_ThreadId.load() == threadId) {
        found = t->m_Name.c_str();
        break;
      }
    }
  }
  std::snprintf(buffer, size, "%s", found);
}

void CComThread::SetPinToFirstProcessor(bool pin) { s_PinToFirstProcessor.store(pin); }

bool CComThread::PinToFirstProcessor() { return s_PinToFirstProcessor.load(); }

}  // namespace System::Threading
