/*
 * Runs one phone connection, from opening the port to handing results to the caller's callback. An
 * open starts the analyzer, the input buffer and the task; StartOperation registers a callback and
 * starts a command on the task, whose results come back through ReportProgress, AddReceivedRecord,
 * SetAction and finally EndOfCommand. Opens are counted under m_Lock, the device manager's lock
 * covers starting and judging commands, and m_OperationMutex guards the callback, its event codes
 * and the object list. PresenceCheck uses the same task for initialisation and probes, which have
 * no callback and are told apart by m_FinishedCode.
 */
#include "kvcomml/DeviceChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "commserver/frameworklib/BootTime.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/devices/DeviceRecords.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "platform/clock/Clock.h"

namespace DeviceManagment {

namespace {

// The channel whose caller's callback this thread is running (a callback
// on the task's thread that closes its own channel must not wait for that
// thread).
thread_local CDeviceChannel* t_ChannelInCallback = nullptr;

// Marks this thread as running a callback of the channel. The earlier mark is put back at the end,
// so nested callbacks, even of different channels, unwind correctly.
class ChannelCallbackScope {
 public:
  explicit ChannelCallbackScope(CDeviceChannel* channel) : m_Previous(t_ChannelInCallback) { t_ChannelInCallback = channel; }
  ~ChannelCallbackScope() { t_ChannelInCallback = m_Previous; }
  ChannelCallbackScope(const ChannelCallbackScope&) = delete;
  ChannelCallbackScope& operator=(const ChannelCallbackScope&) = delete;

