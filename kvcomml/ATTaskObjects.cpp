// The AT task's object operations: list one category of the phone's object
// store, read an object into files, write files as a new object, delete an
// object. Each Begin runs on the caller's thread under the task's monitor;
// the numbered steps and the End on the task's thread.
//
// The list locks the category ("MARVO BEGIN SYNC"), which answers the
// phone's anchor and its change list; an anchor equal to the caller's is
// confirmed and the changes go to the channel, another one becomes the
// list's sync point. Then the listing ("CAT LIST"). A phone that still
// holds an earlier lock (1004) has it released with a new anchor, and the
// list starts again, at most kMaxLockRestarts times; then the list ends
// with that error after releasing every lock. Models without the lock
// skip straight to the listing with the sync point "11111111111".
//
// A read writes each part of the answer to a temporary file beside its
// target; only when every part was written whole do the temporaries replace
// the targets, so a failed read leaves the old files and ends with 2030
// and the path it could not write. Time-outs and failed transfers are
// retried twice, each after a plain "AT".
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commserver/frameworklib/StrlCpy.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/InputAnalyzerBase.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "platform/files/FileOperations.h"
#include "platform/files/TempNames.h"
#include "platform/files/UniqueFd.h"

namespace DeviceManagment {

namespace {

using System::Threading::CMonitorLock;

// No case label in ProcessListObject carries this number, so storing it leads to the default
// branch, which ends the list.
constexpr int kListEndStep = 80;
// Counted in bytes: an identifier of exactly 100 passes, one of 101 is refused.
constexpr std::size_t kMaxCommandObjectId = 100;
constexpr const char* kNoLockSyncPoint = "11111111111";
// Step 5 of the list sends this fixed anchor with the category "ALL" after a failure; step 7 takes
// a new anchor from the driver instead.
constexpr const char* kReleaseAnchor = "00000000000000000000";
constexpr const char* kReleaseCategory = "ALL";

// A read's part on its way to its file.
struct ReadPartFile {
  std::string target;
  // Empty when no temporary file was created, so there is nothing to remove.
  std::filesystem::path temporary;
};

// Writes a byte parameter's blocks to a file as they come.
class FileBlockWriter : public kvcomml::ICmdWriter {
 public:
  // The descriptor is borrowed: the writer does not close it, so the caller must keep it open
  // until the last block has been written.
  explicit FileBlockWriter(int fd) : m_Fd(fd) {}
  // One call to write may take less than was asked for, so the loop goes on with the rest: of 10
  // bytes with 4 taken, data moves on by 4 and count drops to 6. A failure sticks: later blocks
  // are not written and return false at once.
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t /*flags*/) override {
    while (count > 0 && !m_Failed) {
      const ssize_t done = ::write(m_Fd, data, count);
      // A signal interrupted the call before it wrote anything; the same bytes are tried again.
      if (done < 0 && errno == EINTR) continue;
      // Zero counts as a failure too, since a write that makes no progress would keep the loop
      // running for ever.
      if (done <= 0) {
        m_Failed = true;
        break;
      }
      data += done;
      count -= static_cast<std::uint64_t>(done);
    }
    return !m_Failed;
  }
  [[nodiscard]] bool Failed() const { return m_Failed; }

