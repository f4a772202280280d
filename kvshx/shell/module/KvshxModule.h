#pragma once
// The five exports of the `kvshx` library, the in-process server of the
// extension's class {F0DF372C-A026-46ee-91D6-3D54D2A59EBF}:
//   DllMain              attach (1): the application context with the real
//                        library stack (kvcomml's session functions, the
//                        cache server through its client) and the icon
//                        lists; detach (0): everything stopped again, in
//                        order. The host calls it right after loading the
//                        library and right before unloading it, never
//                        from a static constructor or destructor.
//   DllCanUnloadNow      S_OK once no object of the library lives
//   DllGetClassObject    the class factory (CLASS_E_CLASSNOTAVAILABLE for
//                        another class)
//   DllRegisterServer    the class, its server path (this library's file),
//                        icon, folder attributes, menu handler, the
//                        approval and the junction under My Computer
//   DllUnregisterServer  removes them
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/InprocServer.h"

#define KVSHX_API extern "C" __attribute__((visibility("default")))

inline constexpr std::uint32_t DLL_PROCESS_DETACH = plat::kDllProcessDetach, DLL_PROCESS_ATTACH = plat::kDllProcessAttach;

KVSHX_API int DllMain(void* module, std::uint32_t reason, void* reserved);
KVSHX_API plat::HRESULT DllCanUnloadNow();
KVSHX_API plat::HRESULT DllGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out);
KVSHX_API plat::HRESULT DllRegisterServer();
KVSHX_API plat::HRESULT DllUnregisterServer();
