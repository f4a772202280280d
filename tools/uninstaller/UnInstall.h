#pragma once
// CUnInstall: the removal steps the uninstaller's main flow runs in order:
// the system check, the preparation (the script loaded and unified, the
// uninstall entry removed, the running program scheduled for deletion),
// the removal proper (on request the users' data, the per-user keys, the
// connection manager's log and its profiles' dial-up entries, then the
// script undone) and the restart question.
//
// What comes from the registry is checked before it is used: the script
// folder must be the install folder recorded at installation; the running
// program is scheduled for deletion only when it lies in that folder (or is
// the private copy); a data
// folder must be canonical, hold no link on its way and lie strictly
// inside the suite's data folders; the connection manager's log must be a
// ".rlg" file directly in the temporary or install folder. What fails a
// check is traced ("Refused: ...") and left alone.
//
// Failure: only the situations the steps name stop them (a failed check,
// a script that does not load, a removal that failed); every other failed
// call is traced as 9009 and skipped. Nothing removed is restored.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

#include "connect/app/tracelog/LogClient.h"
#include "tools/uninstaller/Script.h"

namespace uninstaller {

class CWin32App;

class CUnInstall {
 public:
  static constexpr std::uint32_t kComponentId = 0x1402;

  explicit CUnInstall(CWin32App& app);

  [[nodiscard]] bool CheckSystem();
  [[nodiscard]] bool Prepare(const std::filesystem::path& scriptFolder);
  [[nodiscard]] bool Undo();
  void RemoveGPRSConnections();
  int Restart();

  [[nodiscard]] CScript& script() { return script_; }
  [[nodiscard]] int restartNeeded() const { return restart_; }
  // The size the profile buffer had grown to in the last RemoveGPRSConnections.
  [[nodiscard]] std::size_t lastProfileBuffer() const { return lastProfileBuffer_; }

 private:
  void ErrorBox(std::uint32_t stringId);
  // Removes one folder named by a users' data value, when it passes the check.
  void RemoveDataFolder(const std::string& folder);
  void RemoveDataFolders(std::string_view keyPath);
  void AddConnectionManagerLog();

  CWin32App& app_;
  nuvgprs::CLogClient log_;
  CScript script_;
  int restart_ = 0;
  std::size_t lastProfileBuffer_ = 0;
};

// Reads a raw value into `buffer`, growing it by 4096 bytes as long as the
// value is larger; `size` the value's size.
[[nodiscard]] std::uint32_t ReadProfileValue(plat::HKey key, const std::string& name, std::vector<std::uint8_t>& buffer,
                                             std::uint32_t& size);

// The box telling that some data stayed: the message, then what stayed, one
// line each (the first 20, then how many more).
[[nodiscard]] std::string SomeDataLeftText(const std::string& message, const std::vector<std::string>& left);

// The profile's name in a stored connection profile: the text at offset 4,
// up to its NUL or the end of the value.
[[nodiscard]] std::string StoredProfileName(const std::vector<std::uint8_t>& value);

// Whether a users' data folder named by the registry may be removed: its
// path canonical and strictly inside one of `dataRoots`.
[[nodiscard]] bool IsRemovableDataFolder(const std::filesystem::path& folder,
                                         const std::vector<std::filesystem::path>& dataRoots);

}  // namespace uninstaller