 private:
  int m_Fd;
  bool m_Failed = false;
};

// Writes one part to a new file beside `target`; its name in `temporary`.
bool WriteReadPart(kvcomml::CCmdParam& data, const std::string& target, std::filesystem::path& temporary) {
  const std::filesystem::path to(target);
  // A bare file name has no parent path; its temporary then goes to the current folder. Staying in
  // the target's own folder lets the later move be a rename within one file system.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  // For a target named photo.jpg the temporary's name starts with ".photo.jpg." and ends with
  // ".part".
  plat::UniqueFd fd = plat::CreateUniqueFile(folder, "." + to.filename().string() + ".", ".part", 0644, temporary);
  if (!fd) {
    // The empty path tells StoreReadParts that no file exists to be discarded. On the later
    // failures the path stays set, because the half-written file is there and the caller must
    // remove it.
    temporary.clear();
    return false;
  }
  FileBlockWriter writer(fd.get());
  bool whole = data.Visit(writer) && !writer.Failed();
  // The call stands before "&& whole" so that it runs even after a failed write; the same holds
  // for Close below. A part counts as whole only when its data was flushed and the file closed
  // without error, because the old target is replaced on the strength of this result.
  whole = ::fsync(fd.get()) == 0 && whole;
  whole = fd.Close() && whole;
  return whole;
}

// The number of a byte parameter of the number kind, when its high half is 0.
bool SmallNumber(kvcomml::CCmdParam* param, std::uint32_t& value) {
  // On each false return `value` is left as it was, so callers must test the result before using
  // it.
  if (param == nullptr || param->IsList()) return false;
  std::uint64_t number = 0;
  if (param->GetType() == kvcomml::ParamType_Bytes) {
    if (!static_cast<kvcomml::CParamBytes*>(param)->GetInteger(number)) return false;
  } else {
    std::string text;
    // At most 19 digits keep stoull from overflowing and throwing: the largest such number,
    // 9999999999999999999, still fits in 64 bits.
    if (!param->GetString(text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 19) {
      return false;
    }
    number = std::stoull(text);
  }
  // "4294967295" passes; "4294967296" has a high half of 1 and is refused rather than cut to 0.
  if ((number >> 32) != 0) return false;
  value = static_cast<std::uint32_t>(number);
  return true;
}

// `found` tells a missing text from one that is present but empty. A null list or an absent key
// gives the empty text with `found` false.
std::string ParamText(kvcomml::CCmdParam* list, const char* key, bool& found) {
  kvcomml::CCmdParam* param = nullptr;
  std::string text;
  found = list != nullptr && list->Find(key, &param) && param != nullptr && param->GetString(text);
  return text;
}

// A listed size: decimal digits only, below KVS_NO_VALUE; otherwise none.
std::uint32_t ListedSize(const std::string& text) {
  // Ten digits at most, so stoull can neither overflow nor throw; the comparison below then
  // handles values too large for the 32-bit field.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return KVS_NO_VALUE;
  const unsigned long long value = std::stoull(text);
  return value >= KVS_NO_VALUE ? KVS_NO_VALUE : static_cast<std::uint32_t>(value);
}

}  // namespace

// --- shared helpers ----------------------------------------------------------------

bool CATTask::IsCommandSafeObjectId(const char* id) {
  // Null means that no identifier was given, so there is nothing to refuse.
  if (id == nullptr) return true;
  const std::size_t size = std::strlen(id);
  if (size > kMaxCommandObjectId) return false;
  for (std::size_t i = 0; i < size; ++i) {
    // As an unsigned value, a byte of a UTF-8 sequence is 0x80 or more and fails the upper bound,
    // so identifiers with accented letters are refused. A space (0x20) is accepted.
    const auto ch = static_cast<unsigned char>(id[i]);
    if (ch < 0x20 || ch > 0x7E || ch == '"' || ch == '\\') return false;
  }
  return true;
}

// Returns true when the caller must give up and return identifier 0. The Begin methods call it
// before PrepareCommand, so a refusal has no started operation to undo. The caller's record may be
// null; the log line is written either way.
bool CATTask::RefuseObjectId(KvsErrorRecord* error, const char* objectId) {
  if (IsCommandSafeObjectId(objectId)) return false;
  kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask - object identifier refused: it could end the command");
  if (error != nullptr) {
    ClearRecord(*error);
    error->Error = kKvsError_PhoneError;
    error->ExtError = kKvsExtError_BadParameter;
  }
  return true;
}

// The list comes through here in several steps and again after a restart; the search keeps a
// request that is still present from being added a second time.
void CATTask::RequestErrorText() {
  kvcomml::CCmdParam* existing = nullptr;
  if (m_CommContext.Requests().Find(kvcomml::ParamKey_OutError, &existing) && existing != nullptr) return;
  m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_OutError));
}

// A missing input gives the empty text, which StoreReadParts takes as "no file for this part".
std::string CATTask::InputText(const char* key) {
  kvcomml::CCmdParam* param = nullptr;
  std::string text;
  if (m_CommContext.Inputs().Find(key, &param) && param != nullptr) (void)param->GetString(text);
  return text;
}

