#pragma once
// One live object of the extension in the application context's object
// count, from the member's construction to its destruction: every COM
// object of the module holds one, and DllCanUnloadNow answers from the
// count.
#include "kvshx/shell/AppDatas.h"

namespace kvshx {

class CObjectCounter {
 public:
  CObjectCounter() {
    if (CAppDatas* context = CAppDatas::PeekInstance()) context->AddObjectCount(1);
  }
  ~CObjectCounter() {
    if (CAppDatas* context = CAppDatas::PeekInstance()) context->AddObjectCount(-1);
  }
  CObjectCounter(const CObjectCounter&) = delete;
  CObjectCounter& operator=(const CObjectCounter&) = delete;
};

}  // namespace kvshx