 private:
  CDeviceChannel* m_Previous;
};

// Copies at most capacity - 1 characters and always terminates, so capacity must be at least 1.
// With capacity 4, "abcdef" becomes "abc"; a null text gives an empty field.
void CopyObjectId(char* field, std::size_t capacity, const char* text) {
  const std::size_t n = text == nullptr ? 0 : std::min(std::strlen(text), capacity - 1);
  if (n > 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

// The comparison is bounded by the record's field, so it does not read past it, and a null id
// matches an empty one.
bool SameObjectId(const KvsObjectEntry& record, const char* objectId) {
  return std::strncmp(record.ObjectId, objectId == nullptr ? "" : objectId, sizeof record.ObjectId) == 0;
}

// A system time in the form the channel keeps its last activity.
std::uint64_t ChannelNow() {
  const std::uint64_t now = FBootTime();
  // Zero is kept for "no recent activity", which EndOfCommand stores after an error, so a real
  // time is never 0.
  return now == 0 ? 1 : now;
}

}  // namespace

// The detected channel must not be null. The input buffer receives the output buffer's raw
// pointer, so m_Output has to be constructed before m_Input, which follows the order of the
// members in the class.
CDeviceChannel::CDeviceChannel(CDetectedChannel* detected)
    : m_Detected(detected),
      m_Output(std::make_unique<TransportLayer::COutputBuffer>(detected->get_PortInterface())),
      m_Input(std::make_unique<TransportLayer::CInputBuffer>(detected->get_PortInterface(), m_Output.get())),
      m_Analyzer(std::make_unique<CATInputAnalyzer>()),
      m_Task(std::make_unique<CATTask>(this)) {
  m_Error.cbSize = sizeof(KvsErrorRecord);
  m_Analyzer->put_Channel(this);
}

// Everything that runs is stopped before anything is freed. The analyzer loses its pointer to the
// channel before the parts behind that pointer go, and the input buffer is freed before the output
// buffer it points to.
CDeviceChannel::~CDeviceChannel() {
  m_Task->StopProcessing();
  m_Input->Stop();
  m_Analyzer->StopProcessing();
  m_Analyzer->put_Channel(nullptr);
  m_Task.reset();
  m_Input.reset();
  m_Output.reset();
  m_ObjectList.clear();
  m_Analyzer.reset();
}

void CDeviceChannel::SetContexts(const char* name) {
  put_LogContext(name);
  m_Task->put_LogContext(name);
  m_Input->put_ContextName(name);
  m_Analyzer->put_LogContext(name);
  if (TransportLayer::CCommSerial* port = m_Detected->get_PortInterface()) port->put_ContextName(name);
}

// --- open and close ---------------------------------------------------------

bool CDeviceChannel::StartProcessing(std::uint32_t mode) {
  System::Threading::CMonitorLock lock(m_Lock);
  TransportLayer::CCommSerial* port = m_Detected->get_PortInterface();
  // Further opens only raise the count and keep the mode of the first, so their mode argument has
  // no effect. Three opens need three calls of StopProcessing before the port is closed.
  if (m_OpenCount.load() > 0) {
    m_OpenCount.fetch_add(1);
    return true;
  }
  if (port == nullptr) return false;
  const std::uint32_t previous = m_State.load();
  m_State.store(ChannelState_Connecting);
  if (!port->Open()) {
    // A failed open puts the earlier state back and leaves the count at 0, so it needs no matching
    // close.
    m_State.store(previous);
    return false;
  }
  // A task thread left running by a callback that closed its channel serves
  // this open.
  m_bTaskStopPending.store(false);
  m_bNewPhone.store(false);
  // The mode is stored before the threads start, so they find the final state and not the
  // connecting one.
  m_State.store(mode);
  if ((mode & ChannelState_Commands) == ChannelState_Commands) {
    SetContexts("ATAnal");
    // Each first open for commands must initialise the phone again: EnsureInitialised acts on this
    // flag and StartOperation answers busy until EndOfCommand sets it.
    m_bReady.store(false);
  } else {
    SetContexts("Detect");
  }
  (void)m_Analyzer->StartThread();
  m_Input->Start();
  (void)m_Task->StartProcessing();
  m_OpenCount.fetch_add(1);
  plat::Sleep(20);
  return true;
}

void CDeviceChannel::StopProcessing() {
  // The log context is copied first because SetContexts renames it below, and the closing messages
  // should still carry the old name.
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "IN CDeviceChannel::StopProcessing with OpenCount=%d",
                  m_OpenCount.load());
  bool last = false;
  {
    System::Threading::CMonitorLock lock(m_Lock);
    if (m_OpenCount.load() > 0) {
      // fetch_sub returns the count before the subtraction, so 1 means this was the last open. A
      // stop without an open leaves the count at 0 and tears nothing down.
      last = m_OpenCount.fetch_sub(1) == 1;
    } else {
      m_OpenCount.store(0);
    }
    // Not free again before the threads have ended: a new open waits.
    if (last) m_State.store(ChannelState_Connecting);
  }
  if (last) {
    SetContexts("no ctx");
    // A thread cannot wait for its own end, so a close made from inside the callback has to leave
    // the task running.
    const bool onOwnTask = t_ChannelInCallback == this;
    if (onOwnTask) {
      // Called from the caller's callback on the task's own thread: that
      // thread ends later (the discovery thread or the next open).
      m_bTaskStopPending.store(true);
    } else {
      m_Task->StopProcessing();
    }
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CDeviceChannel::StopProcessing before stop ATAnalyzer processing");
    m_Analyzer->StopProcessing();
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CDeviceChannel::StopProcessing before stop inOperations.");
    // The input buffer works on the port, so it is stopped before the port is closed.
    m_Input->Stop();
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CDeviceChannel::StopProcessing before close port.");
    if (TransportLayer::CCommSerial* port = m_Detected->get_PortInterface()) (void)port->Close();
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CDeviceChannel::StopProcessing before reset callback proc.");
    // Completions that begin from here on find no callback, which matters when the task's thread
    // is still running after a close from its own callback.
    ForgetCallback();
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                    "CDeviceChannel::StopProcessing before change state to ChannelState_Disconnected.");
    // Stored last, because FinishPendingStop takes this state as the sign that the close has got
    // this far.
    m_State.store(ChannelState_Disconnected);
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "OUT CDeviceChannel::StopProcessing with OpenCount=%d",
                  m_OpenCount.load());
}

void CDeviceChannel::FinishPendingStop() {
  // On the callback's own thread the stop would wait for itself, so it is left to a later call
  // from another thread.
  if (t_ChannelInCallback == this) return;
  System::Threading::CMonitorLock lock(m_Lock);
  // A channel that was opened again in the meantime is using the task, so it must not be stopped.
  if ((m_State.load() & ChannelState_Disconnected) == 0) return;
  // The exchange lets only one caller carry out the postponed stop.
  if (m_bTaskStopPending.exchange(false)) m_Task->StopProcessing();
}

void CDeviceChannel::WaitLost(std::uint64_t limitMs) {
  // The analyzer is told first, then its thread is given up to limitMs to end. The wait is a poll
  // and may run out with the thread still alive; a limit of 0 does not wait at all.
  m_Analyzer->put_State(States_ChannelLost);
  m_State.store(ChannelState_Lost);
  const std::uint64_t start = FBootTime();
  while (!m_Analyzer->IsThreadEnded() && FBootTime() - start < limitMs) plat::Sleep(1);
  // The state stays "lost" until the close that follows makes the channel
  // free, so no open slips in between.
}

// --- presence ---------------------------------------------------------------

void CDeviceChannel::EnsureInitialised() {
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  if (manager == nullptr) return;
  System::Threading::CMonitorLock lock(manager->get_Lock());
  // Nothing to do once the phone is initialised, and a busy task is left alone. A failed start or
  // a failed exchange leaves m_bReady false, so the next presence check tries again.
  if (m_bReady.load() || !m_Task->IsReady()) return;
  if ((m_State.load() & ChannelState_Commands) != ChannelState_Commands) return;
  ForgetCallback();
  {
    std::lock_guard guard(m_OperationMutex);
    // With no callback and this code, EndOfCommand reports to nobody and does not treat a time-out
    // as a lost channel, as it would for a probe.
    m_FinishedCode = kFinished_Init;
  }
  KvsErrorRecord error{};
  (void)m_Task->BeginInit(&error);
}

void CDeviceChannel::PresenceCheck() {
  // Comes before the lock below because it takes the manager's lock itself and may put the task to
  // work.
  EnsureInitialised();
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  if (manager == nullptr) return;
  System::Threading::CMonitorLock lock(manager->get_Lock());
  if ((m_State.load() & ChannelState_Lost) == ChannelState_Lost && (m_State.load() & ChannelState_Connected) == 0) {
    // Its loss processing joins the channel's threads: never under the
    // device-manager lock, so it goes to the lost queue.
    manager->QueueLostChannel(m_Detected->get_Ref());
    return;
  }
  if ((m_State.load() & ChannelState_Commands) != ChannelState_Commands) return;
  if (m_Analyzer->IsState(States_ChannelLost)) {
    // The port's device went away under an open channel: lost now, not
    // after a probe's time-out.
    manager->QueueLostChannel(m_Detected->get_Ref());
    return;
  }
  const std::uint64_t last = m_LastActivity.load();
  // The last activity is read before the clock, so the unsigned difference does not wrap. A stored
  // 0 makes the difference the whole time since boot, so the probe comes at the next check instead
  // of after an idle period.
  if (ChannelNow() - last <= kProbeIdleMs || !m_Task->IsReady()) return;
  ForgetCallback();
  {
    std::lock_guard guard(m_OperationMutex);
    // EndOfCommand recognises a probe by this code together with the missing callback, so
    // ForgetCallback has to run first.
    m_FinishedCode = kFinished_Probe;
  }
  KvsErrorRecord error{};
  (void)m_Task->BeginIdentify(&error);
}

// --- operations -------------------------------------------------------------

void CDeviceChannel::ForgetCallback() {
  // Takes the mutex itself, so callers release it first. The finished code is left as it is;
  // whoever starts the next exchange sets it.
  std::lock_guard guard(m_OperationMutex);
  m_Callback = nullptr;
  m_User = nullptr;
  m_ProgressCode = 0;
}

// Common path of the caller's operations: checks the channel, resolves the category name,
// registers the callback and lets begin start the command. It returns the command's identifier, or
// 0 when nothing was started. A refusal in the checks leaves the callback of a running operation
// untouched.
std::uint32_t CDeviceChannel::StartOperation(const OperationCodes& codes, KvsCallbackProc callback, const void* user,
                                             KvsErrorRecord* error, const TaskBegin& begin) {
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  if (manager == nullptr) {
    SetKvsError(error, kKvsError_NotConnected);
    return 0;
  }
  // May itself start an initialisation or a probe. The task is then occupied and the caller gets
  // the busy error below, so busy can also mean that no other operation of the caller is running.
  PresenceCheck();
  System::Threading::CMonitorLock lock(manager->get_Lock());
  if ((m_State.load() & ChannelState_Connected) == 0 || (m_State.load() & ChannelState_Disconnected) != 0) {
    SetKvsError(error, kKvsError_NotConnected);
    return 0;
  }
  if (!m_Task->IsReady() || !m_bReady.load()) {
    SetKvsError(error, kKvsError_Busy);
    return 0;
  }
  std::string categoryName;
  if (codes.category != 0) {
    CDevice* device = get_Device();
    if (device != nullptr) categoryName = device->CategoryName(codes.category);
    // An unknown category and a missing device both end here. Category 0 skips the lookup and
    // passes an empty name on.
    if (categoryName.empty()) {
      SetKvsError(error, kKvsError_PhoneError, kKvsExtError_NoCategory);
      return 0;
    }
  }
  {
    std::lock_guard guard(m_OperationMutex);
    // Registered before the command starts, because the task's thread may report progress or
    // completion before begin returns.
    m_Callback = callback;
    m_User = user;
    m_ProgressCode = codes.progress;
    m_FinishedCode = codes.finished;
    // Only a list operation empties the list and the sync point; other operations leave them
    // alone.
    if (codes.finished == kKvsEvent_ListDone) {
      m_ListCategory = codes.category;
      m_SyncPoint.clear();
      m_ObjectList.clear();
    }
  }
  const std::uint32_t identifier = begin(*m_Task, error, categoryName.c_str());
  // A command that did not start will not complete, so the callback must not stay behind for the
  // next exchange to call.
  if (identifier == 0) ForgetCallback();
  return identifier;
}

// Uses the list's progress event but its own finished event, so EndOfCommand passes plain
// arguments and builds no list block.
std::uint32_t CDeviceChannel::ResetAlea(std::uint32_t category, KvsCallbackProc callback, const void* user,
                                        KvsErrorRecord* error) {
  return StartOperation({kKvsEvent_ListProgress, kKvsEvent_ResetAleaDone, category}, callback, user, error,
                        [](CATTask& task, KvsErrorRecord* e, const char* name) { return task.BeginResetAlea(e, name); });
}

std::uint32_t CDeviceChannel::UpdateClock(KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  return StartOperation({kKvsEvent_ClockProgress, kKvsEvent_ClockDone, 0}, callback, user, error,
                        [](CATTask& task, KvsErrorRecord* e, const char*) { return task.BeginUpdateClock(e); });
}

// The progress code 0 makes ReportProgress silent, so the caller hears only of the end.
std::uint32_t CDeviceChannel::UnlockMobile(KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  return StartOperation({0, kKvsEvent_UnlockDone, 0}, callback, user, error,
                        [](CATTask& task, KvsErrorRecord* e, const char*) { return task.BeginUnlockMobile(e); });
}

bool CDeviceChannel::Cancel(std::uint32_t /*commandId*/) {
  if (CDeviceManager::Ref manager = CDeviceManager::Existing()) {
    System::Threading::CMonitorLock lock(manager->get_Lock());
    System::Threading::CMonitorLock task(*m_Task);
  }
  return false;
}

bool CDeviceChannel::IsCommandRunning(std::uint32_t commandId) {
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  // 0 is what StartOperation returns for a command that never started, so it never counts as
  // running.
  if (manager == nullptr || commandId == 0) return false;
  System::Threading::CMonitorLock lock(manager->get_Lock());
  return m_Task->get_CmdStatus() == CmdStatus_Busy && m_Task->get_CommandId() == commandId;
}

// --- completions ------------------------------------------------------------

void CDeviceChannel::ReportProgress(std::uint64_t a1, std::uint64_t a2, std::uint64_t a3) {
  // The callback is copied under the mutex and called after its release, so it may call methods of
  // this channel that take the same mutex.
  KvsCallbackProc callback = nullptr;
  const void* user = nullptr;
  std::uint32_t code = 0;
  {
    std::lock_guard guard(m_OperationMutex);
    callback = m_Callback;
    user = m_User;
    code = m_ProgressCode;
  }
  if (callback == nullptr || code == 0) return;
  ChannelCallbackScope scope(this);
  callback(user, code, static_cast<std::uintptr_t>(a1), static_cast<std::uintptr_t>(a2), static_cast<std::uintptr_t>(a3));
}

KvsObjectList* CDeviceChannel::BuildListBlock() {
  std::lock_guard guard(m_OperationMutex);
  // Entries that were announced but never received are dropped, except those with action 1. From A
  // (action 2, not received), B (action 1, not received) and C (received), the block holds B and
  // C.
  std::erase_if(m_ObjectList, [](const ObjectListEntry& e) { return !e.received && e.record.Action != 1; });
  const std::size_t count = m_ObjectList.size();
  const std::size_t bytes = KvsObjectListBytes(static_cast<std::uint32_t>(count));
  // Null when memory runs out, and the callback then gets a null list. The block comes from calloc
  // and its records from new, so FreeListBlock has to release each in its own way.
  auto* block = static_cast<KvsObjectList*>(std::calloc(1, bytes));
  if (block == nullptr) return nullptr;
  CopyObjectId(block->SyncPoint, sizeof block->SyncPoint, m_SyncPoint.c_str());
  block->Count = static_cast<std::uint32_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* record = new KvsObjectEntry(m_ObjectList[i].record);
    block->Entries[i] = record;
  }
  return block;
}

