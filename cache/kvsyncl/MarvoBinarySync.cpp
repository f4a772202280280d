/*
 * Synchronises one category of a phone's objects with the PC cache, as a state machine that a
 * worker advances one step at a time under the automaton lock. Phone calls finish later: their
 * completions and the user's answers are only stored in a hand-over record under a lock of its
 * own, and the worker applies them at its next step. A run lists the phone, marks the cache, walks
 * the phone's list, walks the cache, fetches a new sync point, unlocks the phone and reports the
 * end. Full and partial runs share these phases and differ in how a listed entry is judged.
 */
#include "cache/kvsyncl/MarvoBinarySync.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cache/kvcachl/CacheNames.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvsyncl/SyncTrace.h"
#include "commserver/frameworklib/TextUtils.h"
#include "platform/clock/Clock.h"
#include "platform/files/FileOperations.h"

namespace kvcache {
namespace {

constexpr std::uint32_t kKvsErrorRecordSize = sizeof(KvsErrorRecord);
// A list longer than this is not a phone's: it is cut there.
constexpr std::uint32_t kMaxListedObjects = 100000;

// Zero and KVS_NO_VALUE both count as "no checksum known", so neither is ever compared as a real
// one.
[[nodiscard]] bool HasSyncValue(std::uint32_t value) { return value != 0 && value != KVS_NO_VALUE; }
// True only when all the given bits are set: state 6 has bits 2, but state 4 does not have bits 6.
[[nodiscard]] bool HasBits(std::uint32_t state, std::uint32_t bits) { return (state & bits) == bits; }

// Stops at the field's size, so a field filled to its last byte without a terminator is not read
// past its end.
[[nodiscard]] std::string BoundedText(const char* text, std::size_t capacity) {
  if (!text) return {};
  return std::string(text, strnlen(text, capacity));
}

void ClearErrorRecord(KvsErrorRecord& record) {
  std::memset(&record, 0, sizeof record);
  record.cbSize = kKvsErrorRecordSize;
}

// A text longer than the field is cut and still ends in a zero.
KvsErrorRecord MakeSyncError(std::uint32_t error, const char* text) {
  KvsErrorRecord record;
  ClearErrorRecord(record);
  record.Error = error;
  std::snprintf(record.AddInfo, sizeof record.AddInfo, "%s", text);
  return record;
}

[[nodiscard]] std::filesystem::path LocalPath(const std::string& stored) { return xml::FileSystemPath(stored); }

// The read passes (transferred, preview) with the preview removed first; a
// preview present afterwards means the library put the main part there and
// the small version in the transferred file.
bool SwapReadParts(const std::filesystem::path& transferred, const std::filesystem::path& preview) {
  std::error_code error;
  if (!std::filesystem::exists(preview, error)) return true;
  // Exchanges the two files by three renames: the small version goes aside, the main part takes
  // the transferred name, and the small version takes the preview name. The side name is in the
  // same folder.
  const std::filesystem::path aside = transferred.string() + ".swap";
  std::filesystem::rename(transferred, aside, error);
  if (error) return false;
  std::filesystem::rename(preview, transferred, error);
  if (error) return false;
  std::filesystem::rename(aside, preview, error);
  return !error;
}

// Adds the owner's rights to those the file has. An error is dropped, as the callers do not depend
// on it.
void MakeWritable(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, error);
}

}  // namespace

CMarvoBinarySync::CMarvoBinarySync(std::uint32_t reference, std::uint32_t channel, ICacheDevice* device,
                                   const KvsObjectFunctions& functions)
    : CSyncBase(reference, channel, device, functions) {}

// The worker has to be stopped here and not in the base's destructor, because Step uses members of
// this class that are gone by then.
CMarvoBinarySync::~CMarvoBinarySync() { ShutDownWorker(); }

// Only switches the mode on: 0 changes nothing, and neither BeginSync nor EndSync clears it, so it
// holds for all later runs of this object. The lock makes the call wait until a step in progress
// has ended.
void CMarvoBinarySync::SetDeleteMode(std::uint32_t mode) {
  if (mode != 0) {
    const std::lock_guard<plat::CriticalSection> hold(m_automatonLock);
    m_deleteMode = true;
  }
}

// ---- threads -------------------------------------------------------------

void CMarvoBinarySync::Step() {
  // Held for the whole step, so BeginSync and SetDeleteMode see the automaton between two steps
  // and not in the middle of one.
  std::unique_lock<plat::CriticalSection> hold(m_automatonLock);
  if (!m_running.load()) return;
  // Comes before the run state is read, because a completion or an answer is what turns a waiting
  // state back into a step.
  ApplyHandOver();
  const std::uint32_t state = GetRunState();
  if (IsWaitingState(state)) {
    // The lock is released before the worker blocks; otherwise BeginSync and SetDeleteMode would
    // hang for as long as the phone or the user takes.
    hold.unlock();
    WaitForHandOver();
    return;
  }
  if (HasRunState(state, RS_STEP)) {
    SyncAutomat();
    return;
  }
  m_running.store(false);  // idle: the worker ends
}

// Sets up a new run and starts the worker. While a run is under way it changes nothing and returns
// true, so the category of that run stays.
bool CMarvoBinarySync::BeginSync(std::uint32_t category) {
  const std::lock_guard<plat::CriticalSection> hold(m_automatonLock);
  if (GetRunState() != RS_IDLE) return true;
  SyncLogTrace("CMarvoBinarySync::BeginSync - Begin Sync with cat=%X", category);
  // Until a list has come, a failure is answered by starting again from the listing.
  m_listReceived = false;
  m_prevRunState = GetRunState();
  m_automatState = SA_BEGIN_SYNC;
  m_category = category;
  m_indexDevice = 0;
  m_indexCache = 0;
  m_skip = false;
  m_replaceCode = 0;
  m_replaceOldId.clear();
  {
    const std::lock_guard<std::mutex> handOver(m_handOverLock);
    // Drops an answer or an awaited completion left from the previous run, so that neither can
    // steer this one.
    m_handOver = HandOver{};
  }
  // Must be set before the thread starts: a worker that finds the idle state ends itself at its
  // first step.
  SetRunState(RS_STEP);
  // Back to idle when no worker could be had, so that a later call is not turned away as already
  // running.
  if (!StartThread()) SetRunState(RS_IDLE);
  return true;
}

// Takes the user's answer from any thread without the automaton lock: it is only stored here, and
// ApplyAnswer acts on it in the worker. False means that nothing was waiting or that an answer is
// already stored.
bool CMarvoBinarySync::ResumeOnQuery(std::uint32_t action) {
  const std::uint32_t state = GetRunState();
  if (state != RS_FAILED && state != RS_WAIT_QUERY) {
    SyncLogWarning("CMarvoBinarySync::ResumeOnQuery - answer %X while nothing waits for one (run state %X): ignored",
                   action, state);
    return false;
  }
  if (state == RS_FAILED && action != kSycAction_Abort && action != kSycAction_Retry && action != kSycAction_Skip) {
    // Not an answer to a failure: taken, and the synchroniser stays failed.
    SyncLogTrace("CMarvoBinarySync::ResumeOnQuery - %X does not answer a failure", action);
    return true;
  }
  {
    const std::lock_guard<std::mutex> handOver(m_handOverLock);
    if (m_handOver.hasAnswer) return false;  // one answer per question
    m_handOver.hasAnswer = true;
    m_handOver.action = action;
  }
  Wake();
  return true;
}

