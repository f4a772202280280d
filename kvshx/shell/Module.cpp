#include "kvshx/shell/Module.h"

#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"

namespace kvshx {
namespace {

std::unique_ptr<CResourceModule>& OwnModule() {
  static std::unique_ptr<CResourceModule> module;
  return module;
}

}  // namespace

bool ModuleAttach(const ModuleHost& host) {
  if (OwnModule()) return true;
  OwnModule() = CResourceModule::LoadOwn();
  CAppDatas* context = CAppDatas::GetInstance();
  if (context == nullptr) return false;
  context->SetModuleInstance(OwnModule().get());
  context->SetLibraries(host.comm, host.cache);
  context->SetMediaEngineFactory(host.media);
  context->CreateIconLists();
  context->CreateStateImageList();
  return true;
}

void ModuleDetach() {
  if (!OwnModule()) return;
  UnRegisterControls();
  if (CAppDatas* context = CAppDatas::PeekInstance()) {
    context->UnLoadBitmapsInterface();
    context->DestroyIconLists();
    context->DestroyStateImageList();
  }
  CAppDatas::DeleteInstance();
  // Classes registered by this library keep pointers into it in the
  // platform's class table, which outlives the library when a host unloads it.
  UnRegisterUpdaterHelperClass();
  UnRegisterNSDialogClasses();
  OwnModule().reset();
}

bool IsModuleAttached() { return OwnModule() != nullptr; }

}  // namespace kvshx
