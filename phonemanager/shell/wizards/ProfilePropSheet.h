#pragma once
// CProfilePropSheet: the profile wizard run when a profile is opened. Its
// pages (ProfileWizardPages.h) ask which profile to use or how to create a
// new one; RunWizard reports the choice:
//   0 cancelled (or no manager), 1 use the selected profile, 2 create a
//   profile for a real phone, 3 create a demonstration profile with the
//   capacities entered.
// After Finish the manager's NoDisplayProfileHelp, ManualSelectProfile, the
// selected profile (DefaultProfile) and its new-profile flag take the
// pages' values; after any other end the manager is left as it was.
//
// Threads: main thread only.
#include <string_view>

#include "phonemanager/shell/wizards/ProfileWizardPages.h"
#include "phonemanager/sync/SyncShell.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CProfilePropSheet : public plat::ui::PropertySheet {
 public:
  CProfilePropSheet(std::string_view caption, MainFrameServices* frame = nullptr, plat::ui::Window* parent = nullptr);

  int RunWizard(CSyncManager* manager, bool firstOpening);
  // The whole choice (texts and capacities of a new profile) of the last run.
  [[nodiscard]] const ProfileWizardChoice& Choice() const { return choice_; }
  // Set by a page when the user asked to import a file once the profile is open.
  bool m_importAfter = false;

 private:
  MainFrameServices* frame_;
  ProfileWizardChoice choice_;
};

}  // namespace dravinsel
