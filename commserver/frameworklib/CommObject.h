#pragma once
// CCommObject: the common base of the command and context objects of the
// library stack (the targets and arguments of its delegates).
#include "commserver/frameworklib/FrameworkExport.h"

namespace System {

class KVFRMKL_API CCommObject {
 public:
  virtual ~CCommObject() = default;
};

}  // namespace System
