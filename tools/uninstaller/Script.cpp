/*
 * Keeps the journal of what an installation created and undoes it. Records come from the Add
 * methods or from the script file, which Load accepts only after checking the owner and mode of
 * folder and file; Unify can then shrink the list. Undo walks the records from last to first and
 * lets the removal scope judge each path or key before changing it. Removals that cannot happen
 * now go through Schedule and Mv to the next start, and later folder records consult that list.
 * Failures are counted, and the records behind them are collected as texts.
 */
#include "tools/uninstaller/Script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/clock/Clock.h"
#include "platform/com/InprocServer.h"
#include "platform/core/Errors.h"
#include "platform/files/FileOperations.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/files/RestartMoves.h"
#include "platform/files/UniqueFd.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "tools/uninstaller/RegistryTree.h"
#include "tools/uninstaller/SafeRemoval.h"
#include "tools/uninstaller/UninstallTexts.h"
#include "tools/uninstaller/Wininit.h"

namespace uninstaller {
namespace fs = std::filesystem;
namespace {

// Each value under this key is named by a library's path and holds the number of products using
// it.
constexpr char kSharedDlls[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr std::size_t kMaxCommandText = 327;
// The path is cut to this length before it serves as both record text and value name, so the two
// stay equal.
constexpr std::size_t kMaxSharedPath = 259;
// Time in milliseconds between launching a service program with "-d" and UndoFile's attempt to
// delete that program.
constexpr std::uint32_t kServicePauseMs = 2000;

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Fourteen digits, year first, so stamps sort by time as plain text. tm_year counts from 1900
  // and tm_mon from 0, hence the additions: 100 and 0 become "200001".
  return plat::Format("%04hu%02hu%02hu%02hu%02hu%02hu", static_cast<unsigned short>(local.tm_year + 1900),
                      static_cast<unsigned short>(local.tm_mon + 1), static_cast<unsigned short>(local.tm_mday),
                      static_cast<unsigned short>(local.tm_hour), static_cast<unsigned short>(local.tm_min),
                      static_cast<unsigned short>(local.tm_sec));
}

// A file, folder or key that is no longer there has nothing left to undo.
bool GoneAlready(std::uint32_t error) {
  return error == plat::err::FileNotFound || error == plat::err::PathNotFound;
}

// The errors a restart may cure. Error 145 is left out because UndoFolder must first look at what
// the folder still holds.
bool ScheduleAfterFailure(std::uint32_t error) {
  return error == plat::err::AccessDenied || error == plat::err::SharingViolation;
}

// For texts only; the key that is really opened comes from ScriptRootKey.
const char* RootName(std::uint32_t root) {
  switch (root) {
    case kScriptRootClasses: return "HKEY_CLASSES_ROOT";
    case kScriptRootUser: return "HKEY_CURRENT_USER";
    case kScriptRootMachine: return "HKEY_LOCAL_MACHINE";
    case kScriptRootUsers: return "HKEY_USERS";
    default: return "?";
  }
}

// Exactly `limit` bytes are accepted, one more sets ok to false. The size is tested after each
// block, so at most one buffer beyond the limit is held. What was read is returned even on
// failure.
std::string ReadScriptFile(int fd, std::uint64_t limit, bool& ok) {
  std::string bytes;
  char buffer[65536];
  ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) {
      ok = false;
      break;
    }
  }
  return bytes;
}

