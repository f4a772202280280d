#pragma once
// CMarvoBinarySync: the synchroniser of the maker's phones. One
// synchronisation of one category runs as an automaton on the worker:
//
//   SA_BEGIN_SYNC      the category's sync point read, the phone's list
//                      asked for (wait)
//   SA_SYNCHRONIZE     the phases of a full or a partial synchronisation:
//                      PREPARE_CACHE, MOBILE_TO_CACHE (phone entries against
//                      the cache: downloads noted, replacements, deletions,
//                      conflicts), UPDATE_CACHE (cache objects: writes,
//                      removals, archives, downloads)
//   SA_RESET_ALEA      a new sync point asked for (wait)
//   SA_BEGINSYNC_DONE  the phone unlocked (wait)
//   SA_ENDSYNC_DONE    the date stored, kbKvcCmd_SyncDone sent, idle.
//
// A failure (kbKvcCmd_SyncFail) or a conflict (kbKvcCmd_Conflict) waits for
// the caller's answer; every phone operation waits for its completion. A
// busy channel (2022) is asked again, 40 ms apart, 300 calls in all.
//
// Decisions that keep data safe:
//  - A PC version replacing the phone's is written first and the phone's
//    old object deleted only afterwards; a failed write leaves the object
//    NEW and TO_SYNC, so that it is written again.
//  - A PC change replaces the phone's object without asking only when both
//    sides have a checksum and the phone's is unchanged (or, in a partial
//    synchronisation, when the phone lists the object unchanged);
//    otherwise the caller is asked.
//  - A cache object replaced by a newer phone object leaves none of its
//    files behind.
//  - A downloaded object whose files cannot be made stays NOT_DL and the
//    failure is reported.
//  - A conflict left as it is ("leave both") keeps the PC's object as it is
//    for the next synchronisation to ask again, instead of archiving it.
//  - Size and checksum KVS_NO_VALUE (and checksum 0) mean none: never equal,
//    never taken over.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cache/kvsyncl/SyncBase.h"
#include "kvcomml/KvsExports.h"

namespace kvcache {

class CObjectItem;

class CMarvoBinarySync : public CSyncBase {
 public:
  CMarvoBinarySync(std::uint32_t reference, std::uint32_t channel, ICacheDevice* device,
                   const KvsObjectFunctions& functions);
  ~CMarvoBinarySync() override;

  void Step() override;
  bool BeginSync(std::uint32_t category) override;
  bool ResumeOnQuery(std::uint32_t action) override;
  void SetDeleteMode(std::uint32_t mode) override;
  void OnKvsEvent(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) override;

  // One phone entry as the synchroniser keeps it.
  struct PhoneEntry {
    std::uint32_t action = 0;
    std::string objectId;
    std::string name;
    std::string extension;
    std::uint32_t size = KVS_NO_VALUE;
    std::uint32_t checksum = KVS_NO_VALUE;
  };

 private:
  // What the channel library's thread or the caller hand over to the worker.
  struct HandOver {
    std::uint32_t awaitedCode = 0;  // the completion the worker waits for
    bool hasCompletion = false;
    std::uint32_t code = 0;
    KvsErrorRecord record{};
    bool fullList = false;
    std::vector<PhoneEntry> list;
    std::string text;
    bool hasAnswer = false;
    std::uint32_t action = 0;
  };

  void ApplyHandOver();
  void ApplyCompletion(HandOver& done);
  void ApplyAnswer(std::uint32_t action);

  void SyncAutomat();
  void FullSyncAutomat();
  void PartialSyncAutomat();
  void PFSync_PrepareCache();
  // The skip and a pending delete half of a replace; true when the step
  // stops there.
  bool StartPhoneListStep();
  void FullSync_ProcessDeviceList();
  void PartialSync_ProcessDeviceList();
  void PFSync_UpdateCache();
  void FullSync_ResumeMTC();