std::string CATTask::FileLen(const char* path, std::uint64_t& length) {
  length = 0;
  if (path == nullptr || path[0] == '\0') {
    kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, "-", "CATTask::FileLen - cannot open file <empy>");
    return {};
  }
  std::FILE* file = std::fopen(path, "rb");
  struct stat info {};
  // The type is checked on the opened file, so the check and the length below concern the same
  // file even if the path changes meanwhile. The null test must come first, as fileno needs a
  // valid stream.
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    if (file != nullptr) std::fclose(file);
    kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, "-", "CATTask::FileLen - cannot open file %s", path);
    return {};
  }
  std::string text;
  // An empty file gives the text "0", whereas a failed seek or tell leaves the text empty. Both
  // have length 0, so callers must look at the text to tell them apart, as BeginWriteObject does.
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end >= 0) {
      char digits[32];
      std::snprintf(digits, sizeof digits, "%li", end);
      length = static_cast<std::uint64_t>(end);
      text = digits;
    }
  }
  std::fclose(file);
  return text;
}

// --- list --------------------------------------------------------------------------

std::uint32_t CATTask::BeginListObject(KvsErrorRecord* error, const char* category, const char* anchor) {
  CMonitorLock lock(*this);
  std::uint32_t identifier = 0;
  // On a refusal PrepareCommand has been given the caller's record to fill, and nothing of the
  // operation has been set up yet.
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginListObject");
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, category));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InAlea, anchor));
  // The restart limit counts per list, so the count of an earlier list must not carry over.
  m_LockRestarts = 0;
  Install(&CATTask::ProcessListObject);
  // Without the lock there is no change list to fetch: the list starts at step 3, the listing,
  // instead of step 1.
  if (DriverNeedsNoLock()) {
    m_Channel->put_SyncPoint(kNoLockSyncPoint);
    m_TaskIndex.store(3);
  } else {
    m_TaskIndex.store(1);
  }
  // Comes last: the inputs, the step and its index must be in place before the task's thread is
  // woken to run them.
  Schedule();
  return identifier;
}

// Goes through the answer once, in order, so a change is taken only if a matching anchor came
// before it. With a different anchor the changes are ignored and the phone's anchor becomes the
// sync point.
void CATTask::TakeChangeList() {
  const std::string anchor = InputText(kvcomml::ParamKey_InAlea);
  bool confirmed = false;
  kvcomml::CCmdParam::Iterator it = 0;
  m_CommContext.Outputs().Begin(it);
  while (kvcomml::CCmdParam* param = m_CommContext.Outputs().Next(it)) {
    if (param->GetKey() == kvcomml::ParamKey_SyncAlea && !param->IsList()) {
      std::string text;
      (void)param->GetString(text);
      if (text == anchor) {
        confirmed = true;
      } else {
        // At most 63 characters are handed on; an anchor of 70 loses its last 7.
        if (text.size() > 63) text.resize(63);
        m_Channel->put_SyncPoint(text.c_str());
      }
      continue;
    }
    if (param->GetKey() != kvcomml::ParamKey_SyncCollection || !param->IsList() || !confirmed) continue;
    kvcomml::CCmdParam* actionParam = nullptr;
    std::uint32_t action = 0;
    // An entry without a readable action number is skipped and the rest of the list is still used;
    // so is one whose action lies outside the range Deleted to Modified, or which has no
    // identifier.
    if (!param->Find(kvcomml::ParamKey_SyncAction, &actionParam) || !SmallNumber(actionParam, action)) continue;
    if (action < kKvsSyncAction_Deleted || action > kKvsSyncAction_Modified) continue;
    bool found = false;
    const std::string id = ParamText(param, kvcomml::ParamKey_SyncObjectId, found);
    if (!found) continue;
    m_Channel->SetAction(id.c_str(), action);
  }
}

