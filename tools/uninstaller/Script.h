#pragma once
// CScript: the uninstall script in memory (ScriptRecord.h for the records):
// loaded from the install folder, unified, and undone from the last record
// to the first. It also appends the few records the uninstaller adds of its
// own (AddCmde, AddStart, AddRegTree) and carries the move that may be put
// off until the next start (Mv).
//
// The script is outside input and the uninstaller runs as the machine's
// administrator, so it is trusted only as far as this:
//   - Load reads the file only when it and its folder belong to the
//     administrator (MachineAdministratorUid) and nobody else may write
//     them, and never through a link;
//   - every record's path and key must pass the removal scope
//     (RemovalScope.h); a record outside it is traced ("Refused: ...") and
//     skipped;
//   - self-registering modules are unregistered from the registry alone
//     (plat::UnregisterInprocServerModule), never by loading their code;
//   - service programs are run only from inside the install folder, with
//     an argument vector ("-d"), never through a shell;
//   - a shared library whose machine-wide count is missing is kept: only a
//     count going from 1 to 0 removes the file; a library outside the scope
//     keeps its count too (another product's);
//   - a file or folder is removed only while its owner is the
//     administrator or the running user, looked at again in its open
//     folder just before it goes; a deletion put off until the next start
//     is guarded the same way (RestartMoves.h: its scope folder, owner and
//     kind recorded, no link followed when it is carried out).
// Files and folders are removed through SafeRemoval.h: a link is removed
// as a link, never followed.
//
// Undo always walks every record; failures are traced (9009) and skipped,
// and Undo reports false when anything of the product was left in place (a
// file that could neither go nor be scheduled, a folder that still holds
// what the next start will not remove either, a key that could not be
// deleted), so the user is told that data stays. A record refused as not
// the product's (outside the scope, another owner's file) is traced only:
// it is no failure and never listed, so the user is not invited to remove
// it. What is already gone, a file kept on purpose (CF_NoUnInstall) and an
// uncounted shared library are no failure. What was left is listed
// (leftInPlace) for the final box. Every scheduling for the next start sets
// the restart flag and traces 1015; a folder is put off only when what it
// still holds goes at that start too.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "tools/uninstaller/ScriptRecord.h"
#include "tools/uninstaller/UninstallSystem.h"

namespace uninstaller {

inline constexpr std::uint32_t kMoveReplaceExisting = 1;  // MOVEFILE_REPLACE_EXISTING
inline constexpr std::uint32_t kMoveDelayUntilReboot = 4;  // MOVEFILE_DELAY_UNTIL_REBOOT

class CScript {
 public:
  static constexpr std::uint32_t kComponentId = 0x1403;
  // The largest script read (a 10,000-record script is 3.4 MB).
  static constexpr std::uint64_t kMaxScriptBytes = 64ull << 20;

  CScript(nuvgprs::CLogSink* sink, const UninstallSystem& system);
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  [[nodiscard]] bool Load(const std::filesystem::path& folder);
  std::size_t Unify();
  bool Undo(int& restart);

  void AddCmde(std::uint16_t kind, std::string_view text, std::uint32_t flags);
  void AddStart(std::uint32_t value);
  void AddRegTree(std::uint32_t root, std::string_view subKey);
  void Clear();

  [[nodiscard]] bool Mv(const std::filesystem::path& existing, const std::optional<std::filesystem::path>& newName,
                        std::uint32_t flags);

  // Self-registration: unregistering goes through the registry only;
  // registering would need the module's code and is refused.
  [[nodiscard]] bool SelfRegistration(const std::filesystem::path& module, bool reg);
  // The service program with "-i" or "-d"; only inside the install folder.
  [[nodiscard]] bool ServiceCommand(const std::filesystem::path& program, bool install);

  [[nodiscard]] const std::vector<SCRIPTRECORD>& records() const { return records_; }
  // What the last Undo left in place (refused, or failed), as the user
  // reads it: a path, or a key with its root's name.
  [[nodiscard]] const std::vector<std::string>& leftInPlace() const { return leftInPlace_; }
  [[nodiscard]] nuvgprs::CLogClient* log() { return &log_; }

 private:
  void Append(const SCRIPTRECORD& record);
  void UndoRecord(const SCRIPTRECORD& record, int& restart);
  void UndoOneRecord(const SCRIPTRECORD& record, int& restart);
  // Deletes a file of a CreateFile or SharedFile record, honouring its
  // flags; true when it is gone (deleted or scheduled).
  bool UndoFile(const std::string& path, std::uint32_t flags, int& restart);
  void UndoSharedFile(const SCRIPTRECORD& record, int& restart);
  // Removes a folder; put off to the next start when it is in use or not
  // empty yet.
  void UndoFolder(const std::string& path, int& restart);
  bool Schedule(const std::string& path, int& restart);
  // A record refused by the scope, or one whose file is kept on purpose:
  // traced, no failure.
  bool Refused(const SCRIPTRECORD& record, const std::string& reason);
  void Kept(const SCRIPTRECORD& record, const std::string& reason);
  void Failed(std::uint32_t error, const char* function, const char* method);
  void RegistryFailed(std::uint32_t error, const char* function);
  // The deletions put off until the next start, this run's and earlier.
  [[nodiscard]] std::vector<std::filesystem::path> PendingDeletions() const;
  [[nodiscard]] bool TrustedScript(const std::filesystem::path& folder, const std::filesystem::path& file, int fd);

  nuvgprs::CLogClient log_;
  const UninstallSystem& system_;
  std::vector<SCRIPTRECORD> records_;
  std::size_t failures_ = 0;
  std::vector<std::string> leftInPlace_;
  std::vector<std::filesystem::path> scheduled_;
};

// The deletions put off until the next start (RestartMoves.h).
[[nodiscard]] std::vector<std::filesystem::path> PendingRestartDeletions();

// A record's target as the final box lists it.
[[nodiscard]] std::string LeftInPlaceText(const SCRIPTRECORD& record);

}  // namespace uninstaller