// Receives the phone library's events. Progress goes straight on to the caller. A completion is
// copied into a HandOver, so the worker later reads its own data and not the pointers of this
// call, and it does not touch the automaton's state here.
void CMarvoBinarySync::OnKvsEvent(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) {
  switch (code) {
    case kKvsEvent_ListProgress:
      Send(kbKvcCmd_Progress_List, a1, a2, a3, 0);
      return;
    case kKvsEvent_ReadProgress:
      Send(kbKvcCmd_Progress_Read, a1, a2, a3, 0);
      return;
    case kKvsEvent_WriteProgress:
      Send(kbKvcCmd_Progress_Write, a1, a2, a3, 0);
      return;
    case kKvsEvent_DeleteProgress:
      Send(kbKvcCmd_Progress_Delete, a1, a2, a3, 0);
      return;
    case kKvsEvent_ListDone:
    case kKvsEvent_ReadDone:
    case kKvsEvent_WriteDone:
    case kKvsEvent_DeleteDone:
    case kKvsEvent_ResetAleaDone:
    case kKvsEvent_UnlockDone:
      break;
    default:
      return;
  }
  HandOver done;
  done.code = code;
  const auto* record = reinterpret_cast<const KvsErrorRecord*>(a1);
  // The copied text is closed with a zero in its last byte. A missing record counts as a failure,
  // not as success.
  if (record) {
    std::memcpy(&done.record, record, sizeof done.record);
    done.record.AddInfo[sizeof done.record.AddInfo - 1] = '\0';
  } else {
    done.record = MakeSyncError(kSycError_ObjectNotFound, "The completion carried no error record.");
  }
  if (code == kKvsEvent_UnlockDone) ClearErrorRecord(done.record);  // the unlock's answer is not looked at
  if (code == kKvsEvent_ListDone && done.record.Error == 0) {
    const auto* list = reinterpret_cast<const KvsObjectList*>(a2);
    if (!list) {
      done.record = MakeSyncError(kSycError_ObjectNotFound, "The listing carried no list.");
    } else {
      // A sync point in the list itself marks a complete listing; without one the entries are
      // taken as a partial list.
      done.fullList = list->SyncPoint[0] != '\0';
      const std::uint32_t count = std::min(list->Count, kMaxListedObjects);
      done.list.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const KvsObjectEntry* entry = list->Entries[i];
        // Empty slots are passed over, so the copied list can be shorter than its count.
        if (!entry) continue;
        PhoneEntry copy;
        copy.action = entry->Action;
        copy.objectId = BoundedText(entry->ObjectId, sizeof entry->ObjectId);
        copy.name = BoundedText(entry->Name, sizeof entry->Name);
        copy.extension = BoundedText(entry->Extension, sizeof entry->Extension);
        copy.size = entry->Size;
        copy.checksum = entry->Checksum;
        done.list.push_back(std::move(copy));
      }
    }
  }
  // For a write the text is the id the phone gave the new object; for the reset it is the new sync
  // point.
  if (code == kKvsEvent_WriteDone || code == kKvsEvent_ResetAleaDone) {
    done.text = BoundedText(reinterpret_cast<const char*>(a2), 1024);
  }
  {
    const std::lock_guard<std::mutex> handOver(m_handOverLock);
    // Only the completion of the operation in progress is taken. A late one, for instance from an
    // attempt already given up, would otherwise move the automaton on for the wrong operation.
    if (m_handOver.awaitedCode != code) {
      SyncLogWarning("CMarvoBinarySync::OnKvsEvent - completion %u not awaited (awaiting %u): dropped", code,
                     m_handOver.awaitedCode);
      return;
    }
    // The whole record is replaced below, so an answer that is already waiting is kept aside and
    // put back.
    const bool hasAnswer = m_handOver.hasAnswer;
    const std::uint32_t action = m_handOver.action;
    m_handOver = std::move(done);
    // Nothing is awaited any more, so a second completion with the same code is dropped.
    m_handOver.awaitedCode = 0;
    m_handOver.hasCompletion = true;
    m_handOver.hasAnswer = hasAnswer;
    m_handOver.action = action;
  }
  Wake();
}

// Takes the stored completion and answer out in one go, then applies them without the hand-over
// lock, since applying them may start events and further steps.
void CMarvoBinarySync::ApplyHandOver() {
  HandOver taken;
  {
    const std::lock_guard<std::mutex> handOver(m_handOverLock);
    if (!m_handOver.hasCompletion && !m_handOver.hasAnswer) return;
    const std::uint32_t awaited = m_handOver.awaitedCode;
    taken = std::move(m_handOver);
    m_handOver = HandOver{};
    // The awaited code survives the emptying; otherwise taking an answer would make a completion
    // still to come look unexpected.
    m_handOver.awaitedCode = awaited;
  }
  // The completion goes first, and the answer is then judged by the run state it leaves. If the
  // completion moved the run on, the answer falls away in ApplyAnswer.
  if (taken.hasCompletion) ApplyCompletion(taken);
  if (taken.hasAnswer) ApplyAnswer(taken.action);
}

// Turns a finished phone operation into the next state. The unlock leads to the end whatever its
// outcome was, since OnKvsEvent cleared its record.
void CMarvoBinarySync::ApplyCompletion(HandOver& done) {
  if (done.code == kKvsEvent_UnlockDone) {
    m_prevAutomatState = m_automatState;
    m_automatState = SA_ENDSYNC_DONE;
    SetRunState(RS_STEP);
    return;
  }
  if (done.record.Error != 0) {
    // Code 2 means that the write half of a replace was running. The cache object is marked to be
    // written later before the failure is reported.
    if (done.code == kKvsEvent_WriteDone && m_replaceCode == 2) ReplaceWriteFailed();
    SwitchToFailMode(done.record);
    return;
  }
  switch (done.code) {
    case kKvsEvent_ListDone:
      ListDone(done.fullList, done.list);
      break;
    case kKvsEvent_ReadDone:
      EndRead();
      break;
    case kKvsEvent_WriteDone:
      EndWrite(done.text);
      break;
    case kKvsEvent_DeleteDone:
      EndDelete();
      break;
    case kKvsEvent_ResetAleaDone:
      AleaDone(done.text);
      break;
    default:
      break;
  }
}

// Applies the user's answer to a failure or a conflict. The state is checked once more, because it
// may have changed since ResumeOnQuery stored the answer.
void CMarvoBinarySync::ApplyAnswer(std::uint32_t action) {
  const std::uint32_t state = GetRunState();
  SyncLogTrace("CMarvoBinarySync::ResumeOnQuery - Resume with indexCache %u, with indexDevice %u", m_indexCache,
               m_indexDevice);
  if (state != RS_FAILED && state != RS_WAIT_QUERY) return;
  m_action = action;
  // Taken out at once, so a remembered replace serves one answer and cannot affect a later
  // failure.
  const std::string failedReplace = std::exchange(m_failedReplaceId, std::string());
  if (action == kSycAction_Abort) {
    m_result = kSycResult_Aborted;
    m_prevAutomatState = m_automatState;
    // Goes straight to unlocking the phone and leaves out the reset that would store a new sync
    // point. If the list had already come, the stored point stays empty and the next run asks for
    // a full list.
    m_automatState = SA_BEGINSYNC_DONE;
    m_replaceCode = 0;
    SetRunState(RS_STEP);
    return;
  }
  if (state == RS_FAILED) {
    if (action != kSycAction_Retry && action != kSycAction_Skip) return;  // not an answer to a failure
    if (m_listReceived) {
      if (action == kSycAction_Skip) {
        // The phase that failed takes this flag when it is entered again and steps over its
        // current entry. Clearing the replace code keeps a pending delete half from being started.
        m_skip = true;
        m_replaceCode = 0;
      }
      if (action == kSycAction_Retry && !failedReplace.empty()) {
        // The same replace once more, not "leave both": the object as it
        // was before the write, and a conflict's answer taken again.
        if (CObjectItem* item = CacheObjectById(failedReplace)) {
          // ReplaceWriteFailed had marked the object as new. Without this the retry would see
          // another state and not repeat the replace. On Skip the mark stays, so the update phase
          // writes the PC copy as a new object and both copies remain.
          item->put_CacheState(m_failedReplaceCache);
          item->put_SyncState(m_failedReplaceSync);
        }
        // The resume phase acts on m_action, which now holds Retry. The user's earlier choice for
        // the conflict has to be put back.
        if (ActivePhase() == (m_partial ? PSA_RESUME_MTC : FSA_RESUME_MTC)) m_action = m_conflictAction;
        SyncLogTrace("CMarvoBinarySync::ResumeOnQuery - the replace of %s is tried again", failedReplace.c_str());
      }
      // SwitchToFailMode had put the interrupted state aside, for example SA_SYNCHRONIZE; the swap
      // brings it back. Phase and index are unchanged, so work goes on at the same entry.
      std::swap(m_automatState, m_prevAutomatState);
    } else {
      // Without a list there is no entry to skip, so Skip and Retry both ask for the list again.
      m_prevAutomatState = m_automatState;
      m_automatState = SA_BEGIN_SYNC;
    }
    SetRunState(RS_STEP);
    return;
  }
  // A conflict of the phone-list phase.
  m_conflictAction = action;
  ActivePhase() = m_partial ? PSA_RESUME_MTC : FSA_RESUME_MTC;
  SetRunState(RS_STEP);
}