void CDeviceChannel::FreeListBlock(KvsObjectList* block) {
  if (block == nullptr) return;
  for (std::uint32_t i = 0; i < block->Count; ++i) delete block->Entries[i];
  std::free(block);
}

void CDeviceChannel::EndOfCommand(const KvsErrorRecord& error, std::uint64_t a2, std::uint64_t a3) {
  KvsCallbackProc callback = nullptr;
  const void* user = nullptr;
  std::uint32_t finished = 0;
  {
    std::lock_guard guard(m_OperationMutex);
    callback = m_Callback;
    user = m_User;
    finished = m_FinishedCode;
    m_Error = error;
  }
  // The callback gets a copy with its size filled in, so what it does to the record does not reach
  // m_Error or the checks on error below.
  KvsErrorRecord record = error;
  record.cbSize = sizeof(KvsErrorRecord);
  if (callback != nullptr) {
    ChannelCallbackScope scope(this);
    if (finished == kKvsEvent_ListDone) {
      KvsObjectList* block = BuildListBlock();
      callback(user, kKvsEvent_ListDone, reinterpret_cast<std::uintptr_t>(&record), reinterpret_cast<std::uintptr_t>(block), 0);
      // The block lives only as long as the call: a callback that wants to keep entries has to
      // copy them.
      FreeListBlock(block);
      // This guard ends with the branch, before ForgetCallback takes the same mutex.
      std::lock_guard guard(m_OperationMutex);
      m_ObjectList.clear();
      m_SyncPoint.clear();
    } else {
      callback(user, finished, reinterpret_cast<std::uintptr_t>(&record), static_cast<std::uintptr_t>(a2),
               static_cast<std::uintptr_t>(a3));
    }
    ForgetCallback();
  }
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  if (manager == nullptr) return;
  // Taken only after the callback has returned, so the caller's code does not run under a manager
  // lock taken here.
  System::Threading::CMonitorLock lock(manager->get_Lock());
  // Only a probe can declare the channel lost here. It does so on a time-out or when
  // NoteSerialNumber saw another phone; another error from the same phone still shows that
  // something answers.
  if (callback == nullptr && finished == kFinished_Probe) {
    bool lost = false;
    const std::string ctx = get_LogContext();
    if (error.Error == kKvsError_Timeout) {
      lost = true;
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "%s",
                      m_bNewPhone.load() ? "New phone detected on the channel" : "Timeout detected on the channel");
    } else if (m_bNewPhone.load()) {
      lost = true;
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "New phone detected on the channel");
    } else {
      m_LastActivity.store(ChannelNow());
    }
    if (lost) manager->QueueLostChannel(m_Detected->get_Ref());
  }
  // Applies to every kind of command and has the last word on the activity time. A probe that ends
  // with an error other than a time-out keeps the channel but stores 0 here, so the next presence
  // check probes again.
  if (error.Error == 0) {
    m_bReady.store(true);
    m_LastActivity.store(ChannelNow());
  } else {
    m_LastActivity.store(0);
  }
}

