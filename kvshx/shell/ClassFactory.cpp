/*
 * Builds the object first and queries it afterwards: the local ComPtr drops the creation reference
 * on return, so the object lives on only through the reference that a successful QueryInterface
 * gave the caller.
 */
#include "kvshx/shell/ClassFactory.h"

#include "kvshx/shell/ContextMenu.h"
#include "kvshx/shell/ShellFolder.h"

namespace kvshx {

plat::HRESULT CClassFactory::CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return plat::CLASS_E_NOAGGREGATION;
  if (iid == plat::IShellExtInit::kIid) {
    plat::ComPtr<CContextMenu> menu = plat::ComPtr<CContextMenu>::Adopt(new CContextMenu(nullptr, 0, nullptr));
    return menu->QueryInterface(iid, out);
  }
  plat::ComPtr<CShellFolder> folder = plat::ComPtr<CShellFolder>::Adopt(new CShellFolder(nullptr, nullptr));
  return folder->QueryInterface(iid, out);
}

}  // namespace kvshx