// ---- automaton -------------------------------------------------------------

void CMarvoBinarySync::SyncAutomat() {
  // Runs one state. A state that starts a phone operation leaves a waiting run state behind, and
  // the completion sets RS_STEP again; the others simply stay in RS_STEP.
  switch (m_automatState) {
    case SA_BEGIN_SYNC: {
      SyncLogTrace("CMarvoBinarySync::SyncAutomat - SA_BEGIN_SYNC");
      std::string syncPoint;
      if (!m_device->GetSyncPoint(m_category, syncPoint)) {
        SyncLogError("CMarvoBinarySync::SyncAutomat - Get Sync Point failed.");
        KvsErrorRecord record;
        ClearErrorRecord(record);
        SwitchToFailMode(record);
        return;
      }
      m_indexDevice = 0;
      m_indexCache = 0;
      // Set before the call. With RS_STEP still in place the next step would enter SA_SYNCHRONIZE
      // without a list.
      SetRunState(RS_WAIT_IO_MOBILE);
      KvsErrorRecord record;
      const bool started = CallBusyRetried(kKvsEvent_ListDone, record, [&](KvsErrorRecord& error) {
        return m_kvs.ListObjects(m_channel, m_category, syncPoint.c_str(), &CSyncBase::KvsCallback, KvsUser(), &error);
      });
      if (!started) {
        // The worker is being stopped: that is no failure of the phone, so nothing is reported.
        if (!m_running.load()) return;
        SyncLogError("CMarvoBinarySync::SyncAutomat - BUSY");
        SwitchToFailMode(record);
        return;
      }
      m_prevAutomatState = SA_BEGIN_SYNC;
      m_automatState = SA_SYNCHRONIZE;
      return;
    }
    case SA_SYNCHRONIZE:
      if (m_partial)
        PartialSyncAutomat();
      else
        FullSyncAutomat();
      return;
    // Asks for the sync point that the next run starts from. AleaDone stores it when the
    // completion comes.
    case SA_RESET_ALEA: {
      SetRunState(RS_WAIT);
      KvsErrorRecord record;
      const bool started = CallBusyRetried(kKvsEvent_ResetAleaDone, record, [&](KvsErrorRecord& error) {
        return m_kvs.ResetAlea(m_channel, m_category, &CSyncBase::KvsCallback, KvsUser(), &error);
      });
      if (!started && m_running.load()) {
        SyncLogError("CMarvoBinarySync::SyncAutomat - FAIL - Error during ResetAlea.");
        SwitchToFailMode(record);
      }
      return;
    }
    // Reached after success and after an abort alike, so the phone is unlocked in both cases. If
    // the unlock cannot be started, no completion will come and the state is moved on here.
    case SA_BEGINSYNC_DONE:
      SetRunState(RS_WAIT);
      if (!BeginUnlockMobile() && m_running.load()) {
        m_prevAutomatState = m_automatState;
        m_automatState = SA_ENDSYNC_DONE;
        SetRunState(RS_STEP);
      }
      return;
    case SA_ENDSYNC_DONE: {
      const std::uint32_t result = m_result;
      // An aborted run leaves the date of the last synchronisation as it was.
      if (result == kSycResult_Done) {
        const std::int64_t now = plat::FileTimeToUnix(plat::FileTimeNow());
        if (!m_device->PutLastSyncDate(m_category, now))
          SyncLogWarning("CMarvoBinarySync::SyncAutomat - the date of the synchronisation was not stored");
        if (ICacheRoot* root = m_device->get_Parent()) (void)root->UpdateConfig();
      }
      EndSync();
      // Idle before the event: a caller that begins again from within it
      // finds the synchroniser ready and its worker takes the new run.
      Send(kbKvcCmd_SyncDone, result, 0, 0, 0);
      return;
    }
    case SA_SYNC_FAIL:
      SyncLogTrace("CMarvoBinarySync::SyncAutomat - SA_SYNC_FAIL");
      SetRunState(RS_FAILED);
      return;
    default:
      SyncLogError("CMarvoBinarySync::SyncAutomat - unknown state %u", m_automatState);
      SetRunState(RS_FAILED);
      return;
  }
}

// Runs one phase per step: prepare, phone list, cache update. The resume phase comes in only after
// a conflict was answered and leads back to the phone list.
void CMarvoBinarySync::FullSyncAutomat() {
  switch (m_fullState) {
    case FSA_PREPARE_CACHE:
      SyncLogTrace("CMarvoBinarySync::FullSyncAutomat - FSA_PREPARE_CACHE");
      PFSync_PrepareCache();
      break;
    case FSA_MOBILE_TO_CACHE:
      SyncLogTrace("CMarvoBinarySync::FullSyncAutomat - FSA_MOBILE_TO_CACHE");
      FullSync_ProcessDeviceList();
      break;
    case FSA_UPDATE_CACHE:
      SyncLogTrace("CMarvoBinarySync::FullSyncAutomat - FSA_UPDATE_CACHE");
      PFSync_UpdateCache();
      break;
    case FSA_RESUME_MTC:
      SyncLogTrace("CMarvoBinarySync::FullSyncAutomat - FSA_RESUME_MTC");
      FullSync_ResumeMTC();
      break;
    default:
      break;
  }
}

// Same order as in a full run. Only the phone-list phase has code of its own; the others are
// shared and look at m_partial where they need to.
void CMarvoBinarySync::PartialSyncAutomat() {
  switch (m_partialState) {
    case PSA_PREPARE_CACHE:
      SyncLogTrace("CMarvoBinarySync::PartialSyncAutomat - PSA_PREPARE_CACHE");
      PFSync_PrepareCache();
      break;
    case PSA_MOBILE_TO_CACHE:
      SyncLogTrace("CMarvoBinarySync::PartialSyncAutomat - PSA_MOBILE_TO_CACHE");
      PartialSync_ProcessDeviceList();
      break;
    case PSA_UPDATE_CACHE:
      SyncLogTrace("CMarvoBinarySync::PartialSyncAutomat - PSA_UPDATE_CACHE");
      PFSync_UpdateCache();
      break;
    case PSA_RESUME_MTC:
      SyncLogTrace("CMarvoBinarySync::PartialSyncAutomat - PSA_RESUME_MTC");
      FullSync_ResumeMTC();
      break;
    default:
      break;
  }
}

// ---- phases ----------------------------------------------------------------

void CMarvoBinarySync::PFSync_PrepareCache() {
  // Marks each object that is not archived as TO_SYNC. The phone-list phase turns the mark into
  // SYNC for what the phone has, so a mark still there in the update phase means that the phone
  // did not list the object.
  std::uint32_t count = CacheCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    CObjectItem* item = CacheObjectAt(i);
    if (!item) continue;
    const std::string id = item->get_ObjectID();
    ReportItem(item->get_ScreenNameWithExtension(), i, count, id);
    // An object whose files were never fetched has nothing to keep. If the phone still has it, its
    // entry creates it afresh.
    if (HasBits(item->get_CacheState(), CCommonDefs::CacheState_NOT_DL)) {
      SyncLogTrace("CMarvoBinarySync::PFSync_PrepareCache - Remove not dl item %s", id.c_str());
      (void)m_device->RemoveObject(id, false);
      // The following objects move down by one, so the same index is looked at again. At index 0
      // the unsigned value wraps to its maximum and the loop's increment brings it back to 0.
      --i;
      --count;
    } else if (!HasBits(item->get_SyncState(), CCommonDefs::SyncState_ARCHIVED)) {
      item->put_SyncState(CCommonDefs::SyncState_TO_SYNC);
    }
  }
  SyncLogTrace("CMarvoBinarySync::PFSync_PrepareCache - %u objects", count);
  ActivePhase() = m_partial ? PSA_MOBILE_TO_CACHE : FSA_MOBILE_TO_CACHE;
}

