#include "cache/kvsyncl/KvsObjectFunctions.h"

#include <dlfcn.h>

#include <mutex>

namespace kvcache {
namespace {

std::mutex g_functionsLock;
bool g_functionsSet = false;
KvsObjectFunctions g_functions;

// The device library comes with the extension that drives it, often
// loaded in a scope of its own (a plug-in opened without global symbols,
// as the shell host opens the extension): it is asked for by name among
// the libraries already loaded before the process's global scope is tried.
template <class Proc>
Proc LookUpKvsFunction(const char* name) {
  if (void* library = dlopen("libkvcomml.so", RTLD_LAZY | RTLD_NOLOAD)) {
    void* entry = dlsym(library, name);
    dlclose(library);  // only the reference NOLOAD added; the library stays
    if (entry != nullptr) return reinterpret_cast<Proc>(entry);
  }
  return reinterpret_cast<Proc>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

KvsObjectFunctions CurrentKvsObjectFunctions() {
  {
    const std::lock_guard<std::mutex> hold(g_functionsLock);
    if (g_functionsSet) return g_functions;
  }
  KvsObjectFunctions found;
  found.ListObjects = LookUpKvsFunction<KvsListObjectsProc>("KvsListObjects");
  found.ReadObject = LookUpKvsFunction<KvsReadObjectProc>("KvsReadObject");
  found.WriteObject = LookUpKvsFunction<KvsWriteObjectProc>("KvsWriteObject");
  found.DeleteObject = LookUpKvsFunction<KvsDeleteObjectProc>("KvsDeleteObject");
  found.ResetAlea = LookUpKvsFunction<KvsResetAleaProc>("KvsResetAlea");
  found.UnlockMobile = LookUpKvsFunction<KvsUnlockMobileProc>("KvsUnlockMobile");
  return found;
}

void SetKvsObjectFunctions(const KvsObjectFunctions* functions) {
  const std::lock_guard<std::mutex> hold(g_functionsLock);
  g_functionsSet = functions != nullptr;
  g_functions = functions ? *functions : KvsObjectFunctions{};
}

}  // namespace kvcache