// --- the list's entries -----------------------------------------------------

void CDeviceChannel::AddReceivedRecord(const KvsObjectEntry& record) {
  std::lock_guard guard(m_OperationMutex);
  // With a sync point set, records are appended as they come, without a search for an entry with
  // the same id.
  if (!m_SyncPoint.empty()) {
    m_ObjectList.push_back({true, record});
    return;
  }
  for (ObjectListEntry& entry : m_ObjectList) {
    if (SameObjectId(entry.record, record.ObjectId)) {
      // The action noted earlier by SetAction survives the record's own. If id 5 was noted with
      // action 2 and its record arrives with action 0, the entry holds the received contents with
      // action 2.
      const std::uint32_t action = entry.record.Action;
      entry.record = record;
      entry.record.Action = action;
      entry.received = true;
      return;
    }
  }
  m_ObjectList.push_back({true, record});
}

// Merges a new action with the one held for the same id. Held 1: a new 1 changes nothing, 2 or 3
// replaces the entry. Held 2 or 3: a new 1 removes the entry, 2 replaces it, 3 changes nothing. An
// id not yet in the list is appended.
void CDeviceChannel::SetAction(const char* objectId, std::uint32_t action) {
  std::lock_guard guard(m_OperationMutex);
  auto it = std::find_if(m_ObjectList.begin(), m_ObjectList.end(),
                         [objectId](const ObjectListEntry& e) { return SameObjectId(e.record, objectId); });
  // Builds an entry with only id and action, so replacing an entry with it drops the contents
  // received so far.
  auto fresh = [objectId, action]() {
    ObjectListEntry entry;
    entry.record.cbSize = sizeof(KvsObjectEntry);
    entry.record.Action = action;
    CopyObjectId(entry.record.ObjectId, sizeof entry.record.ObjectId, objectId);
    return entry;
  };
  if (it != m_ObjectList.end() && action >= 1 && action <= 3) {
    // Copied out because the erase below makes the iterator invalid, and the test after it still
    // needs the value.
    const std::uint32_t held = it->record.Action;
    if (action == 1) {
      if (held == 2 || held == 3) m_ObjectList.erase(it);
      if (held == 1 || held == 2 || held == 3) return;
    } else if (action == 2) {
      *it = fresh();
      return;
    } else if (action == 3) {
      if (held == 1) {
        *it = fresh();
        return;
      }
      if (held == 2 || held == 3) return;
    }
  }
  // Reached for a new id, for an action outside 1 to 3, and for 1 or 3 when the held action is
  // none of these.
  m_ObjectList.push_back(fresh());
}