// Deals with what is left from the last entry before the list is walked on. True means that a
// delete was started and the caller must return and wait.
bool CMarvoBinarySync::StartPhoneListStep() {
  if (m_skip) {
    ++m_indexDevice;
    m_skip = false;
  }
  // The write half of a replace has completed: the phone's old copy goes
  // now, and the same entry is finished by that delete's completion.
  if (m_replaceCode != 4 || m_indexDevice >= m_list.size()) return false;
  (void)StartReplaceDelete();
  return true;
}

// Compares each phone entry with the cache object of the same id. The index is a member: when an
// operation or a question begins, the method returns with the index on that entry, and ResumeOnIO
// or a skip moves it on.
void CMarvoBinarySync::FullSync_ProcessDeviceList() {
  if (StartPhoneListStep()) return;
  const auto count = static_cast<std::uint32_t>(m_list.size());
  for (; m_indexDevice < count; ++m_indexDevice) {
    const PhoneEntry& entry = m_list[m_indexDevice];
    CObjectItem* item = CacheObjectById(entry.objectId);
    if (!item) {  // F1
      ReportItem(entry.name, m_indexDevice, count, entry.objectId);
      if (AdoptInterruptedWrite(entry)) continue;
      // On failure the run state is already set and the index still points here, so Retry and Skip
      // apply to this entry.
      if (!CreateObjectItem(entry)) return;
      continue;
    }
    ReportItem(item->get_ScreenNameWithExtension(), m_indexDevice, count, entry.objectId);
    // Noted before the phone's checksum is filled in below. Otherwise an object without a checksum
    // would take over the phone's, say 55, compare equal to it and pass as unchanged; so it
    // becomes a conflict instead.
    const bool cacheHasChecksum = HasSyncValue(item->get_Checksum());
    if (!cacheHasChecksum && HasSyncValue(entry.checksum)) item->put_Checksum(entry.checksum);
    const std::uint32_t cache = item->get_CacheState();
    const std::uint32_t sync = item->get_SyncState();
    const bool downloaded = HasBits(cache, CCommonDefs::CacheState_DL);
    if (HasBits(sync, CCommonDefs::SyncState_ARCHIVED)) {  // F2
      SyncLogError("CMarvoBinarySync::FullSync_ProcessDeviceList - NOT TO SYNC element found !");
      continue;
    }
    if (downloaded && HasBits(cache, CCommonDefs::CacheState_MODIFIED)) {
      // F3 only when the phone's checksum shows its copy unchanged; a
      // same-sized change on the phone would otherwise be overwritten.
      if (cacheHasChecksum && HasSyncValue(entry.checksum) && entry.checksum == item->get_Checksum()) {
        (void)StartReplace(item, m_indexDevice);
        return;
      }
      // Without proof that the phone's copy is the old one, the user decides which of the two
      // survives.
      QueryConflict(m_indexDevice, entry.objectId);  // F4
      return;
    }
    if (downloaded) {
      // If the cache had no checksum, it has just taken the phone's, so the two are equal here and
      // the size decides.
      if (HasSyncValue(entry.checksum) && entry.checksum != item->get_Checksum()) {  // F5
        SyncLogTrace("CMarvoBinarySync::FullSync_ProcessDeviceList - checksum changed on the phone: %s",
                     entry.objectId.c_str());
        // The new object is marked as not downloaded, and the update phase then fetches its files.
        if (!RecreateFromEntry(entry, false)) return;
        continue;
      }
      // An unknown size on the phone does not count as equal: the object is fetched again.
      if (entry.size != KVS_NO_VALUE && item->get_Size() == entry.size) {  // F6
        SyncLogTrace("CMarvoBinarySync::FullSync_ProcessDeviceList - in sync: %s", entry.objectId.c_str());
        item->put_SyncState(CCommonDefs::SyncState_SYNC);
        continue;
      }
      SyncLogTrace("CMarvoBinarySync::FullSync_ProcessDeviceList - size changed on the phone: %s",  // F7
                   entry.objectId.c_str());
      if (!RecreateFromEntry(entry, false)) return;
      continue;
    }
    if (HasBits(cache, CCommonDefs::CacheState_TO_DEL)) {  // F8
      // Set before the operation begins, since a failing BeginDelete sets RS_FAILED, which a later
      // assignment would wipe out. The other callers of the Begin methods keep the same order.
      SetRunState(RS_WAIT_IO_MOBILE);
      (void)BeginDelete(entry.objectId);
      SyncLogTrace("CMarvoBinarySync::FullSync_ProcessDeviceList - resume at %u", m_indexDevice);
      return;
    }
    // F9: nothing.
  }
  // Reached only when the whole list has been walked; every wait or failure returns earlier.
  m_fullState = FSA_UPDATE_CACHE;
}

// Like the full walk, but the phone's own action per entry replaces the comparison of checksums
// and sizes. Unchanged objects need an entry as well: one that is not listed keeps its TO_SYNC
// mark and is written, removed or archived by the update phase.
void CMarvoBinarySync::PartialSync_ProcessDeviceList() {
  if (StartPhoneListStep()) return;
  const auto count = static_cast<std::uint32_t>(m_list.size());
  for (; m_indexDevice < count; ++m_indexDevice) {
    const PhoneEntry& entry = m_list[m_indexDevice];
    const bool deleted = entry.action == kKvsSyncAction_Deleted;
    const bool unchanged = entry.action == kKvsSyncAction_None;
    CObjectItem* item = CacheObjectById(entry.objectId);
    if (!item) {
      if (deleted) {  // P1
        SyncLogTrace("CMarvoBinarySync::PartialSync_ProcessDeviceList - deleted, not in the cache: %s",
                     entry.objectId.c_str());
        continue;
      }
      ReportItem(entry.name, m_indexDevice, count, entry.objectId);  // P2
      if (!CreateObjectItem(entry)) return;
      continue;
    }
    ReportItem(item->get_ScreenNameWithExtension(), m_indexDevice, count, entry.objectId);
    const std::uint32_t cache = item->get_CacheState();
    const std::uint32_t sync = item->get_SyncState();
    if (deleted) {  // P3
      // Delete mode removes the PC copy too. Otherwise it is archived, which later runs leave
      // alone.
      if (m_deleteMode) {
        (void)m_device->RemoveObject(entry.objectId, true);
      } else {
        item->put_SyncState(CCommonDefs::SyncState_ARCHIVED);
        // The archived copy gets a key of its own, so it is no longer found under the phone's id.
        item->put_ObjectID(System::Text::CTextUtils::GenerateUniqueKey());
      }
      continue;
    }
    if (HasBits(sync, CCommonDefs::SyncState_ARCHIVED)) {  // P4
      SyncLogError("CMarvoBinarySync::PartialSync_ProcessDeviceList - Archived object found in the device.");
      continue;
    }
    if (HasBits(cache, CCommonDefs::CacheState_TO_DEL)) {
      // The deletion on the PC is carried to the phone only if the phone's object has not changed
      // since. A changed one wins and is created again.
      if (unchanged) {  // P5
        SetRunState(RS_WAIT_IO_MOBILE);
        (void)BeginDelete(entry.objectId);
        return;
      }
      if (!RecreateFromEntry(entry, true)) return;  // P6
      continue;
    }
    const bool downloaded = HasBits(cache, CCommonDefs::CacheState_DL);
    if (downloaded && HasBits(cache, CCommonDefs::CacheState_MODIFIED)) {
      // The PC's edit may replace the phone's copy when the phone reports no change; with changes
      // on both sides the user is asked.
      if (unchanged) {  // P7
        (void)StartReplace(item, m_indexDevice);
        return;
      }
      QueryConflict(m_indexDevice, entry.objectId);  // P8
      return;
    }
    if (downloaded) {
      if (unchanged) {  // P9
        // Both sides agree, and the mark keeps the update phase from treating the object as
        // missing on the phone.
        item->put_SyncState(CCommonDefs::SyncState_SYNC);
        continue;
      }
      if (!RecreateFromEntry(entry, true)) return;  // P10
      continue;
    }
    // P11: nothing.
  }
  m_partialState = PSA_UPDATE_CACHE;
}