// Turns each listed entry into one record for the channel. The driver is needed only to map the
// content type to a file extension; without a device the records are still reported, with the
// extension left empty.
void CATTask::TakeListedObjects() {
  kvcomml::CPhoneDriver* driver = m_Channel->HasDevice() ? m_Channel->get_Driver() : nullptr;
  kvcomml::CCmdParam::Iterator it = 0;
  m_CommContext.Outputs().Begin(it);
  while (kvcomml::CCmdParam* entry = m_CommContext.Outputs().Next(it)) {
    if (entry->GetKey() != kvcomml::ParamKey_MmObject || !entry->IsList()) continue;
    bool hasHidden = false;
    const std::string hidden = ParamText(entry, kvcomml::ParamKey_MmObjectShowHidden, hasHidden);
    // An entry passes only if the flag is present and its text does not start with '1': "0" is
    // kept, while "1" or a missing flag drops the object.
    if (!hasHidden || (!hidden.empty() && hidden[0] == '1')) continue;
    // Zeroed first, so a text the phone did not send stays empty.
    KvsObjectEntry record{};
    record.cbSize = sizeof(KvsObjectEntry);
    record.Action = kKvsSyncAction_None;
    // Stands for "not known". The size is replaced below when the phone listed a usable one; the
    // checksum keeps it, as the listing asks for none.
    record.Size = KVS_NO_VALUE;
    record.Checksum = KVS_NO_VALUE;
    record.Reserved2 = 7;
    bool found = false;
    System::strlcpy(record.ObjectId, ParamText(entry, kvcomml::ParamKey_MmObjectId, found).c_str(), sizeof record.ObjectId);
    System::strlcpy(record.Name, ParamText(entry, kvcomml::ParamKey_OutMmObjectName, found).c_str(), sizeof record.Name);
    const std::string content = ParamText(entry, kvcomml::ParamKey_OutMmObjectContent, found);
    if (found && driver != nullptr) {
      if (const char* extension = driver->GetTypeExtension(content.c_str()); extension != nullptr) {
        System::strlcpy(record.Extension, extension, sizeof record.Extension);
      }
    }
    const std::string size = ParamText(entry, kvcomml::ParamKey_MmObjectSize, found);
    if (found) record.Size = ListedSize(size);
    m_Channel->AddReceivedRecord(record);
  }
}