std::vector<CDeviceChannel::ObjectListEntry> CDeviceChannel::ObjectList() {
  // Returns a copy, so the caller can walk it while the task goes on adding records.
  std::lock_guard guard(m_OperationMutex);
  return m_ObjectList;
}

std::string CDeviceChannel::get_SyncPoint() {
  std::lock_guard guard(m_OperationMutex);
  return m_SyncPoint;
}

void CDeviceChannel::put_SyncPoint(const char* text) {
  std::string value = text == nullptr ? std::string() : std::string(text);
  // A text of 70 characters keeps its first 63. Null clears the sync point, which also brings
  // AddReceivedRecord back to merging by id.
  if (value.size() > 63) value.resize(63);
  std::lock_guard guard(m_OperationMutex);
  m_SyncPoint = std::move(value);
}


// --- what the task and the analyzer ask -------------------------------------

CDevice* CDeviceChannel::get_Device() {
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  CDevice* device = nullptr;
  // A device reference of 0 means no device is assigned to the channel yet, so the manager is not
  // asked.
  if (manager == nullptr || m_Detected->get_DevRef() == 0) return nullptr;
  return manager->FindDevice(m_Detected->get_DevRef(), device) ? device : nullptr;
}

bool CDeviceChannel::SamePhone(const char* serialNumber) {
  // Until a command has succeeded there is no confirmed number to compare with, so any phone
  // counts as the same. After that the match is exact, null counts as empty, and without a device
  // only an empty number matches.
  if (!m_bReady.load()) return true;
  CDevice* device = get_Device();
  const std::string held = device != nullptr ? device->get_GeneralInfo().get_SerialNumber() : std::string();
  return held == (serialNumber == nullptr ? "" : serialNumber);
}

