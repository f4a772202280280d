#pragma once
// CComThread: a worker thread of the library stack, running an IRunnable.
//
// Every thread object is linked into one process-wide list (under the
// thread-list monitor) so that ThreadName() can name any thread for the
// logs: "Main" for the thread that started the framework, the name given
// with SetName ("?" until then) for a framework thread, "Unknown" otherwise.
//
// Start() creates the thread once (false when one exists or cannot be made);
// the thread marks itself running, calls Run() and clears the mark. Abort()
// asks the runnable to stop (IRunnable::Abort) and waits for the thread to
// end. A runnable that has not returned after 2000 ms gets the warning
// "Forcing a thread to quit" in the log, once, and the wait goes on: a thread
// is never killed, since it may hold a monitor, the log or a caller's data.
// After Abort the object may be started again. The destructor unlinks the
// object and aborts a thread that still runs.
//
// The runnable is not owned and must outlive the thread object. Pinning every
// thread to the first processor, as the stack once did, is a switch
// (SetPinToFirstProcessor), off by default.
//
// Misuse is reported as a failed assertion and the call goes on: the registry
// stopped more often than started ("s_InitCount > 0"), stopped on another
// thread than it was started on, or stopped while thread objects live.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/IThread.h"

namespace plat {
class Thread;
}

namespace System::Threading {

class CMonitor;

class KVFRMKL_API CComThread : public IThread {
 public:
  explicit CComThread(IRunnable* runnable);
  ~CComThread() override;
  CComThread(const CComThread&) = delete;
  CComThread& operator=(const CComThread&) = delete;

  bool Start() override;
  bool Abort() override;
  void SetPriorityNormal() override;
  void SetPriorityHigh() override;
  void SetPriorityLow() override;
  bool IsValidThread() override;
  void SetName(const char* name) override;

  [[nodiscard]] bool IsRunning() const;
  [[nodiscard]] const char* GetName() const;
  // The system thread id, 0 until started.
  [[nodiscard]] std::uint32_t GetThreadId() const;

  // The thread registry, started and stopped with the framework (counted).
  static void Init();
  static void Terminate();
  // The name of a thread: "Main", a framework thread's name, or "Unknown".
  // The text belongs to the thread object; CopyThreadName copies it while
  // the list is held, for callers on other threads than the named one.
  static const char* ThreadName(std::uint32_t threadId);
  static void CopyThreadName(std::uint32_t threadId, char* buffer, std::size_t size);

  static void SetPinToFirstProcessor(bool pin);
  static bool PinToFirstProcessor();

  // Grace time of Abort before the warning.
  static constexpr std::uint32_t kAbortGraceMs = 2000;

 private:
  void ThreadProc();

  std::unique_ptr<plat::Thread> m_hThread;
  IRunnable* m_Runnable;
  std::atomic<bool> m_bRunning{false};
  std::string m_Name{"?"};
  std::atomic<std::uint32_t> m_ThreadId{0};
  CComThread* m_Next = nullptr;
  CComThread* m_Prev = nullptr;

  static int s_InitCount;
  static std::uint32_t s_MainThreadId;
  static CComThread* s_First;
  static CComThread* s_Last;
  static CMonitor* s_ListMonitor;
  static std::atomic<bool> s_PinToFirstProcessor;
};

}  // namespace System::Threading