// Mode 0644 passes, 0664 and 0646 do not: anyone else able to write could change what gets
// removed.
bool OwnedByAdministratorAlone(const struct stat& st) {
  return st.st_uid == plat::MachineAdministratorUid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string LeftInPlaceText(const SCRIPTRECORD& record) {
  switch (record.Kind()) {
    case kScriptCreateRegKey:
    case kScriptCreateRegTree: return std::string(RootName(record.Root())) + "\\" + record.SubKey();
    case kScriptCreateRegValue:
      return std::string(RootName(record.Root())) + "\\" + record.SubKey() + " : " + record.ValueName();
    default: return record.Path();
  }
}

// A new script starts with its own start record, so records read by Load come after it. Undo
// ignores start records.
CScript::CScript(nuvgprs::CLogSink* sink, const UninstallSystem& system) : log_(kComponentId, sink), system_(system) {
  log_.WriteControl(nuvgprs::CLogClient::kControlTitle, 0, "Script");
  AddStart(0);
}

// Every record enters the list here, so each one is traced before it is stored.
void CScript::Append(const SCRIPTRECORD& record) {
  nuvgprs::LogTraceRes(&log_, 'T', 1, text::kDo, std::string(ScriptKindName(record.Kind())), ScriptRecordDetail(record));
  records_.push_back(record);
}

void CScript::AddStart(std::uint32_t value) {
  SCRIPTRECORD record;
  record.SetKind(kScriptStart);
  record.SetPath(LocalTimeStamp(), kMaxCommandText);
  record.SetFlags(value);
  Append(record);
}

// A start record ignores `text` and takes the current time instead. A shared file is more than a
// journal entry: its count in the registry goes up at once, and UndoSharedFile later takes it down
// again.
void CScript::AddCmde(std::uint16_t kind, std::string_view text, std::uint32_t flags) {
  if (kind == kScriptStart) {
    AddStart(flags);
    return;
  }
  SCRIPTRECORD record;
  record.SetKind(kind);
  record.SetFlags(flags);
  if (kind != kScriptSharedFile) {
    record.SetPath(text, kMaxCommandText);
    Append(record);
    return;
  }
  const std::string path(text.substr(0, std::min(text.size(), kMaxSharedPath)));
  record.SetPath(path, kMaxSharedPath);
  plat::RegKey shared = plat::RegKey::Create(plat::HKeyLocalMachine, kSharedDlls,
                                             plat::regaccess::QueryValue | plat::regaccess::SetValue);
  // A value not there yet reads as 0 and becomes 1; a count of 2 becomes 3. If the key cannot be
  // opened the record still gets 1, and it is appended even when writing the count failed.
  std::uint32_t count = 1;
  if (shared) {
    count = shared.GetDword(path, 0) + 1;
    if (const plat::ErrorCode error = shared.SetDword(path, count); error != plat::err::Success)
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RegSetValueEx", "CScript::AddCmde");
  } else {
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, shared.error(), "RegCreateKeyEx",
                              "CScript::AddCmde");
  }
  record.SetCount(count);
  Append(record);
}

// Only journals the tree; the registry is not touched until Undo.
void CScript::AddRegTree(std::uint32_t root, std::string_view subKey) {
  SCRIPTRECORD record;
  record.SetKind(kScriptCreateRegTree);
  record.SetRoot(root);
  record.SetSubKey(subKey);
  Append(record);
}

// Drops the start record too. The deletions already scheduled and the failure count stay.
void CScript::Clear() { records_.clear(); }

// The file is examined through the descriptor Load goes on to read from, so the file checked is
// the file read even if its name is given to another one meanwhile. The first test that fails
// supplies the reason for the trace.
bool CScript::TrustedScript(const fs::path& folder, const fs::path& file, int fd) {
  struct stat folderStat {};
  struct stat fileStat {};
  std::string why;
  if (::lstat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
    why = "the script folder is no folder";
  } else if (!OwnedByAdministratorAlone(folderStat)) {
    why = "the script folder is not the administrator's alone";
  } else if (::fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) {
    why = "the script is no plain file";
  } else if (!OwnedByAdministratorAlone(fileStat)) {
    why = "the script is not the administrator's alone";
  }
  if (why.empty()) return true;
  nuvgprs::LogTraceRes(&log_, 'E', 2, text::kRefused, file.string(), why);
  return false;
}