// Walks the cache after the phone's list is done. Objects still marked TO_SYNC are unknown to the
// phone and are written, removed or archived; objects created from an entry are read.
void CMarvoBinarySync::PFSync_UpdateCache() {
  std::uint32_t count = CacheCount();
  // A skip after a failed read or write steps over the object at which it failed.
  if (m_skip) {
    ++m_indexCache;
    m_skip = false;
  }
  for (; m_indexCache < count; ++m_indexCache) {
    CObjectItem* item = CacheObjectAt(m_indexCache);
    if (!item) continue;
    const std::string id = item->get_ObjectID();
    ReportItem(item->get_ScreenNameWithExtension(), m_indexCache, count, id);
    const std::uint32_t cache = item->get_CacheState();
    const std::uint32_t sync = item->get_SyncState();
    if (HasBits(sync, CCommonDefs::SyncState_TO_SYNC)) {
      if (HasBits(cache, CCommonDefs::CacheState_NEW)) {  // U1
        // This waiting state also tells the completion to find the object by m_indexCache and to
        // move that index on, not the one of the phone's list.
        SetRunState(RS_WAIT_IO_CACHE);
        SyncLogTrace("CMarvoBinarySync::PFSync_UpdateCache - write %s", id.c_str());
        (void)BeginWrite(id, item->get_ScreenName(), item->get_FileExtension(), TransferedPath(item),
                         PreviewPath(item));
        SyncLogTrace("CMarvoBinarySync::PFSync_UpdateCache - resume at %u of %u", m_indexCache, count);
        return;
      }
      if (HasBits(cache, CCommonDefs::CacheState_TO_DEL) || m_deleteMode) {  // U2, U3 in delete mode
        (void)m_device->RemoveObject(id, true);
        // Cancels the loop's increment because the next object has moved into this place. With 5
        // objects and index 2, the old index 3 is now at 2 and the count is 4.
        --m_indexCache;
        --count;
        continue;
      }
      // The user's copy is kept although the phone no longer has it; PrepareCache will not mark it
      // again.
      item->put_SyncState(CCommonDefs::SyncState_ARCHIVED);  // U3
      item->put_ObjectID(System::Text::CTextUtils::GenerateUniqueKey());
      continue;
    }
    // Objects made by CreateObjectItem from a phone entry carry exactly these two marks until
    // EndRead has their files.
    if (HasBits(sync, CCommonDefs::SyncState_SYNC) && HasBits(cache, CCommonDefs::CacheState_NOT_DL)) {  // U4
      SetRunState(RS_WAIT_IO_CACHE);
      SyncLogTrace("CMarvoBinarySync::PFSync_UpdateCache - read %s", id.c_str());
      (void)BeginRead(id, TransferedPath(item), PreviewPath(item));
      SyncLogTrace("CMarvoBinarySync::PFSync_UpdateCache - resume at %u of %u", m_indexCache, count);
      return;
    }
    // U5: nothing.
  }
  SyncLogTrace("CMarvoBinarySync::PFSync_UpdateCache Sync. Done");
  m_result = kSycResult_Done;
  m_prevAutomatState = m_automatState;
  // The run state is still RS_STEP, so the next step asks for the new sync point.
  m_automatState = SA_RESET_ALEA;
}

// Carries out the answer to a conflict for the entry at m_indexDevice, in full and partial runs
// alike.
void CMarvoBinarySync::FullSync_ResumeMTC() {
  const std::uint32_t mobileToCache = m_partial ? PSA_MOBILE_TO_CACHE : FSA_MOBILE_TO_CACHE;
  if (m_skip || m_indexDevice >= m_list.size()) {
    ActivePhase() = mobileToCache;  // that handler takes the skip
    return;
  }
  const PhoneEntry& entry = m_list[m_indexDevice];
  // The PC copy replaces the phone's, as a write followed by a delete. ResumeOnIO then leads back
  // to the phone list.
  if (m_action == kSycAction_CopyTE2ME) {
    CObjectItem* item = CacheObjectById(entry.objectId);
    if (!item) {
      SyncLogWarning("CMarvoBinarySync::FullSync_ResumeMTC - the object %s is gone: next entry",
                     entry.objectId.c_str());
      // The list phase steps over the entry; going back without the flag would look at the same
      // entry again.
      m_skip = true;
      ActivePhase() = mobileToCache;
      return;
    }
    (void)StartReplace(item, m_indexDevice);
    return;
  }
  if (m_action == kSycAction_CopyME2TE) {
    // The phone's copy wins: the cache object is made anew and read at once. The read belongs to
    // the phone list here, so its completion finds the object by id and moves m_indexDevice on.
    SetRunState(RS_WAIT_IO_MOBILE);
    if (!RecreateFromEntry(entry, false)) return;
    CObjectItem* item = CacheObjectById(entry.objectId);
    if (!item) return;
    SyncLogTrace("CMarvoBinarySync::FullSync_ResumeMTC - keep the phone's %s", entry.objectId.c_str());
    (void)BeginRead(entry.objectId, TransferedPath(item), PreviewPath(item));
    return;
  }
  // Both copies stay as they are; the next synchronisation asks again.
  SyncLogTrace("CMarvoBinarySync::FullSync_ResumeMTC - left as it is, next after %u", m_indexDevice);
  // Without this mark the update phase would take the object for one the phone lacks and archive
  // or remove it.
  if (CObjectItem* item = CacheObjectById(entry.objectId)) item->put_SyncState(CCommonDefs::SyncState_SYNC);
  m_skip = true;
  ActivePhase() = mobileToCache;
}

// ---- phone operations --------------------------------------------------------

template <class Call>
bool CMarvoBinarySync::CallBusyRetried(std::uint32_t completion, KvsErrorRecord& record, Call&& call) {
  // Starts a phone operation and tries again while the phone is busy. True means that a completion
  // will follow; false leaves the reason in the record, or the worker is being stopped, which
  // callers tell by m_running.
  for (std::uint32_t attempt = 0; attempt < m_busyRetryCount; ++attempt) {
    // The pause comes between attempts, not before the first, and is cut short when the worker is
    // stopped.
    if (attempt > 0 && !PauseUnlessStopped(m_busyRetryDelay)) break;
    {
      const std::lock_guard<std::mutex> handOver(m_handOverLock);
      m_handOver.awaitedCode = completion;  // before the call: its completion may come first
    }
    // Cleared for each attempt, or the busy error of the last one would make a successful start
    // look failed.
    ClearErrorRecord(record);
    const std::uint32_t started = call(record);
    // Both signs are needed: a start reported together with an error does not count.
    if (started != 0 && record.Error == 0) return true;
    {
      const std::lock_guard<std::mutex> handOver(m_handOverLock);
      // Nothing will complete, so the code is withdrawn, unless a completion has already replaced
      // it.
      if (m_handOver.awaitedCode == completion) m_handOver.awaitedCode = 0;
    }
    if (started != 0 || record.Error != kKvsError_Busy) return false;
  }
  return false;
}

// Starts fetching an object's files. The id is remembered because EndRead looks the object up by
// it when the read came from a conflict.
bool CMarvoBinarySync::BeginRead(const std::string& id, const std::string& transferred, const std::string& preview) {
  Send(kbKvcCmd_Progress_FileSyncStart, kKvcProgType_Read, reinterpret_cast<std::uintptr_t>(id.c_str()), 0, 0);
  m_currentObjectId = id;
  const std::string path = LocalPath(transferred).string();
  const std::string smallPath = LocalPath(preview).string();
  std::error_code ignored;
  std::filesystem::remove(smallPath, ignored);  // a preview afterwards is one the read wrote
  KvsErrorRecord record;
  const bool started = CallBusyRetried(kKvsEvent_ReadDone, record, [&](KvsErrorRecord& error) {
    return m_kvs.ReadObject(m_channel, id.c_str(), m_category, path.c_str(), smallPath.c_str(),
                            &CSyncBase::KvsCallback, KvsUser(), &error);
  });
  if (started) {
    SyncLogTrace("CMarvoBinarySync::BeginRead - started %s", id.c_str());
    return true;
  }
  m_currentObjectId.clear();
  if (!m_running.load()) return false;
  SyncLogError("CMarvoBinarySync::BeginRead - failed, error %u", record.Error);
  SwitchToFailMode(record);
  return false;
}