// Runs one step per call. Normal path: 1 lock, 2 take changes, 3 list, 4 take objects, 80 end.
// Lock held by the phone: 1, 2, 7 release, 8 check, then 1 again. Other failures on a locking
// model: through 5 and 6, which release, then 80. After a successful Queue the index names the
// step to run when the exchange has ended; ContinueAt moves on without a new exchange.
void CATTask::ProcessListObject() {
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "in CATTask::ProcessListObject m_TaskIndex:%i",
                  m_TaskIndex.load());
  const bool noLock = DriverNeedsNoLock();
  switch (m_TaskIndex.load()) {
    case 1: {
      RequestErrorText();
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_DataSize));
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_SyncAlea));
      // One structured entry per change, repeated as often as the phone sends it. TakeChangeList
      // looks for these same keys, so the two must be changed together.
      auto* changes = new kvcomml::CParamList(kvcomml::ParamKey_SyncCollection);
      changes->SetStructured(true);
      changes->SetRepeatable(true);
      changes->Add(new kvcomml::CParamString(kvcomml::ParamKey_SyncAction));
      changes->Add(new kvcomml::CParamString(kvcomml::ParamKey_SyncObjectId));
      m_CommContext.Requests().Add(changes);
      if (Queue(kvcomml::Procedure_BeginSync)) {
        m_Channel->ReportProgress(0, 0, 0);
        // Setting the index after queueing is in time even if the answer comes at once: this same
        // thread runs the next step, and only after this one has returned.
        m_TaskIndex.store(2);
      } else {
        // Queue has already recorded the error, so step 5 only has to release.
        ContinueAt(5);
      }
      break;
    }
    case 2: {
      if (CheckCommandResult()) {
        // The changes must be read before the answers are emptied for the listing.
        TakeChangeList();
        EmptyAnswers();
        ContinueAt(3);
        break;
      }
      const KvsErrorRecord error = get_ErrorRecord();
      // With a limit of 2, the first 1004 raises the count to 1 and the second to 2; a third finds
      // the count at the limit and goes to step 5 with 1004 as the list's error.
      if (error.Error == kKvsError_PhoneError && error.ExtError == kKvsExtError_LockHeld &&
          m_LockRestarts < kMaxLockRestarts) {
        ++m_LockRestarts;
        kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(),
                        "CATTask::ProcessListObject - the store is locked: release and restart (%i)", m_LockRestarts);
        {
          // The record is shared with other threads, hence the monitor. It must be cleared because
          // the first error stays: otherwise the old 1004 would remain the result of a list that
          // succeeds after the restart.
          CMonitorLock lock(*this);
          ClearRecord(m_Error);
        }
        ContinueAt(7);
      } else {
        ContinueAt(5);
      }
      break;
    }
    case 3: {
      RequestErrorText();
      // One entry per object, with the keys that TakeListedObjects reads back.
      auto* objects = new kvcomml::CParamList(kvcomml::ParamKey_MmObject);
      objects->SetStructured(true);
      objects->SetRepeatable(true);
      for (const char* key : {kvcomml::ParamKey_OutMmObjectName, kvcomml::ParamKey_MmObjectId,
                              kvcomml::ParamKey_MmObjectShowHidden, kvcomml::ParamKey_MmObjectSize,
                              kvcomml::ParamKey_OutMmObjectContent}) {
        objects->Add(new kvcomml::CParamString(key));
      }
      m_CommContext.Requests().Add(objects);
      if (Queue(kvcomml::Procedure_CategoryList)) {
        m_TaskIndex.store(4);
      } else {
        // A model without the lock has nothing to release and ends directly; otherwise the failure
        // goes through the release in step 5.
        ContinueAt(noLock ? kListEndStep : 5);
      }
      break;
    }
    case 4:
      if (!CheckCommandResult()) {
        ContinueAt(noLock ? kListEndStep : 5);
        break;
      }
      TakeListedObjects();
      EmptyAnswers();
      // A successful list ends without sending a release; steps 5 and 7 are reached from failures
      // only.
      ContinueAt(kListEndStep);
      break;
    case 5:
      // Release after a failure; the failure stays the list's error.
      EmptyAll();
      // EmptyAll comes before these, so the release goes out with its own category and anchor and
      // not with the caller's.
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, kReleaseCategory));
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InAlea, kReleaseAnchor));
      if (Queue(kvcomml::Procedure_EndSync)) {
        m_TaskIndex.store(6);
      } else {
        ContinueAt(kListEndStep);
      }
      break;
    // The result of the release is deliberately not checked here, so it cannot take the place of
    // the failure that led to it.
    case 6:
      EmptyAnswers();
      ContinueAt(kListEndStep);
      break;
    case 7: {
      kvcomml::CPhoneDriver* driver = m_Channel->HasDevice() ? m_Channel->get_Driver() : nullptr;
      char anchor[128] = {};
      if (driver != nullptr) (void)driver->NewAlea(anchor, sizeof anchor);
      // Replaces the caller's anchor but leaves the category. The inputs keep the new anchor
      // through the restart, so TakeChangeList then compares the phone's answer with this one.
      m_CommContext.Inputs().Replace(new kvcomml::CParamString(kvcomml::ParamKey_InAlea, std::string(anchor)));
      EmptyAnswers();
      RequestErrorText();
      if (Queue(kvcomml::Procedure_EndSync)) {
        m_TaskIndex.store(8);
      } else {
        ContinueAt(kListEndStep);
      }
      break;
    }
    case 8:
      // Unlike step 6, this release must have worked before the list may start again. The 1004 was
      // cleared in step 2, so on failure the list ends with the error of the release.
      if (!CheckCommandResult()) {
        ContinueAt(kListEndStep);
        break;
      }
      EmptyAnswers();
      ContinueAt(1);
      break;
    // Reached with kListEndStep, or with any other index that has no case above.
    default: End(&CATTask::EndListObject); break;
  }
}

void CATTask::EndListObject() {
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndListObject Error= %i %i \"%s\"", static_cast<int>(error.Error), static_cast<int>(error.ExtError),
                  error.AddInfo);
  // Reported before FinishCommand, so the operation is still in progress while the channel passes
  // its end on. The record is a copy and does not change meanwhile.
  m_Channel->EndOfCommand(error, 0, 0);
  FinishCommand();
}

// --- read --------------------------------------------------------------------------