// False does not mean an empty list. A script that cannot be opened or fails the ownership check
// adds nothing, but after a read error or a format problem the records that could be read are
// still appended.
bool CScript::Load(const fs::path& folder) {
  const fs::path file = folder / kScriptFileName;
  // O_NOFOLLOW refuses a link as the last name, and O_NONBLOCK keeps a FIFO of that name from
  // blocking the open before TrustedScript can reject it.
  plat::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, plat::ErrorFromErrno(errno), "CreateFile",
                              "CScript::Load");
    return false;
  }
  if (!TrustedScript(folder, file, fd.get())) return false;
  bool readOk = true;
  const std::string bytes = ReadScriptFile(fd.get(), kMaxScriptBytes, readOk);
  bool ok = readOk;
  if (!readOk)
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, plat::ErrorFromErrno(errno), "ReadFile",
                              "CScript::Load");
  const ScriptReadResult read = ReadScriptBytes(bytes);
  for (const SCRIPTRECORD& record : read.records) Append(record);
  for (ScriptReadProblem problem : read.problems) {
    ok = false;
    if (problem == ScriptReadProblem::BadLength) {
      nuvgprs::LogTraceRes(&log_, 'E', 2, text::kBadFormat);
    } else {
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, plat::err::HandleEof, "ReadFile",
                                "CScript::Load");
    }
  }
  nuvgprs::LogTraceRes(&log_, 'T', 1, text::kLoadedCommands, static_cast<std::uint32_t>(read.records.size()));
  return ok;
}

// Returns how many records were dropped, not how many remain.
std::size_t CScript::Unify() {
  const std::size_t removed = UnifyScriptRecords(records_);
  nuvgprs::LogTraceRes(&log_, 'T', 1, text::kUnifiedCommands, static_cast<std::uint32_t>(removed));
  return removed;
}

std::vector<fs::path> PendingRestartDeletions() {
  std::vector<fs::path> pending;
  // A restart move without a new name is a deletion; real moves do not count as pending removals.
  for (const plat::RestartMove& move : plat::PendingRestartMoves())
    if (move.newName.empty()) pending.push_back(move.existing);
  return pending;
}

std::vector<fs::path> CScript::PendingDeletions() const {
  // This run's own too (on Windows 9x they are in Wininit.ini, not the list).
  std::vector<fs::path> pending = PendingRestartDeletions();
  pending.insert(pending.end(), scheduled_.begin(), scheduled_.end());
  return pending;
}

// Going backwards empties a folder before its own record comes up, since the folder was journaled
// before its content. `restart` is only ever set to 1 here, never cleared, so the caller must
// initialise it.
bool CScript::Undo(int& restart) {
  failures_ = 0;
  leftInPlace_.clear();
  // The index is unsigned, so the test comes before the decrement: with 3 records the loop visits
  // 2, 1, 0 and stops without wrapping round.
  for (std::size_t i = records_.size(); i-- > 0;) UndoRecord(records_[i], restart);
  return failures_ == 0;
}

// failures_ stays as it is, so Undo can return true although records were refused.
bool CScript::Refused(const SCRIPTRECORD& record, const std::string& reason) {
  // Not the product's: traced, and never offered to the user for removal.
  nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, ScriptRecordDetail(record), reason);
  return true;
}

// For shared libraries that stay because their count gives no ground to delete them; like a
// refusal, this is no failure.
void CScript::Kept(const SCRIPTRECORD& record, const std::string& reason) {
  nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, ScriptRecordDetail(record), reason);
}

// For failures that leave something behind: the count is what makes Undo return false and
// UndoRecord list the record.
void CScript::Failed(std::uint32_t error, const char* function, const char* method) {
  nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, function, method);
  ++failures_;
}

// Relies on Mv leaving the reason in the last error when it returns false.
bool CScript::Schedule(const std::string& path, int& restart) {
  if (!Mv(path, std::nullopt, kMoveDelayUntilReboot)) {
    Failed(plat::LastError(), "MoveFileEx", "CScript::Mv");
    return false;
  }
  restart = 1;
  // Lets the enclosing folder follow. If /p/a is put off here, the later record for /p finds the
  // folder not empty, but GoesAtNextStart sees /p/a among the pending deletions and /p is put off
  // as well.
  scheduled_.push_back(path);
  nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRestartRequired);
  return true;
}

void CScript::RegistryFailed(std::uint32_t error, const char* function) {
  nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, function, "CScript::Undo");
  // A key or value already missing is logged but does not count as a failure.
  if (!GoneAlready(error)) ++failures_;
}

// Compares the count before and after, so a record is listed once however many of its steps
// failed, and the helpers need not know about the list.
void CScript::UndoRecord(const SCRIPTRECORD& record, int& restart) {
  const std::size_t failuresBefore = failures_;
  UndoOneRecord(record, restart);
  if (failures_ != failuresBefore) leftInPlace_.push_back(LeftInPlaceText(record));
}