// Starts sending an object to the phone, either as a new one or as the first half of a replace.
bool CMarvoBinarySync::BeginWrite(const std::string& id, const std::string& name, const std::string& extension,
                                  const std::string& transferred, const std::string& preview) {
  Send(kbKvcCmd_Progress_FileSyncStart, kKvcProgType_Write, reinterpret_cast<std::uintptr_t>(id.c_str()), 0, 0);
  m_currentObjectId = id;
  // The first path is the small version's: with a preview, the transferred
  // file goes second as the main part; without, it goes alone.
  const std::string main = LocalPath(transferred).string();
  const std::string small = LocalPath(preview).string();
  std::error_code error;
  // The preview counts only if its file really exists; a name alone would send the phone a path
  // without a file.
  const bool hasPreview = !preview.empty() && std::filesystem::is_regular_file(small, error);
  const std::string first = hasPreview ? small : main;
  const std::string second = hasPreview ? main : std::string();
  KvsErrorRecord record;
  const bool started = CallBusyRetried(kKvsEvent_WriteDone, record, [&](KvsErrorRecord& out) {
    return m_kvs.WriteObject(m_channel, m_category, extension.c_str(), name.c_str(), first.c_str(), second.c_str(),
                             &CSyncBase::KvsCallback, KvsUser(), &out);
  });
  if (started) {
    SyncLogTrace("CMarvoBinarySync::BeginWrite - started %s", id.c_str());
    return true;
  }
  // Done before the check for a stop, so that a replace cut short also leaves its object marked
  // for writing.
  if (m_replaceCode == 2) ReplaceWriteFailed();
  m_currentObjectId.clear();
  if (!m_running.load()) return false;
  SyncLogError("CMarvoBinarySync::BeginWrite - failed, error %u", record.Error);
  SwitchToFailMode(record);
  return false;
}

// Starts deleting on the phone. EndDelete decides by m_replaceCode whether the cache object goes
// as well.
bool CMarvoBinarySync::BeginDelete(const std::string& id) {
  Send(kbKvcCmd_Progress_FileSyncStart, kKvcProgType_Delete, reinterpret_cast<std::uintptr_t>(id.c_str()), 0, 0);
  m_currentObjectId = id;
  KvsErrorRecord record;
  const bool started = CallBusyRetried(kKvsEvent_DeleteDone, record, [&](KvsErrorRecord& error) {
    return m_kvs.DeleteObject(m_channel, id.c_str(), m_category, &CSyncBase::KvsCallback, KvsUser(), &error);
  });
  if (started) {
    SyncLogTrace("CMarvoBinarySync::BeginDelete - started %s", id.c_str());
    return true;
  }
  if (!m_running.load()) return false;
  SyncLogError("CMarvoBinarySync::BeginDelete - failed, error %u", record.Error);
  SwitchToFailMode(record);
  return false;
}

bool CMarvoBinarySync::BeginUnlockMobile() {
  KvsErrorRecord record;
  const bool started = CallBusyRetried(kKvsEvent_UnlockDone, record, [&](KvsErrorRecord& error) {
    return m_kvs.UnlockMobile(m_channel, &CSyncBase::KvsCallback, KvsUser(), &error);
  });
  if (started) return true;
  if (!m_running.load()) return false;
  SyncLogError("CMarvoBinarySync::BeginUnlockMobile - failed, error %u", record.Error);
  // The synchronisation ends by itself after this failure: the caller is
  // told, and told that no answer is awaited.
  ReportFailure(record, kSycFail_NoAnswer);
  return false;
}

// Replaces the phone's copy by the PC's in two steps, write first and delete second, so the phone
// is not left without a copy if the run ends in between. m_replaceCode goes from 2 (writing) to 4
// (deleting) and back to 0.
bool CMarvoBinarySync::StartReplace(CObjectItem* item, std::uint32_t index) {
  // EndWrite gives the object the phone's new id, so the old one is kept here for the delete.
  m_replaceOldId = item->get_ObjectID();
  m_indexDevice = index;
  m_replaceCode = 2;
  SetRunState(RS_WAIT_IO_MOBILE);
  const bool started = BeginWrite(m_replaceOldId, item->get_ScreenName(), item->get_FileExtension(),
                                  TransferedPath(item), PreviewPath(item));
  if (started) SyncLogTrace("CMarvoBinarySync - replace %s: the PC copy is written first", m_replaceOldId.c_str());
  return started;
}

// Deletes the phone's former copy by its old id. The code stays 4 until the delete has completed,
// so a Retry after a failure starts the delete again and not the write.
bool CMarvoBinarySync::StartReplaceDelete() {
  SetRunState(RS_WAIT_IO_MOBILE);
  const bool started = BeginDelete(m_replaceOldId);
  if (started) SyncLogTrace("CMarvoBinarySync - replace: the phone's old %s is deleted", m_replaceOldId.c_str());
  return started;
}

void CMarvoBinarySync::ReplaceWriteFailed() {
  // The phone still holds its copy; the PC copy is written again later.
  if (CObjectItem* item = CacheObjectById(m_replaceOldId)) {
    // Remembers the object and its states for a Retry, which puts them back in ApplyAnswer.
    m_failedReplaceId = m_replaceOldId;
    m_failedReplaceCache = item->get_CacheState();
    m_failedReplaceSync = item->get_SyncState();
    // With these two marks the update phase writes the object as a new one unless a Retry restores
    // it first.
    item->put_CacheState(CCommonDefs::CacheState_NEW);
    item->put_SyncState(CCommonDefs::SyncState_TO_SYNC);
  }
  // The delete half must not follow a failed write: it would remove the phone's only copy.
  m_replaceCode = 0;
  m_replaceOldId.clear();
}

// ---- completions -------------------------------------------------------------

void CMarvoBinarySync::ListDone(bool full, std::vector<PhoneEntry>& list) {
  // From here on a failure is answered at the entry concerned instead of with a new listing.
  m_listReceived = true;
  m_list = std::move(list);
  // The old anchor leaves the root file on disk before the cache changes:
  // a run cut off from here on is followed by a full synchronisation,
  // which compares both lists, never by a partial one from that anchor.
  (void)m_device->PutSyncPoint(m_category, "");
  SaveRootFile("ListDone");
  SaveDeviceFile("ListDone");
  m_indexDevice = 0;
  m_indexCache = 0;
  // Selects the automaton and the phase variable for the rest of the run.
  m_partial = !full;
  if (full) {
    m_fullState = FSA_PREPARE_CACHE;
  } else {
    m_partialState = PSA_PREPARE_CACHE;
  }
  SyncLogTrace("CMarvoBinarySync::ListDone - %zu entries, %s", m_list.size(), full ? "full" : "partial");
  SetRunState(RS_STEP);
}

// Finishes a read: puts the two parts under their right names, makes the original and work files,
// and only then marks the object as downloaded. A run cut off earlier leaves it marked as not
// downloaded, and the next run's prepare phase removes it.
void CMarvoBinarySync::EndRead() {
  CObjectItem* item = ObjectOfOperation();
  if (!item) {
    SyncLogError("CMarvoBinarySync::EndRead - Fail cannot find object at: %u with cat=%X", m_indexCache, m_category);
    FailWith(kSycError_ObjectNotFound, "Object not found");
    return;
  }
  const std::filesystem::path transferred = LocalPath(TransferedPath(item));
  if (!SwapReadParts(transferred, LocalPath(PreviewPath(item))) || !UpdateCacheFile(item)) {
    FailWith(kSycError_CacheFile, "The object's files could not be made in the cache.");
    return;
  }
  item->put_SyncState(CCommonDefs::SyncState_SYNC);
  item->put_CacheState(CCommonDefs::CacheState_DL);
  SaveDeviceFile("EndRead");
  // A copy of the id, so the pointer handed to Send stays good during the call.
  const std::string id = item->get_ObjectID();
  Send(kbKvcCmd_Progress_FileSyncDone, kSycResult_Done, kKvcProgType_Read, reinterpret_cast<std::uintptr_t>(id.c_str()),
       0);
  SyncLogTrace("CMarvoBinarySync::EndRead - Sync+DL %s", id.c_str());
  m_currentObjectId.clear();
  ResumeOnIO();
}

