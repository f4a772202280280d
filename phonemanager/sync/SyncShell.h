#pragma once
// What the synchronisation manager asks of the program shell beyond the main
// frame's services (MainFrameServices): the profile wizard, the add-device
// wizard, and the frame's reactions to an opened profile. The shell's main
// frame implements it; tests answer from a script. Every member but the two
// wizards has a body that does nothing, so a headless caller implements only
// what it needs.
//
// Threads: main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "phonemanager/shell/dialogs/CodeKinds.h"

namespace dravinsel {

class CNUVLine;
class CSyncManager;

// The texts of a new profile, shown and kept in its registry section.
struct ProfileTexts {
  std::string name;
  std::string profileComment;
  std::string phoneComment;
  std::string simComment;
};

// The memories of a new demonstration phone.
struct VirtualCapacities {
  int simMessages = 10;
  int phoneMessages = 10;
  int simPhonebook = 100;
  int phonePhonebook = 100;
};

// What the profile wizard ended with.
struct ProfileWizardChoice {
  enum Result { kCancelled = 0, kUseSelected = 1, kNewRealProfile = 2, kNewVirtualProfile = 3 };
  int result = kCancelled;
  int selected = -1;  // kUseSelected: the index chosen
  ProfileTexts texts;
  VirtualCapacities capacities;
  bool importAtEnd = false;  // the user asked for an import of a file at the end
};

class ISyncShell {
 public:
  virtual ~ISyncShell() = default;

  // The profile wizard over the main frame. It may read and set the
  // manager's profile list values (ManualSelectProfile and the others).
  virtual ProfileWizardChoice RunProfileWizard(CSyncManager& manager, bool firstOpening) = 0;
  // The add-device wizard: true (and `line` filled) only when the user
  // pressed Finish.
  virtual bool RunAddDeviceWizard(CNUVLine& line) = 0;

  // A profile is open: the phone panel and the status bar show it.
  virtual void OnProfileOpened(bool isVirtual) { (void)isVirtual; }
  // Whether the phone can dial (the frame's dial commands).
  virtual void SetDialEnabled(bool enabled) { (void)enabled; }
  // The "Modify codes" and "Lock codes" menus from the code states.
  virtual void ShowCodeStates(const CodeStateBlock& block) { (void)block; }
  // The import command of the document, when the wizard asked for it.
  virtual void RunImport() {}
  // The notice box with a "do not show again" profile value; answers
  // whether the user ticked it.
  virtual bool ShowNotice(std::uint32_t textId) {
    (void)textId;
    return false;
  }
};

}  // namespace dravinsel
