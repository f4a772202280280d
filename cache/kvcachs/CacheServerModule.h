#pragma once
// The cache server's four entries as an in-process server (the component
// model finds them by name when it loads the library):
//   DllGetClassObject    the class factory of one of the seven classes
//                        (CLASS_E_CLASSNOTAVAILABLE for another class)
//   DllCanUnloadNow      S_OK once no object of the server lives and no
//                        factory holds a lock, else S_FALSE
//   DllRegisterServer    the type library, the seven classes (their CLSID
//                        and ProgID keys, the module's path, threading
//                        model, type library and empty AppID) and the
//                        module's AppID entries
//   DllUnregisterServer  removes them
#include "cache/kvcachs/CacheServerExport.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

extern "C" {
KVCACHS_API plat::HRESULT DllGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out);
KVCACHS_API plat::HRESULT DllCanUnloadNow();
KVCACHS_API plat::HRESULT DllRegisterServer();
KVCACHS_API plat::HRESULT DllUnregisterServer();
}