// Paths pass CheckPath and keys CheckKey before anything is changed; shared files are checked in
// UndoSharedFile. A new record kind needs its own check here before it acts.
void CScript::UndoOneRecord(const SCRIPTRECORD& record, int& restart) {
  const std::uint16_t kind = record.Kind();
  nuvgprs::LogTraceRes(&log_, 'T', 1, text::kUndo, std::string(ScriptKindName(kind)), ScriptRecordDetail(record));
  switch (kind) {
    case kScriptNone:
    case kScriptStart: return;
    case kScriptCreateDir: {
      const std::string path = record.Path();
      if (const ScopeVerdict verdict = system_.scope.CheckPath(path); !verdict) {
        (void)Refused(record, verdict.reason);
        return;
      }
      UndoFolder(path, restart);
      return;
    }
    case kScriptCreateFile: {
      const std::string path = record.Path();
      if (const ScopeVerdict verdict = system_.scope.CheckPath(path); !verdict) {
        (void)Refused(record, verdict.reason);
        return;
      }
      (void)UndoFile(path, record.Flags(), restart);
      return;
    }
    case kScriptSharedFile: UndoSharedFile(record, restart); return;
    case kScriptCreateRegKey:
    case kScriptCreateRegValue:
    case kScriptCreateRegTree: break;
    // An unknown kind is traced and left alone, without counting as a failure.
    default: nuvgprs::LogTraceRes(&log_, 'W', 1, text::kNotHandled, static_cast<int>(kind)); return;
  }
  const std::string subKey = record.SubKey();
  const plat::HKey root = ScriptRootKey(record.Root());
  // The value name goes along because for the shared-library key the scope depends on the path
  // that names the value.
  if (const ScopeVerdict verdict = system_.scope.CheckKey(record.Root(), subKey, kind, record.ValueName());
      !verdict || root == nullptr) {
    (void)Refused(record, verdict ? "no such root" : verdict.reason);
    return;
  }
  if (kind == kScriptCreateRegKey) {
    if (const plat::ErrorCode error = plat::RegDeleteKey(root, subKey.c_str()); error != plat::err::Success)
      RegistryFailed(error, "RegDeleteKey");
  } else if (kind == kScriptCreateRegValue) {
    plat::RegKey key = plat::RegKey::Open(root, subKey, plat::regaccess::Write);
    const plat::ErrorCode error = key ? key.DeleteValue(record.ValueName()) : key.error();
    // The function named in the trace tells whether opening the key or deleting the value failed.
    if (error != plat::err::Success) RegistryFailed(error, key ? "RegDeleteValue" : "RegOpenKeyEx");
  } else {
    if (const std::uint32_t error = DeleteRegistryTree(root, subKey); error != plat::err::Success)
      RegistryFailed(error, "RegDeleteTree");
  }
}

// Ends in one of four ways: removed or already gone, another owner's and only traced, put off to
// the next start, or counted as a failure.
void CScript::UndoFolder(const std::string& path, int& restart) {
  const std::uint32_t error = RemoveFolderNoFollow(path, system_.scope.owners());
  if (error == plat::err::Success) return;
  if (error == kErrorNotOurs) {
    nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, path, std::string("another owner's folder"));
    return;
  }
  nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RemoveDirectory", "CScript::Undo");
  // A folder still holding a.dll and notes.txt, with only a.dll pending, is a failure; with a.dll
  // alone it is put off. The test must precede the branch below, which schedules any remaining
  // 145.
  if (error == kErrorFolderNotEmpty && !GoesAtNextStart(path, PendingDeletions())) {
    // What it still holds stays at the next start too: putting the folder
    // off would only ask for a restart that removes nothing.
    ++failures_;
  } else if (ScheduleAfterFailure(error) || error == kErrorFolderNotEmpty) {
    (void)Schedule(path, restart);
  } else if (!GoneAlready(error)) {
    ++failures_;
  }
}

