#pragma once
// What the application object's store, file and list operations ask of the
// user interface: error boxes, the wait cursor, list refreshes and the
// questions an import asks. The main window implements it; without one
// (nullptr, or these defaults) nothing is shown and every question is
// answered "no", so that nothing is imported or replaced behind the user's
// back.
#include <cstdint>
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
  // imports those listed.
  virtual bool ConfirmDroppedImport(const std::vector<DroppedFileSummary>& files) { return false; }
  // A shortcut's program is missing here (string 7030 with the target):
  // true goes on with the import.
  virtual bool ConfirmMissingProgram(const std::string& target) { return false; }
};

}  // namespace nuvgprs
