#include "cache/kvsyncl/KvsObjectFunctions.h"

#include <dlfcn.h>

#include <mutex>

namespace kvcache {
namespace {

std::mutex g_functionsLock;
bool g_functionsSet = false;
KvsObjectFunctions g_functions;

template <class Proc>
Proc LookUpKvsFunction(const char* name) {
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
