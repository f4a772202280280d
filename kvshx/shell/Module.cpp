#include "kvshx/shell/Module.h"

#include "kvshx/shell/ShellTrace.h"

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
  OwnModule().reset();
}

bool IsModuleAttached() { return OwnModule() != nullptr; }

}  // namespace kvshx
