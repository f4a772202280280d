#pragma once
// What the application object's store, file and list operations ask of the
// user interface: error boxes, the wait cursor, list refreshes and the
// questions an import asks. The main window implements it; without one
// (nullptr, or these defaults) nothing is shown and every question is
// answered "no", so that nothing is imported or replaced behind the user's
// back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nuvgprs {

// One file found for import, as the confirmation lists it.
struct DroppedFileSummary {
  std::string path;
  bool shortcut = false;
  std::string name;          // profile or shortcut name
  std::string accessPoint;   // profile: APN, or the number dialled
  std::string proxy;         // profile: "host:port", or empty
  std::string initCommands;  // profile: as the file holds them
  std::string target;        // shortcut: what it starts
  bool replaces = false;     // a profile or shortcut of that name exists
  std::string refusal;       // why the file will not be imported; empty: it will
  // Refused because a profile of that name exists: that stays so, so a file
  // of the drop folder goes once the user answered Import.
  bool refusedByName = false;
};

// A file dialog the import and export commands open.
struct FileDialogRequest {
  bool save = false;             // save dialog (asks before overwriting), else open (the file must exist)
  std::string filter;            // "Connection NUVGPRS (*.nuvgprs)|*.nuvgprs||"
  std::string defaultExtension;  // ".nuvgprs"
  std::string initialName;       // file name offered, may hold a wildcard
  std::filesystem::path initialFolder;
};

class IAppHost {
 public:
  virtual ~IAppHost() = default;
  // Message box with the string and the error's text (exclamation icon).
  virtual void ShowErrorRes(std::uint32_t stringId, std::uint32_t error) {}
  // A message box of the string formatted with the text (interactive imports).
  virtual void ShowMessageRes(std::uint32_t stringId, const std::string& text) {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  virtual void Beep() {}
  // The connections list view (and the skinned window's buttons) again.
  virtual void RefreshConnections() {}
  virtual void RebuildShortCutButtons() {}
  // The files found in the drop folders, before any is imported: true
  // imports those listed without a refusal and removes from the drop folder
  // those refused by name (the others stay where they are).
  virtual bool ConfirmDroppedImport(const std::vector<DroppedFileSummary>& files) { return false; }
  // The file the user chose, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> AskFileName(const FileDialogRequest& request) { return std::nullopt; }
  // Whether the exported file may carry the profile's password and keys,
  // after warning that anyone who gets the file can read them.
  virtual bool ConfirmExportSecrets(const std::string& profileName) { return false; }
  // The fallback dialog for a profile that failed: the chosen fallback in
  // `fallback` (changeable only when `mayChange`); the dialog's result
  // value, 0 when cancelled.
  virtual int RunFallbackDialog(const std::string& failedProfile, std::string& fallback, bool mayChange) { return 0; }
  // A shortcut's program is missing here (string 7030 with the target):
  // true goes on with the import.
  virtual bool ConfirmMissingProgram(const std::string& target) { return false; }
};

// The host's wait cursor for the life of the scope (none without a host).
class HostWaitCursor {
 public:
  explicit HostWaitCursor(IAppHost* host) : host_(host) {
    if (host_ != nullptr) host_->BeginWaitCursor();
  }
  ~HostWaitCursor() {
    if (host_ != nullptr) host_->EndWaitCursor();
  }
  HostWaitCursor(const HostWaitCursor&) = delete;
  HostWaitCursor& operator=(const HostWaitCursor&) = delete;

 private:
  IAppHost* host_;
};

}  // namespace nuvgprs