// Finishes a write: the object takes the id the phone gave it and counts as in sync.
void CMarvoBinarySync::EndWrite(const std::string& newId) {
  CObjectItem* item = ObjectOfOperation();
  if (!item) {
    if (m_replaceCode == 2) ReplaceWriteFailed();
    FailWith(kSycError_ObjectNotFound, "Cannot find object.");
    return;
  }
  // The id comes from the phone and becomes the object's key in the cache, so it is checked before
  // anything is changed.
  if (!names::IsAcceptedObjectId(newId)) {
    if (m_replaceCode == 2) ReplaceWriteFailed();
    FailWith(kSycError_CreateObject, "The phone gave the written object an unusable id.");
    return;
  }
  item->put_SyncState(CCommonDefs::SyncState_SYNC);
  item->put_CacheState(CCommonDefs::CacheState_DL);
  const std::string oldId = item->get_ObjectID();
  item->put_ObjectID(newId);
  // The phone's id of the object is on disk at once: a run cut off later
  // finds it and never writes the object a second time.
  SaveDeviceFile("EndWrite");
  m_currentObjectId.clear();
  SyncLogTrace("CMarvoBinarySync::EndWrite - Sync+DL - OID old %s -> new %s", oldId.c_str(), newId.c_str());
  Send(kbKvcCmd_Progress_FileSyncDone, kSycResult_Done, kKvcProgType_Write,
       reinterpret_cast<std::uintptr_t>(newId.c_str()), 0);
  // Only a warning, as the phone already has the object; a failure here would invite a Retry that
  // writes it a second time.
  if (!UpdateCacheFile(item)) SyncLogWarning("CMarvoBinarySync::EndWrite - the written file was not copied back");
  // For a replace this goes on to the delete half; otherwise it moves to the next entry.
  ResumeOnIO();
}

// Finishes a delete. In a replace only the phone's old copy was meant: the cache object lives on
// under its new id and must not be removed.
void CMarvoBinarySync::EndDelete() {
  if (m_replaceCode == 4) {
    SyncLogTrace("CMarvoBinarySync::EndDelete - Skip delete during Copy2Me");
    ResumeOnIO();
    return;
  }
  // Taken before anything changes the run state; it tells whether the phone's list or the cache
  // was being walked.
  const bool phoneList = HasRunState(GetRunState(), 0x1110);
  CObjectItem* item = ObjectOfOperation();
  if (item) {
    const std::string id = item->get_ObjectID();
    SyncLogTrace("CMarvoBinarySync::EndDelete - %s", id.c_str());
    Send(kbKvcCmd_Progress_FileSyncDone, kSycResult_Done, kKvcProgType_Delete,
         reinterpret_cast<std::uintptr_t>(id.c_str()), 0);
    (void)m_device->RemoveObject(id, true);
    SaveDeviceFile("EndDelete");
    // The removal moved the next object into this place, and ResumeOnIO adds one. Taking one off
    // first keeps that object from being passed over. An index into the phone's list needs no such
    // correction.
    if (!phoneList) --m_indexCache;
  } else {
    SyncLogWarning("CMarvoBinarySync::EndDelete - don't find object to delete.");
  }
  m_currentObjectId.clear();
  ResumeOnIO();
}

// Stores the new sync point as the last step of a successful run. If the run ends between the two
// saves, the point on disk is still the empty one from ListDone, so the next run is a full one and
// nothing is missed.
void CMarvoBinarySync::AleaDone(const std::string& syncPoint) {
  // The device file first, then the anchor that speaks for it.
  SaveDeviceFile("AleaDone");
  (void)m_device->PutSyncPoint(m_category, syncPoint);
  SaveRootFile("AleaDone");
  m_prevAutomatState = m_automatState;
  m_result = kSycResult_Done;
  m_automatState = SA_BEGINSYNC_DONE;
  SetRunState(RS_STEP);
}

// A failed save is logged and the run goes on; the step's name shows where it happened.
void CMarvoBinarySync::SaveDeviceFile(const char* step) {
  if (!m_device->UpdateConfig()) SyncLogWarning("CMarvoBinarySync::%s - the device file was not saved", step);
}

// A device without a root counts as a failed save and does not stop the run.
void CMarvoBinarySync::SaveRootFile(const char* step) {
  ICacheRoot* root = m_device->get_Parent();
  if (root == nullptr || !root->UpdateConfig())
    SyncLogWarning("CMarvoBinarySync::%s - the root file was not saved", step);
}

// Moves on after a finished operation: picks the index that belongs to the waiting state, adds one
// and returns to that phase.
void CMarvoBinarySync::ResumeOnIO() {
  if (m_replaceCode == 2) {
    // The index is left alone, so StartPhoneListStep finds code 4 on the same entry and starts the
    // delete.
    m_replaceCode = 4;
    SyncLogTrace("CMarvoBinarySync::ResumeOnIO - Replace_Write -> Replace_Delete");
    // The same entry again, now for the delete half (also after a conflict
    // answered CopyTE2ME, whose object now carries the phone's new id).
    ActivePhase() = m_partial ? PSA_MOBILE_TO_CACHE : FSA_MOBILE_TO_CACHE;
    SetRunState(RS_STEP);
    return;
  }
  const std::uint32_t state = GetRunState();
  if (HasRunState(state, 0x1110)) {
    ++m_indexDevice;
    ActivePhase() = m_partial ? PSA_MOBILE_TO_CACHE : FSA_MOBILE_TO_CACHE;
  } else if (HasRunState(state, 0x2110)) {
    ++m_indexCache;
    ActivePhase() = m_partial ? PSA_UPDATE_CACHE : FSA_UPDATE_CACHE;
  } else {
    SyncLogError("CMarvoBinarySync::ResumeOnIO - no operation waited for (run state %X)", state);
  }
  m_replaceCode = 0;
  m_replaceOldId.clear();
  SetRunState(RS_STEP);
}

// ---- failures, conflicts, events --------------------------------------------

void CMarvoBinarySync::SwitchToFailMode(const KvsErrorRecord& record) {
  // Set before the event goes out, because ResumeOnQuery accepts an answer only in a state that
  // waits for one. The interrupted state is put aside for ApplyAnswer, so a second call before an
  // answer would lose it.
  SetRunState(RS_FAILED);
  m_prevAutomatState = m_automatState;
  m_automatState = SA_SYNC_FAIL;
  ReportFailure(record, kSycFail_AnswerAwaited);
}

// Reports a failure without touching the states, which lets BeginUnlockMobile use it while the run
// goes on to its end. The event carries a pointer to the local copy, which is valid only during
// Send.
void CMarvoBinarySync::ReportFailure(const KvsErrorRecord& record, std::uint32_t answer) {
  KvsErrorRecord copy = record;
  copy.AddInfo[sizeof copy.AddInfo - 1] = '\0';
  SyncLogError("CMarvoBinarySync::SwitchToFailMode - an error occurs. id=%u, extid=%u, addinfos=%s", copy.Error,
               copy.ExtError, copy.AddInfo);
  Send(kbKvcCmd_SyncFail, reinterpret_cast<std::uintptr_t>(&copy), copy.Error == kKvsError_PhoneError ? 1 : 0, 0,
       answer);
}

void CMarvoBinarySync::FailWith(std::uint32_t error, const char* text) {
  SwitchToFailMode(MakeSyncError(error, text));
}

// Puts a conflict to the user and stops the run until the answer. The waiting state comes before
// the event, so an answer given at once is accepted.
void CMarvoBinarySync::QueryConflict(std::uint32_t index, const std::string& id) {
  SetRunState(RS_WAIT_QUERY);
  if (InPhoneListPhase())
    m_indexDevice = index;
  else
    m_indexCache = index;
  m_queryRunState = RS_WAIT_QUERY;
  Send(kbKvcCmd_Conflict, reinterpret_cast<std::uintptr_t>(id.c_str()), 0, 0, 0);
}

