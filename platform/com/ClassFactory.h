#pragma once
// IClassFactory: what an in-process server hands out per class through its
// DllGetClassObject, to make objects of that class. LockServer(true) keeps
// the server loaded (its DllCanUnloadNow answers S_FALSE) until the
// matching LockServer(false).
#include "platform/com/Unknown.h"

namespace plat {

struct IClassFactory : IUnknown {
  static constexpr IID kIid = ParseGuid("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

}  // namespace plat