std::uint32_t CATTask::BeginReadObject(KvsErrorRecord* error, const char* category, const char* objectId,
                                       const char* smallPath, const char* path) {
  CMonitorLock lock(*this);
  // Checked before PrepareCommand, so a refused identifier needs no FinishCommand.
  if (RefuseObjectId(error, objectId)) return 0;
  std::uint32_t identifier = 0;
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginReadObject");
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, category));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InObjectId, objectId));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InSmallFilePath, smallPath));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InFilePath, path));
  // Two retries after the first attempt, so the object is read at most three times.
  m_RetryBudget = 2;
  // True for a read; the write and the delete set false. Unlike the write, which starts with the
  // summed file lengths, a read starts with 0 as its expected size.
  m_Progress.put_Direction(true);
  m_Progress.Start(0, 0);
  Install(&CATTask::ProcessReadObject);
  m_TaskIndex.store(1);
  Schedule();
  return identifier;
}

// Works in two passes, because the file for nature 1 depends on whether a part of nature 2 exists
// anywhere in the answer. No target is touched until all the parts to be stored have been written
// to temporaries.
void CATTask::StoreReadParts() {
  // Which parts there are, then each to a temporary beside its file.
  std::vector<kvcomml::CCmdParam*> parts;
  bool smallVersion = false;
  kvcomml::CCmdParam::Iterator it = 0;
  m_CommContext.Outputs().Begin(it);
  while (kvcomml::CCmdParam* part = m_CommContext.Outputs().Next(it)) {
    if (part->GetKey() != kvcomml::ParamKey_RwDataColl || !part->IsList()) continue;
    parts.push_back(part);
    kvcomml::CCmdParam* nature = nullptr;
    std::uint32_t value = 0;
    if (part->Find(kvcomml::ParamKey_RwNature, &nature) && SmallNumber(nature, value) && value == 2) smallVersion = true;
  }
  std::vector<ReadPartFile> written;
  const auto discard = [&written]() {
    for (const ReadPartFile& file : written) (void)plat::RemoveFile(file.temporary, true);
  };
  for (kvcomml::CCmdParam* part : parts) {
    kvcomml::CCmdParam* nature = nullptr;
    std::uint32_t value = 0;
    if (!part->Find(kvcomml::ParamKey_RwNature, &nature) || !SmallNumber(nature, value)) continue;
    const char* key = nullptr;
    if (value == 2) key = kvcomml::ParamKey_InSmallFilePath;
    // Nature 2 goes to the small path. Nature 1 goes to the main path when a nature 2 came with
    // it; alone, it takes the small path. Parts of any other nature are skipped.
    if (value == 1) key = smallVersion ? kvcomml::ParamKey_InFilePath : kvcomml::ParamKey_InSmallFilePath;
    if (key == nullptr) continue;
    kvcomml::CCmdParam* data = nullptr;
    // A part without data, or with data that is not bytes, is passed over without an error.
    if (!part->Find(kvcomml::ParamKey_RwRawData, &data) || data == nullptr || data->IsEmpty() ||
        data->GetType() != kvcomml::ParamType_Bytes) {
      continue;
    }
    const std::string target = InputText(key);
    // No path was given for this part: it is logged and dropped, and the other parts are still
    // stored.
    if (target.empty()) {
      kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                      "CATTask::ProcessReadObject - part of nature %u has no file", value);
      continue;
    }
    ReadPartFile out{target, {}};
    const bool whole = WriteReadPart(*data, target, out.temporary);
    // Recorded before the result is tested, so that discard also removes the part that was only
    // half written.
    if (!out.temporary.empty()) written.push_back(out);
    if (!whole) {
      kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                      "CATTask::ProcessReadObject - write failed.");
      discard();
      SetError(kKvsError_TransferFailed, 0, target.c_str());
      return;
    }
  }
  // Every part is whole: the temporaries take the files' places.
  for (std::size_t i = 0; i < written.size(); ++i) {
    // The files are replaced one at a time, in the order of the answer.
    if (!plat::MoveOrRename(written[i].temporary, written[i].target, true)) {
      kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                      "CATTask::ProcessReadObject - write failed.");
      // Files before i have already taken their places; only the temporaries from i on are left to
      // remove. If the second of two moves fails, i is 1 and one temporary is deleted.
      for (std::size_t j = i; j < written.size(); ++j) (void)plat::RemoveFile(written[j].temporary, true);
      SetError(kKvsError_TransferFailed, 0, written[i].target.c_str());
      return;
    }
  }
}

