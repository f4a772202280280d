#pragma once
// IThread: the interface of a framework thread object (see ComThread.h).
#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Threading {

class KVFRMKL_API IThread {
 public:
  virtual ~IThread() = default;
  virtual bool Start() = 0;
  virtual bool Abort() = 0;
  virtual void SetPriorityNormal() = 0;
  virtual void SetPriorityHigh() = 0;
  virtual void SetPriorityLow() = 0;
  virtual bool IsValidThread() = 0;
  virtual void SetName(const char* name) = 0;
};

}  // namespace System::Threading
