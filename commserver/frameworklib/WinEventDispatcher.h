#pragma once
// CWinEventDispatcher: a runnable that pumps the window messages of a
// framework thread of its own.
//
// Init() starts the thread once (a second call does nothing). Run() removes
// and dispatches every message of its thread's queue for as long as the
// dispatcher runs, blocking on the queue while it is empty; Abort() ends it
// at once, also while Run is blocked. A derived dispatcher makes its windows
// on that thread and then calls CWinEventDispatcher::Run(). The destructor
// stops the thread and waits for it (ComThread.h). GetThreadId() is the
// thread's id once started (to post messages to it).
#include <atomic>
#include <cstdint>
#include <memory>

#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/IRunnable.h"

namespace plat {
class Event;
}

namespace System {

namespace Threading {
class CComThread;
}

class KVFRMKL_API CWinEventDispatcher : public Threading::IRunnable {
 public:
  CWinEventDispatcher();
  ~CWinEventDispatcher() override;
  CWinEventDispatcher(const CWinEventDispatcher&) = delete;
  CWinEventDispatcher& operator=(const CWinEventDispatcher&) = delete;

  void Init();
  void Run() override;
  bool Abort() override;

  [[nodiscard]] std::uint32_t GetThreadId() const;

 protected:
  // A derived dispatcher's destructor calls it before its own members go,
  // so that Run never sees a half-destroyed object.
  void StopThread();

 private:
  std::unique_ptr<Threading::CComThread> m_pThread;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bInRun{false};
  std::unique_ptr<plat::Event> m_Wake;
};

}  // namespace System