void CDeviceChannel::SetFlowControlMode(std::uint32_t mode) {
  m_FlowControlMode.store(mode);
  if (TransportLayer::CCommSerial* port = m_Detected->get_PortInterface()) (void)port->set_FlowControl(TransportLayer::FlowControlHard);
  m_Input->SetLinkValue(mode);
}

TransportLayer::CInputBuffer* CDeviceChannel::get_InputBuffer() { return m_Input.get(); }
TransportLayer::COutputBuffer* CDeviceChannel::get_OutputBuffer() { return m_Output.get(); }
TransportLayer::CCommSerial* CDeviceChannel::get_PortInterface() { return m_Detected->get_PortInterface(); }

void CDeviceChannel::PurgePortAndAbortWait() {
  if (TransportLayer::CCommSerial* port = m_Detected->get_PortInterface()) (void)port->PurgeComm();
  (void)m_Input->AbortWaitPacketOperation(true);
}

kvcomml::CNodeProcessorTable* CDeviceChannel::get_Processors() { return &m_Task->get_Processors(); }
kvcomml::ITransferProgress* CDeviceChannel::get_TransferProgress() { return &m_Task->get_TransferProgress(); }
bool CDeviceChannel::IsOpenForIdentification() {
  // Every bit of the identification mode must be set here, while IsDisconnected is satisfied by
  // any bit of its mask.
  return (m_State.load() & ChannelState_Identification) == ChannelState_Identification;
}