void CATTask::ProcessReadObject() {
  const std::string ctx = get_LogContext();
  switch (m_TaskIndex.load()) {
    case 1: {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "ProcessReadObject Case 1");
      RequestErrorText();
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_DataSize));
      // StoreReadParts reads the nature and the raw data of each entry; the raw data is requested
      // as a byte parameter, and a part of another type would be skipped there.
      auto* parts = new kvcomml::CParamList(kvcomml::ParamKey_RwDataColl);
      parts->SetStructured(true);
      parts->SetRepeatable(true);
      parts->Add(new kvcomml::CParamString(kvcomml::ParamKey_RwNature));
      parts->Add(new kvcomml::CParamString(kvcomml::ParamKey_RwMfc));
      parts->Add(new kvcomml::CParamBytes(kvcomml::ParamKey_RwRawData));
      m_CommContext.Requests().Add(parts);
      if (Queue(kvcomml::Procedure_ReadObject)) {
        m_TaskIndex.store(2);
      } else {
        End(&CATTask::EndReadObject);
      }
      break;
    }
    case 2: {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "ProcessReadObject Case 2");
      if (CheckCommandResult()) {
        // May itself set an error although the exchange went well. That error is not retried,
        // since the retry below belongs to a failed exchange; step 3 has no case, so the default
        // branch ends the read and EndReadObject reports it.
        StoreReadParts();
        EmptyAnswers();
        ContinueAt(3);
        break;
      }
      const std::uint32_t error = get_ErrorRecord().Error;
      // An error line from the phone is not retried: it would end the read at once with its mapped
      // number.
      if (error == kKvsError_Timeout || error == kKvsError_TransferFailed) {
        kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(), "RETRY while reading object");
        // True means that the retry has been set up and this step is done. Otherwise the read ends
        // with the error still in the record.
        if (PrepareRetry()) break;
      }
      End(&CATTask::EndReadObject);
      break;
    }
    default: End(&CATTask::EndReadObject); break;
  }
}

void CATTask::EndReadObject() {
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndReadObject Error= %i %i \"%s\"", static_cast<int>(error.Error), static_cast<int>(error.ExtError),
                  error.AddInfo);
  m_Channel->EndOfCommand(error, 0, 0);
  FinishCommand();
}

// --- write -------------------------------------------------------------------------

std::uint32_t CATTask::BeginWriteObject(KvsErrorRecord* error, const char* objectId, const char* category,
                                        const char* label, const char* extension, const char* smallPath,
                                        const char* path) {
  CMonitorLock lock(*this);
  if (RefuseObjectId(error, objectId)) return 0;
  std::uint32_t identifier = 0;
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginWriteObject");
  // The identifier is optional here: null or empty leaves the input out altogether.
  if (objectId != nullptr && objectId[0] != '\0') {
    m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InObjectId, objectId));
  }
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, category));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InLabel, label));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InExtension, extension));
  // Collected locally because the caller's record may be null; the decision is acted on after the
  // inputs have been gone through.
  KvsErrorRecord refusal{};
  ClearRecord(refusal);
  std::uint64_t expected = 0;
  std::uint64_t smallLength = 0;
  const std::string smallText = FileLen(smallPath, smallLength);
  // The small file is required. An empty text means it could not be opened or measured, and the
  // path goes into the record; a text of "0" means the file is there but has no content, which is
  // a different error.
  if (smallText.empty()) {
    refusal.Error = kKvsError_NotPrepared;
    System::strlcpy(refusal.AddInfo, smallPath != nullptr ? smallPath : "", sizeof refusal.AddInfo);
  } else if (smallLength == 0) {
    refusal.Error = kKvsError_PhoneError;
    refusal.ExtError = kKvsExtError_EmptyFile;
  } else {
    std::uint64_t mainLength = 0;
    const std::string mainText = path != nullptr && path[0] != '\0' ? FileLen(path, mainLength) : std::string();
    // With a main file of 5000 bytes and a small one of 300, the main length is "5000", the
    // optional length "300" and the expected total 5300. If the main file is absent, cannot be
    // opened or is empty, the small file is sent as the main one, with "300" and a total of 300.
    if (!mainText.empty() && mainLength != 0) {
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InMainPath, path));
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InMainLength, mainText));
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InOptionalPath, smallPath));
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InOptionalLength, smallText));
      expected = mainLength + smallLength;
    } else {
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InMainPath, smallPath));
      m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InMainLength, smallText));
      expected = smallLength;
    }
  }
  m_Progress.put_Direction(false);
  m_Progress.Start(1, expected);
  // PrepareCommand has already taken the task, so FinishCommand must give it back or later
  // operations would be refused as busy. No step was installed, so the caller learns of this from
  // the record and the identifier 0.
  if (refusal.Error != 0) {
    if (error != nullptr) *error = refusal;
    FinishCommand();
    return 0;
  }
  Install(&CATTask::ProcessWriteObject);
  m_TaskIndex.store(1);
  Schedule();
  return identifier;
}

