#pragma once
// IRunnable: the work a framework thread (CComThread) runs.
//
// Run does the thread's work and returns when it is over. Abort is called
// from another thread to ask a running Run to return soon; it must return at
// once and be safe against a concurrent Run, and answers whether the work has
// already ended. Every wait inside Run should be one that Abort can end (an
// event Abort sets, a message Abort posts): the framework never kills a
// thread, it waits for Run to return.
#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Threading {

class KVFRMKL_API IRunnable {
 public:
  virtual ~IRunnable() = default;
  virtual void Run() = 0;
  virtual bool Abort() = 0;
};

}  // namespace System::Threading