CATInputAnalyzer* CDeviceChannel::get_Analyzer() { return m_Analyzer.get(); }
bool CDeviceChannel::IsDisconnected() { return (m_State.load() & ChannelState_Disconnected) != 0; }
bool CDeviceChannel::HasDevice() { return get_Device() != nullptr; }

kvcomml::CPhoneDriver* CDeviceChannel::get_Driver() {
  CDevice* device = get_Device();
  return device != nullptr ? device->get_Driver() : nullptr;
}

TransportLayer::CCommSerial* CDeviceChannel::get_SerialTransport() { return m_Detected->get_PortInterface(); }

// Has to run before SetDeviceInfo gets the same number, since that method reads this flag. If the
// device holds 123 and the phone answers 124, the flag is set, 124 is not stored, and the end of a
// probe reports the channel lost.
void CDeviceChannel::NoteSerialNumber(const char* imei) { m_bNewPhone.store(!SamePhone(imei)); }

// False only without a device; a serial number that is held back still gives true.
bool CDeviceChannel::SetDeviceInfo(DeviceInfoField field, const char* value) {
  CDevice* device = get_Device();
  if (device == nullptr) return false;
  CDeviceGeneralInfo& info = device->get_GeneralInfo();
  switch (field) {
    case DeviceInfoField::Maker: info.put_Manufacturer(value); break;
    case DeviceInfoField::Model: info.put_Model(value); break;
    case DeviceInfoField::SerialNumber:
      // The number the phone gives is the device's, unless another phone
      // answered on the channel: that one's number is not this device's,
      // and the channel is reported lost instead.
      if (!m_bNewPhone.load()) info.put_SerialNumber(value);
      break;
    case DeviceInfoField::SubscriberIdentity: info.put_SubscriberIdentity(value); break;
    case DeviceInfoField::ProtocolVersion: info.put_ProtocolVersion(value); break;
  }
  return true;
}

void CDeviceChannel::UseHardwareFlowControl() { SetFlowControlMode(TransportLayer::FlowControlHard); }
std::uint32_t CDeviceChannel::get_FlowControlMode() { return m_FlowControlMode.load(); }

}  // namespace DeviceManagment