  // Phone operations; false when not started (the failure is reported).
  bool BeginRead(const std::string& id, const std::string& transferred, const std::string& preview);
  bool BeginWrite(const std::string& id, const std::string& name, const std::string& extension,
                  const std::string& transferred, const std::string& preview);
  bool BeginDelete(const std::string& id);
  bool BeginUnlockMobile();
  template <class Call>
  bool CallBusyRetried(std::uint32_t completion, KvsErrorRecord& record, Call&& call);
  // Replacing the phone's object by the cache's (write, then delete).
  bool StartReplace(CObjectItem* item, std::uint32_t index);
  bool StartReplaceDelete();
  void ReplaceWriteFailed();

  void ListDone(bool full, std::vector<PhoneEntry>& list);
  void EndRead();
  void EndWrite(const std::string& newId);
  void EndDelete();
  void AleaDone(const std::string& syncPoint);
  void ResumeOnIO();
  // The device file or the root file written now; a failure is traced
  // (the run goes on: the next one reconciles from the files on disk).
  void SaveDeviceFile(const char* step);
  // A phone entry unknown to the cache that is the cache's own new object
  // written by a run cut off before it stored the phone's id (same name,
  // extension and size): that object takes the id. False when none is.
  bool AdoptInterruptedWrite(const PhoneEntry& entry);
  void SaveRootFile(const char* step);
  void SwitchToFailMode(const KvsErrorRecord& record);
  void ReportFailure(const KvsErrorRecord& record, std::uint32_t answer);
  void FailWith(std::uint32_t error, const char* text);
  void QueryConflict(std::uint32_t index, const std::string& id);
  void ReportItem(const std::string& name, std::uint32_t index, std::uint32_t count, const std::string& id);
  bool CreateObjectItem(const PhoneEntry& entry);
  bool RecreateFromEntry(const PhoneEntry& entry, bool report);
  bool UpdateCacheFile(CObjectItem* item);
  void EndSync();

  [[nodiscard]] bool InPhoneListPhase() const;
  [[nodiscard]] std::uint32_t& ActivePhase() { return m_partial ? m_partialState : m_fullState; }
  [[nodiscard]] std::uint32_t CacheCount() const;
  [[nodiscard]] CObjectItem* CacheObjectAt(std::uint32_t index) const;
  [[nodiscard]] CObjectItem* CacheObjectById(const std::string& id) const;
  [[nodiscard]] CObjectItem* ObjectOfOperation() const;
  [[nodiscard]] std::string TransferedPath(const CObjectItem* item) const;
  [[nodiscard]] std::string PreviewPath(const CObjectItem* item) const;

  std::uint32_t m_partialState = 0;
  std::uint32_t m_fullState = 0;
  std::uint32_t m_automatState = 0;
  std::uint32_t m_prevAutomatState = 0;
  std::uint32_t m_action = 0;
  std::vector<PhoneEntry> m_list;
  std::uint32_t m_indexDevice = 0;
  std::uint32_t m_indexCache = 0;
  bool m_partial = false;
  bool m_listReceived = false;
  bool m_skip = false;
  bool m_deleteMode = false;
  std::uint32_t m_queryRunState = 0;
  std::uint32_t m_result = 0;
  std::uint32_t m_replaceCode = 0;  // 0 none, 2 the PC copy is being written, 4 the old phone copy is deleted
  std::string m_replaceOldId;
  // The replace whose write failed, as it stood before: Retry runs it
  // again (the object's states back, a conflict's answer again).
  std::string m_failedReplaceId;
  std::uint32_t m_failedReplaceCache = 0, m_failedReplaceSync = 0;
  std::uint32_t m_conflictAction = 0;  // the last answer to a conflict
  std::string m_currentObjectId;
  std::uint32_t m_category = 0;

  std::mutex m_handOverLock;
  HandOver m_handOver;
};

}  // namespace kvcache