// Tells the caller which object is being looked at. The code depends on phase and mode, so the
// phase variable must be right before the call.
void CMarvoBinarySync::ReportItem(const std::string& name, std::uint32_t index, std::uint32_t count,
                                  const std::string& id) {
  const std::uint32_t phase = ActivePhase();
  std::uint32_t code = 0;
  if (HasBits(phase, m_partial ? PSA_PREPARE_CACHE : FSA_PREPARE_CACHE))
    code = m_partial ? kbKvcCmd_Progress_PartialPrepareCache : kbKvcCmd_Progress_FullPrepareCache;
  else if (HasBits(phase, m_partial ? PSA_MOBILE_TO_CACHE : FSA_MOBILE_TO_CACHE))
    code = m_partial ? kbKvcCmd_Progress_PartialMobileToCache : kbKvcCmd_Progress_FullMobileToCache;
  else
    code = m_partial ? kbKvcCmd_Progress_PartialUpdateCache : kbKvcCmd_Progress_FullUpdateCache;
  // Names are cut to 127 bytes plus the terminator. Both text pointers are meant for the length of
  // the Send call.
  char copy[128];
  std::snprintf(copy, sizeof copy, "%s", name.c_str());
  Send(code, reinterpret_cast<std::uintptr_t>(copy), index, count, reinterpret_cast<std::uintptr_t>(id.c_str()));
}

// Looks for a cache object still waiting to be written that matches the phone's unknown entry in
// name, size and extension. The first match takes over the phone's id. An entry without a size or
// name is too vague to match.
bool CMarvoBinarySync::AdoptInterruptedWrite(const PhoneEntry& entry) {
  if (entry.size == KVS_NO_VALUE || entry.name.empty()) return false;
  const std::uint32_t count = CacheCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    CObjectItem* item = CacheObjectAt(i);
    if (!item || !HasBits(item->get_CacheState(), CCommonDefs::CacheState_NEW) ||
        !HasBits(item->get_SyncState(), CCommonDefs::SyncState_TO_SYNC))
      continue;
    const std::string extension = item->get_FileExtension();
    const bool sameExtension =
        extension.size() == entry.extension.size() &&
        std::equal(extension.begin(), extension.end(), entry.extension.begin(), [](char a, char b) {
          // The casts are needed because tolower must not be given a negative char, as a letter
          // outside ASCII can be.
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    if (item->get_ScreenName() != entry.name || item->get_Size() != entry.size || !sameExtension) continue;
    // A write the last run saw reach the phone but could not record (cut
    // off before the device file took the phone's id): the phone's object
    // is that one, so it is neither written again nor listed twice.
    SyncLogWarning("CMarvoBinarySync::FullSync_ProcessDeviceList - %s is the phone's %s, written by a run cut off",
                   item->get_ObjectID().c_str(), entry.objectId.c_str());
    item->put_ObjectID(entry.objectId);
    item->put_CacheState(CCommonDefs::CacheState_DL);
    item->put_SyncState(CCommonDefs::SyncState_SYNC);
    if (HasSyncValue(entry.checksum)) item->put_Checksum(entry.checksum);
    SaveDeviceFile("FullSync_ProcessDeviceList");
    return true;
  }
  return false;
}

// Adds a cache object for a phone entry. Its marks, SYNC and NOT_DL, make the update phase read
// the files. False means that the run has already been switched to the failed state.
bool CMarvoBinarySync::CreateObjectItem(const PhoneEntry& entry) {
  CObjectItem* item = nullptr;
  // The cache's AddObject refuses ids and extensions that could leave the
  // device folder or break its files: such an entry is a failed item.
  const std::uint32_t checksum = HasSyncValue(entry.checksum) ? entry.checksum : 0;
  // An unknown size or checksum is stored as 0, and an entry without a name is shown by its id.
  const std::uint32_t size = entry.size == KVS_NO_VALUE ? 0 : entry.size;
  if (!m_device->AddObject(entry.objectId, entry.name.empty() ? entry.objectId : entry.name, entry.extension,
                           m_category, size, checksum, item) ||
      !item) {
    FailWith(kSycError_CreateObject, "CreateObjectItem fail.");
    return false;
  }
  item->put_CacheState(CCommonDefs::CacheState_NOT_DL);
  item->put_SyncState(CCommonDefs::SyncState_SYNC);
  return true;
}

// Replaces a cache object by a fresh one for the same phone entry. The entry belongs to m_list, so
// it stays valid when the cache object goes.
bool CMarvoBinarySync::RecreateFromEntry(const PhoneEntry& entry, bool report) {
  // The old object's files go with it: the new one gets files of its own.
  (void)m_device->RemoveObject(entry.objectId, true);
  if (report) ReportItem(entry.name, m_indexDevice, static_cast<std::uint32_t>(m_list.size()), entry.objectId);
  return CreateObjectItem(entry);
}

// Makes the original and the work file from the transferred one. The second copy is tried even if
// the first fails, and the result is true only if both were made.
bool CMarvoBinarySync::UpdateCacheFile(CObjectItem* item) {
  const std::string folder = item->get_RepositoryFullPath();
  const std::filesystem::path transferred = LocalPath(folder + item->get_TransferedFileName());
  const std::filesystem::path original = LocalPath(folder + item->get_OriginalFileName());
  const std::filesystem::path work = LocalPath(folder + item->get_WorkFileName());
  bool copied = true;
  if (!plat::CopyFileTo(transferred, original, false)) {
    SyncLogWarning("CMarvoBinarySync::UpdateCacheFile - Fail to copy Transfered to Original");
    copied = false;
  }
  if (!plat::CopyFileTo(transferred, work, false)) {
    SyncLogWarning("CMarvoBinarySync::UpdateCacheFile - Fail to copy Transfered to Work");
    copied = false;
  }
  MakeWritable(transferred);
  MakeWritable(original);
  MakeWritable(work);
  return copied;
}

// Clears what belongs to the finished run and gives the list's memory back. The delete mode stays.
// The idle state comes last, as BeginSync takes it as the sign that a new run may start.
void CMarvoBinarySync::EndSync() {
  m_list.clear();
  m_list.shrink_to_fit();
  m_partialState = 0;
  m_fullState = 0;
  m_prevAutomatState = 0;
  m_indexDevice = 0;
  m_indexCache = 0;
  m_partial = false;
  m_category = 0;
  m_replaceCode = 0;
  m_replaceOldId.clear();
  SetRunState(RS_IDLE);
}

// ---- look-ups ---------------------------------------------------------------

bool CMarvoBinarySync::InPhoneListPhase() const {
  const std::uint32_t phase = m_partial ? m_partialState : m_fullState;
  return HasBits(phase, m_partial ? PSA_MOBILE_TO_CACHE : FSA_MOBILE_TO_CACHE);
}

// A category that cannot be counted is treated as empty, so the walks over it end at once.
std::uint32_t CMarvoBinarySync::CacheCount() const {
  std::uint32_t count = 0;
  return m_device->GetObjectsCount(m_category, count) ? count : 0;
}

// Null when the index does not lead to an object; the walks pass over such a place.
CObjectItem* CMarvoBinarySync::CacheObjectAt(std::uint32_t index) const {
  CObjectItem* item = nullptr;
  return m_device->GetObjectAt(m_category, index, item) ? item : nullptr;
}

CObjectItem* CMarvoBinarySync::CacheObjectById(const std::string& id) const {
  CObjectItem* item = nullptr;
  return m_device->GetObjectByOID(id, item) ? item : nullptr;
}

// Finds the cache object a completion belongs to. During the phone list the index counts phone
// entries, not cache objects, so the remembered id is used; in the update phase m_indexCache
// points at the object itself.
CObjectItem* CMarvoBinarySync::ObjectOfOperation() const {
  if (HasRunState(GetRunState(), 0x1110)) return CacheObjectById(m_currentObjectId);
  return CacheObjectAt(m_indexCache);
}

std::string CMarvoBinarySync::TransferedPath(const CObjectItem* item) const {
  return item->get_RepositoryFullPath() + item->get_TransferedFileName();
}

std::string CMarvoBinarySync::PreviewPath(const CObjectItem* item) const {
  return item->get_RepositoryFullPath() + item->get_TransferedPreviewFileName();
}

}  // namespace kvcache