// For a file, true means removed, already missing or put off to the next start. UndoSharedFile
// relies on this to decide whether the library's count may be dropped.
bool CScript::UndoFile(const std::string& path, std::uint32_t flags, int& restart) {
  if ((flags & scriptflag::NoUnInstall) != 0) {
    nuvgprs::LogTraceRes(&log_, 'W', 1, text::kNoUnInstall, path);
    return false;
  }
  // Unregistering loads the module and so must come before the deletion. Its failure only turns
  // the trace into a warning; the file is removed all the same.
  if ((flags & (scriptflag::SelfRegister | scriptflag::SelfRegisterToo)) != 0) {
    const bool done = SelfRegistration(path, false);
    nuvgprs::LogTraceRes(&log_, done ? 'T' : 'W', 1, text::kUnregistering, path);
  }
  // The program is run to remove its own service, so this too must precede the deletion.
  if ((flags & scriptflag::Service) != 0) {
    const bool done = ServiceCommand(path, false);
    nuvgprs::LogTraceRes(&log_, done ? 'T' : 'W', 1, text::kUninstallingService, path);
  }
  // Installers journal folders as files too: such a record removes the
  // folder (rmdir would have been refused as "access denied", then put off
  // to a restart it never needed).
  struct stat st {};
  // Records with these flags name a module or program, so they go straight to the file removal.
  // The lstat does not follow links: a link to a folder is removed as a file.
  if ((flags & (scriptflag::SelfRegister | scriptflag::SelfRegisterToo | scriptflag::Service)) == 0 &&
      ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // UndoFolder returns nothing, so the result comes from the failure count. It is therefore also
    // true when the folder was left because another user owns it.
    const std::size_t failuresBefore = failures_;
    UndoFolder(path, restart);
    return failures_ == failuresBefore;
  }
  const std::uint32_t error = RemoveFileNoFollow(path, system_.scope.owners());
  if (error == plat::err::Success) return true;
  if (error == kErrorNotOurs) {
    nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, path, std::string("another owner's file"));
    return false;
  }
  // Without DelayIfInUse, a locked or denied file is a failure now rather than a deletion at the
  // next start.
  if (ScheduleAfterFailure(error) && (flags & scriptflag::DelayIfInUse) != 0) return Schedule(path, restart);
  nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "DeleteFile", "CScript::Undo");
  if (GoneAlready(error)) return true;
  ++failures_;
  return false;
}

// The count decides: with 3 users it becomes 2 and the file stays; with 1 the file is removed and
// then the value. A missing count or a count of 0 leaves both file and value untouched.
void CScript::UndoSharedFile(const SCRIPTRECORD& record, int& restart) {
  const std::string path = record.Path();
  // Another product's library: neither its count nor the file is ours.
  if (const ScopeVerdict verdict = system_.scope.CheckPath(path); !verdict) {
    (void)Refused(record, verdict.reason);
    return;
  }
  plat::RegKey shared = plat::RegKey::Open(plat::HKeyLocalMachine, kSharedDlls,
                                           plat::regaccess::QueryValue | plat::regaccess::SetValue |
                                               plat::regaccess::CreateSubKey);
  std::uint32_t count = 0;
  const plat::ErrorCode read = shared ? shared.QueryDword(path, &count) : shared.error();
  if (read != plat::err::Success) {
    // Nobody counted this library: another product may use it.
    Kept(record, "no shared-library count");
    return;
  }
  if (count > 1) {
    if (const plat::ErrorCode error = shared.SetDword(path, count - 1); error != plat::err::Success)
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RegSetValueEx", "CScript::Undo");
    return;
  }
  if (count == 0) {
    Kept(record, "a shared-library count of 0");
    return;
  }
  // The last user is leaving. The value is set to 0 first and deleted only once UndoFile reports
  // true; otherwise it stays at 0.
  if (const plat::ErrorCode error = shared.SetDword(path, 0); error != plat::err::Success)
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RegSetValueEx", "CScript::Undo");
  if (!UndoFile(path, record.Flags(), restart)) return;
  if (const plat::ErrorCode error = shared.DeleteValue(path); error != plat::err::Success)
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RegDeleteValue", "CScript::Undo");
}

