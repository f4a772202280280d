#pragma once
// Events with which the threads of the library stack wake each other.
//
// CAutoResetEvent releases one waiter per Set and is cleared by the wait it
// satisfies; CManualResetEvent stays set until Reset. Every event is the
// process's own and unnamed, so no two event objects, in one process or in
// two, ever share an event. WaitOne(ms) is true only when the event was set
// within the time (0 ms only tests); WaitOne() waits without limit. Close()
// gives the event up (a second Close does nothing); a closed event's
// WaitOne(ms) is false and WaitOne() returns at once. Waits run on the
// platform clock. Set, Reset and waits may come from any thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include "commserver/frameworklib/FrameworkExport.h"

namespace plat {
class Event;
}

namespace System::Threading {

class KVFRMKL_API CWaitHandle {
 public:
  virtual ~CWaitHandle();
  CWaitHandle(const CWaitHandle&) = delete;
  CWaitHandle& operator=(const CWaitHandle&) = delete;

  virtual void Close();
  virtual void Reset();
  virtual bool WaitOne(int timeoutMs);
  virtual bool WaitOne();
  virtual void Set();

  // Raised by every construction, never lowered.
  static std::uint32_t WaitHandleEventCount;

 protected:
  CWaitHandle(bool manualReset, bool initialState);

 private:
  std::shared_ptr<plat::Event> Handle() const;

  mutable std::mutex m_HandleMutex;
  std::shared_ptr<plat::Event> m_hEvent;
};

class KVFRMKL_API CAutoResetEvent : public CWaitHandle {
 public:
  explicit CAutoResetEvent(bool initialState = false);
  ~CAutoResetEvent() override;
};

class KVFRMKL_API CManualResetEvent : public CWaitHandle {
 public:
  explicit CManualResetEvent(bool initialState = false);
  ~CManualResetEvent() override;
};

}  // namespace System::Threading
