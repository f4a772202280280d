/*
 * Forwards each C call to the synchroniser that the shared collection holds under the given
 * reference, so callers handle a number rather than an object.
 */
#include "cache/kvsyncl/SyncExports.h"

#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncBase.h"
#include "cache/kvsyncl/SynchronizerCollection.h"

extern "C" {

bool SycCreateSynchronizer(std::uint32_t channel, kvcache::ICacheDevice* device, SycCallbackProc callback,
                           const void* user, std::uint32_t* reference) {
  if (!reference) return false;
  // Create fills this local, so a failed creation leaves the caller's variable at its old value.
  std::uint32_t made = 0;
  if (!kvcache::CSynchronizerCollection::Instance().Create(channel, device, kvcache::CurrentKvsObjectFunctions(),
                                                           callback, user, made))
    return false;
  *reference = made;
  return true;
}

bool SycBeginSync(std::uint32_t reference, std::uint32_t category, std::uint32_t deleteMode) {
  kvcache::CSyncBase* sync = kvcache::CSynchronizerCollection::Instance().Find(reference);
  if (!sync) return false;
  // The mode goes in first because BeginSync may set the worker going, whose steps should already
  // see it; it is passed on even when a run is under way.
  sync->SetDeleteMode(deleteMode);
  return sync->BeginSync(category);
}

bool SycResumeSync(std::uint32_t reference, std::uint32_t action) {
  kvcache::CSyncBase* sync = kvcache::CSynchronizerCollection::Instance().Find(reference);
  if (!sync) return false;
  // The caller learns whether the reference is known; an answer that comes
  // when nothing waits for one is ignored by the synchroniser (and traced).
  (void)sync->ResumeOnQuery(action);
  return true;
}

bool SycDisposeSynchronizer(std::uint32_t reference) {
  return kvcache::CSynchronizerCollection::Instance().Dispose(reference);
}

}
