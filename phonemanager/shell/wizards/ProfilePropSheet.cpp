/*
 * Runs the five pages as one modal wizard and turns what they hold into a single result. The pages
 * live on the stack of one call and fill their own members; those members are read only once the
 * modal loop has ended with Finish. Settings go back to the manager first, then the choice is
 * built.
 */
#include "phonemanager/shell/wizards/ProfilePropSheet.h"

#include "phonemanager/sync/SyncManager.h"

namespace dravinsel {

CProfilePropSheet::CProfilePropSheet(std::string_view caption, MainFrameServices* frame, plat::ui::Window* parent)
    : PropertySheet(caption, parent), frame_(frame) {}

int CProfilePropSheet::RunWizard(CSyncManager* manager, bool firstOpening) {
  (void)firstOpening;
  // Clears the previous run's outcome first, so a cancelled run leaves no old texts or capacities
  // in Choice().
  choice_ = {};
  m_importAfter = false;
  if (manager == nullptr) return ProfileWizardChoice::kCancelled;
  CPageProfileHelp help(manager, frame_);
  CPageProfileSelect select(manager, frame_);
  CPageProfileInfo info(manager, frame_);
  CPageProfileCreate create(manager, frame_);
  CPageProfileVirtual virtualPhone(manager, frame_);
  SetWizardMode();
  AddPage(&help);
  AddPage(&select);
  AddPage(&info);
  AddPage(&create);
  AddPage(&virtualPhone);
  // Pages count from 0 in the order added, so 1 is the selection page.
  if (manager->GetNoDisplayProfileHelp()) SetActivePage(1);
  if (DoModal() != plat::ui::ID_WIZFINISH) return ProfileWizardChoice::kCancelled;

  manager->SetNoDisplayProfileHelp(help.m_doNotShow != 0);
  manager->SetManualSelectProfile(select.m_showAtStart != 0);
  // A selection of -1 means the list had no current item; the manager's default then stays.
  if (select.m_selected >= 0) manager->SetDefaultProfile(select.m_selected);
  manager->SetNewProfile(select.m_choice == 1);
  choice_.importAtEnd = m_importAfter || info.m_transferAfter != 0;
  if (select.m_choice != 1) {
    choice_.result = ProfileWizardChoice::kUseSelected;
    choice_.selected = select.m_selected;
    return choice_.result;
  }
  choice_.texts = {info.m_name, info.m_description, info.m_phone, info.m_sim};
  if (create.m_choice == 0) {
    choice_.result = ProfileWizardChoice::kNewRealProfile;
  } else if (create.m_choice == 1) {
    choice_.result = ProfileWizardChoice::kNewVirtualProfile;
    choice_.capacities.phoneMessages = virtualPhone.m_phoneMessages;
    choice_.capacities.simMessages = virtualPhone.m_simMessages;
    choice_.capacities.phonePhonebook = virtualPhone.m_phonePhonebook;
    choice_.capacities.simPhonebook = virtualPhone.m_simPhonebook;
  }
  return choice_.result;
}

}  // namespace dravinsel
