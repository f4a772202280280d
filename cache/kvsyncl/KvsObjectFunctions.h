#pragma once
// The device communication library's object operations as the synchroniser
// calls them: a table of the six functions. By default they are looked up
// by their exported names in the process (the channel library loaded
// beside this one); a test or a host that loads the library itself sets a
// table of its own. A synchroniser keeps the table it was created with.
#include "cache/kvsyncl/SyncExport.h"
#include "kvcomml/KvsExports.h"

namespace kvcache {

struct KvsObjectFunctions {
  KvsListObjectsProc ListObjects = nullptr;
  KvsReadObjectProc ReadObject = nullptr;
  KvsWriteObjectProc WriteObject = nullptr;
  KvsDeleteObjectProc DeleteObject = nullptr;
  KvsResetAleaProc ResetAlea = nullptr;
  KvsUnlockMobileProc UnlockMobile = nullptr;

  [[nodiscard]] bool Complete() const {
    return ListObjects && ReadObject && WriteObject && DeleteObject && ResetAlea && UnlockMobile;
  }
};

// The table new synchronisers take: the one set, else the exported
// functions found in the process (incomplete when the library is absent).
[[nodiscard]] KVSYNCL_API KvsObjectFunctions CurrentKvsObjectFunctions();
// Sets the table (a null pointer goes back to the look-up by name).
KVSYNCL_API void SetKvsObjectFunctions(const KvsObjectFunctions* functions);

}  // namespace kvcache
