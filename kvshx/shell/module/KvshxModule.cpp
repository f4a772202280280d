#include "kvshx/shell/module/KvshxModule.h"

#include <dlfcn.h>

#include <filesystem>

#include "kvshx/media/engine/AppMediaEngines.h"
#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/importwizard/ImportFiles.h"
#include "kvshx/shell/ClassFactory.h"
#include "kvshx/shell/ExtensionRegistration.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/KvsCommLibrary.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/TitlePanel.h"

namespace {

constexpr plat::HRESULT kClassNotAvailable = plat::HResultOf(0x80040111);

// The library stack the module runs on while it is attached.
struct ModuleStack {
  kvshx::CKvsCommLibrary comm;
  kvshx::CKvcCacheClient cache;
};
std::unique_ptr<ModuleStack>& Stack() {
  static std::unique_ptr<ModuleStack> stack;
  return stack;
}

std::filesystem::path ModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::absolute(info.dli_fname);
}

}  // namespace

KVSHX_API int DllMain(void*, std::uint32_t reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (kvshx::IsModuleAttached()) return 1;
    Stack() = std::make_unique<ModuleStack>();
    kvshx::ModuleHost host;
    host.comm = &Stack()->comm;
    host.cache = &Stack()->cache;
    // The filter enumerator, probe and converter the views and the import
    // wizard share, made when the first view opens.
    host.media = kvshx::MakeMediaEngineFactory();
    if (!kvshx::ModuleAttach(host)) {
      // The host goes on loading: the module stays without a context and
      // hands out no class object (DllGetClassObject answers E_OUTOFMEMORY).
      kvshx::LogError("DllMain - DLL_PROCESS_ATTACH: the application context cannot be made.");
      Stack().reset();
      return 1;
    }
    // The folders hand out the extension's own view.
    (void)kvshx::SetShellViewMaker(&kvshx::CShellView::Make);
    // A phone's own ADPCM sounds leave the explorer as PCM.
    (void)kvshx::CShellView::SetExportSoundConverter(&kvshx::ConvertSoundForExport);
    // The import wizard's dialogs, and the title bar's add button.
    kvshx::InstallImportFlow();
    // The phone panel's synchronise button takes the context's one path.
    (void)kvshx::CMobile::SetPhoneSynchronizer([](std::u16string_view name) {
      kvshx::CAppDatas* context = kvshx::CAppDatas::PeekInstance();
      return context != nullptr && context->SynchronizeAll(name);
    });
  } else if (reason == DLL_PROCESS_DETACH) {
    kvshx::LogVerbose("Begin DLL_PROCESS_DETACH");
    (void)kvshx::SetShellViewMaker({});
    (void)kvshx::CShellView::SetExportSoundConverter({});
    (void)kvshx::CMobile::SetPhoneSynchronizer({});
    (void)kvshx::CTitlePanel::SetAddFilesHandler({});
    kvshx::UnregisterImportWizardClasses();
    kvshx::ModuleDetach();
    kvshx::LogVerbose("End DLL_PROCESS_DETACH");
    Stack().reset();
  }
  return 1;
}

KVSHX_API plat::HRESULT DllCanUnloadNow() { return kvshx::ExtensionCanUnloadNow(); }

KVSHX_API plat::HRESULT DllGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out) {
  if (out == nullptr || clsid == nullptr || iid == nullptr) return plat::E_POINTER;
  *out = nullptr;
  if (*clsid != kvshx::CLSID_DravinselMultimedia) return kClassNotAvailable;
  // Attached without its context (its allocation failed): nothing to serve.
  if (!kvshx::IsModuleAttached() || !Stack()) return plat::E_OUTOFMEMORY;
  plat::ComPtr<kvshx::CClassFactory> factory = plat::ComPtr<kvshx::CClassFactory>::Adopt(new kvshx::CClassFactory);
  return factory->QueryInterface(*iid, out);
}

KVSHX_API plat::HRESULT DllRegisterServer() { return kvshx::RegisterExtension(ModulePath()); }

KVSHX_API plat::HRESULT DllUnregisterServer() { return kvshx::UnregisterExtension(); }
