/*
 * Pairs framework start and end, terminating the cache manager while the framework still runs.
 */
#include "cache/kvcachl/Cache.h"

#include "cache/kvcachl/CacheManager.h"
#include "commserver/frameworklib/FrameworkLib.h"

bool InitCache() { return InitFramework(); }

bool ExitCache() {
  kvcache::CCacheManager::Terminate();
  return ExitFramework();
}