void CATTask::ProcessWriteObject() {
  switch (m_TaskIndex.load()) {
    case 1:
      RequestErrorText();
      // The phone's identifier for the new object, which EndWriteObject hands to the caller.
      m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_OutId));
      if (Queue(kvcomml::Procedure_WriteObject)) {
        m_TaskIndex.store(2);
      } else {
        End(&CATTask::EndWriteObject);
      }
      break;
    case 2:
      if (CheckCommandResult()) {
        // The answers are left in place, unlike after a read, because EndWriteObject still has to
        // find the identifier in them. Step 3 falls to the default branch.
        ContinueAt(3);
      } else {
        End(&CATTask::EndWriteObject);
      }
      break;
    default: End(&CATTask::EndWriteObject); break;
  }
}

void CATTask::EndWriteObject() {
  std::string id;
  // An end without error must have brought an identifier; if not, the write is reported as a
  // failed transfer. This has to happen before the record is copied below, or the report would
  // miss it.
  if (get_ErrorRecord().Error == 0 && !FindOutput(kvcomml::ParamKey_OutId, id)) {
    SetError(kKvsError_TransferFailed, 0, "");
  }
  const KvsErrorRecord error = get_ErrorRecord();
  // Stays empty on an error; an identifier longer than the buffer is cut.
  char text[1024] = {};
  if (error.Error == 0) System::strlcpy(text, id.c_str(), sizeof text);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndWriteObject Error= %i %i \"%s\"", static_cast<int>(error.Error), static_cast<int>(error.ExtError),
                  error.AddInfo);
  // The identifier travels as the address of a local buffer, which is valid only during this call;
  // a receiver that needs it longer must copy it.
  m_Channel->EndOfCommand(error, reinterpret_cast<std::uintptr_t>(text), 0);
  FinishCommand();
}

// --- delete ------------------------------------------------------------------------

std::uint32_t CATTask::BeginDeleteObject(KvsErrorRecord* error, const char* category, const char* objectId) {
  CMonitorLock lock(*this);
  if (RefuseObjectId(error, objectId)) return 0;
  std::uint32_t identifier = 0;
  // The identifier has passed its check by now, so from here on a refusal comes from the state of
  // the task.
  if (!PrepareCommand(error, identifier)) return 0;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::BeginDeleteObject");
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InCategory, category));
  m_CommContext.Inputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_InObjectId, objectId));
  m_Progress.put_Direction(false);
  m_Progress.Start(0, 0);
  Install(&CATTask::ProcessDeleteObject);
  m_TaskIndex.store(1);
  Schedule();
  return identifier;
}

// Step 1 queues the procedure and step 2 checks its result; success goes on to step 3, which has
// no case and so ends the operation. There is no retry: any failure ends the delete with its
// error.
void CATTask::ProcessDeleteObject() {
  switch (m_TaskIndex.load()) {
    case 1:
      if (Queue(kvcomml::Procedure_DeleteObject)) {
        m_TaskIndex.store(2);
      } else {
        End(&CATTask::EndDeleteObject);
      }
      break;
    case 2:
      if (CheckCommandResult()) {
        ContinueAt(3);
      } else {
        End(&CATTask::EndDeleteObject);
      }
      break;
    default: End(&CATTask::EndDeleteObject); break;
  }
}

void CATTask::EndDeleteObject() {
  const KvsErrorRecord error = get_ErrorRecord();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::EndDeleteObject Error= %i %i \"%s\"", static_cast<int>(error.Error),
                  static_cast<int>(error.ExtError), error.AddInfo);
  // The delete has no result beyond the error record, so both values are 0.
  m_Channel->EndOfCommand(error, 0, 0);
  FinishCommand();
}

}  // namespace DeviceManagment