// Four cases, by Windows family and by whether the move waits for the restart. A missing newName
// means deletion and is accepted only together with the delay; at once it fails with
// InvalidParameter. On failure the reason is in the last error, which Schedule reads.
bool CScript::Mv(const fs::path& existing, const std::optional<fs::path>& newName, std::uint32_t flags) {
  const bool replace = (flags & kMoveReplaceExisting) != 0;
  const bool delay = (flags & kMoveDelayUntilReboot) != 0;
  if (!system_.version.Is9x()) {
    if (delay && !newName) {
      // Carried out at the start as removed now: within the folder of the
      // scope it lies in, never through a link, only while it is the same.
      const fs::path within = system_.scope.FolderOf(existing);
      // A path outside every folder of the scope has no boundary to guard the deletion with, so it
      // is refused instead of being scheduled without one.
      if (within.empty()) {
        plat::SetLastError(plat::err::AccessDenied);
        return false;
      }
      return plat::ScheduleGuardedRestartDeletion(existing, within);
    }
    if (delay) return plat::ScheduleRestartMove(existing, *newName, replace);
    if (!newName) {
      plat::SetLastError(plat::err::InvalidParameter);
      return false;
    }
    // The original is removed only after the copy succeeded, so a failed copy loses nothing.
    return plat::CopyFileTo(existing, *newName, false) && plat::RemoveFile(existing);
  }
  if (!delay) {
    if (!newName) {
      plat::SetLastError(plat::err::InvalidParameter);
      return false;
    }
    // The target is cleared first; one that does not exist is fine, any other error stops before
    // the original is touched.
    if (replace && !plat::RemoveFile(*newName) && plat::LastError() != plat::err::FileNotFound) return false;
    return plat::MoveOrRename(existing, *newName, false);
  }
  // On Windows 9x, delayed moves are written to this file, and the system carries them out at the
  // next start.
  const fs::path wininit = system_.windowsFolder / "Wininit.ini";
  // O_APPEND puts the new block after entries other programs may have left, and O_CREAT covers the
  // first use.
  plat::UniqueFd fd(::open(wininit.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    plat::SetLastError(plat::ErrorFromErrno(errno));
    return false;
  }
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder is not written as a folder.
  const bool folder = fs::is_directory(fs::symlink_status(existing, ec));
  // Kept in a named variable because the string_view passed to WininitBlock points into it.
  const std::string shortNew = newName ? ShortPathName(*newName) : std::string();
  const std::string block = WininitBlock(st.st_size == 0, ShortPathName(existing),
                                         newName ? std::optional<std::string_view>(shortNew) : std::nullopt, replace,
                                         folder);
  // The block goes out in a single write, and a short write counts as failure.
  if (::write(fd.get(), block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
    plat::SetLastError(plat::ErrorFromErrno(errno));
    return false;
  }
  plat::SetLastError(plat::err::Success);
  return true;
}

// Only unregistering is carried out; a request to register fails with NotSupported. A module that
// is missing, a link or a folder gives FileNotFound without being loaded.
bool CScript::SelfRegistration(const fs::path& module, bool reg) {
  if (reg) {
    plat::SetLastError(plat::err::NotSupported);
    return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(module, ec))) {
    plat::SetLastError(plat::err::FileNotFound);
    return false;
  }
  return plat::UnregisterInprocServerModule(module) == plat::S_OK;
}

// Stricter than CheckPath because the file is run, not just deleted: only a plain file strictly
// inside the install folder qualifies, so a program in the data or temporary folders may be
// removed but is never launched. True means the program was started; its own result is not
// examined here.
bool CScript::ServiceCommand(const fs::path& program, bool install) {
  const fs::path& installFolder = system_.scope.installFolder();
  std::error_code ec;
  if (!IsCanonicalPath(program.string()) || !IsStrictlyInside(program, installFolder) ||
      !fs::is_regular_file(fs::symlink_status(program, ec))) {
    plat::SetLastError(plat::err::AccessDenied);
    return false;
  }
  if (!plat::LaunchProgram(program.string(), {install ? "-i" : "-d"})) return false;
  if (!install) plat::Sleep(kServicePauseMs);
  return true;
}

}  // namespace uninstaller
