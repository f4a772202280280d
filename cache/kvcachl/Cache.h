#pragma once
// Start and end of the cache library: InitCache starts the framework (its
// count), ExitCache destroys the cache manager and its root and ends the
// framework once more. Both answer the framework's result.
#include "cache/kvcachl/CacheExport.h"

KVCACHL_API bool InitCache();
KVCACHL_API bool ExitCache();
