#pragma once
// CClassFactory: the factory DllGetClassObject hands out for the
// extension's one class. IShellExtInit asked of it gives the context-menu
// handler of the extension's icon (no folder, no items); anything else a
// root folder (no parent, no list), queried for what was asked: an
// interface the object lacks gives E_NOINTERFACE and no object survives.
// No aggregation; LockServer is not offered.
#include "kvshx/shell/ObjectCounter.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Unknown.h"

namespace kvshx {

class CClassFactory final : public plat::RefCounted<plat::IClassFactory> {
 public:
  CClassFactory() = default;
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IClassFactory>(iid, out);
  }
  plat::HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** out) override;
  plat::HRESULT LockServer(bool) override { return plat::E_NOTIMPL; }

 private:
  ~CClassFactory() override = default;
  CObjectCounter m_Counter;
};

}  // namespace kvshx
