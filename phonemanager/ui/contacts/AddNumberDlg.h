#pragma once
// The number dialog (161, "Add a number" or "Number properties"): a number
// with its type, name, location (computer, SIM card, phone memory, the
// phone's contact memory), position, and the user it belongs to.
//
// The caller sets the inputs, runs DoModal and reads the outputs on IDOK
// (or when m_addPressed: Add ended the dialog and asks to be opened again
// for the next number). A position the SIM or phone memory already uses is
// settled through dialog 169 on OK: what the user chooses there for the
// occupant is done to the document at once (with the document's undo
// snapshot taken first).
//
// Invalid input beeps and focuses its field; the dialog stays open.
#include <string>
#include <vector>

#include "phonemanager/ui/contacts/ContactDialogContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;
class CContactNumber;

class CAddNumberDlg : public plat::ui::Dialog {
 public:
  static constexpr int kPropertiesCaption = 141;

  CAddNumberDlg(CGSMSyncDoc* document, const ContactPhoneFormat& phone, plat::ui::Window* parent = nullptr);

  // Inputs.
  const CContactNumber* m_entry = nullptr;  // properties mode; none: a new number
  int m_captionId = 0;                  // 141 "Number properties"
  CContact* m_proposedUser = nullptr;
  bool m_sortByCompany = false;
  bool m_sortByFirstName = false;
  bool m_startAfterCurrent = false;     // consecutive numbers take consecutive positions
  int m_currentPosition = -1;           // ... after this one
  bool m_numberGiven = false;           // a number of a message or call
  bool m_offerContactMemory = false;    // the contact editor, for a contact stored in the mobile
  // The caller took the document's undo snapshot for what it is doing (the
  // contact editor): moving an occupant keeps that one instead of taking
  // another over it.
  bool m_undoHeld = false;

  // Outputs (inputs too for a new number: a given number and name).
  std::string m_number;
  std::string m_name;
  int m_location = 0;
  int m_position = -1;
  int m_type = 0;
  CContact* m_user = nullptr;
  bool m_addPressed = false;
  // The occupant of the wanted position was moved (dialog 169), after the
  // document's undo snapshot was taken (unless m_undoHeld).
  bool m_occupantMoved = false;
  // A user was made or changed through the contact editor: the address
  // list wants a refill.
  bool m_usersChanged = false;
  // The contact editor opened from here put the document back through its
  // undo; the dialog ended as cancelled and every record pointer the caller
  // held is stale.
  bool m_documentRestored = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void FillLocations();
  void FillTypes();
  void FillUsers();
  void HideUserSection();
  void DisableEverything();
  void SelectLocation(int location);
  void OnLocationChange();
  bool ApplyLocation(int location, bool announce);
  void OnTypeChange();
  void OnUserChange();
  void OnNewUser();
  void OnModifyUser();
  void SelectUserRow(const CContact* user);
  void EndAfterRestore();
  void OnSpin(int delta);
  void OnFreeOnly();
  void ShowPosition();
  void UpdateCounters();
  void UpdateMarker();
  bool Validate();
  bool SettleConflict();
  void End(bool add);
  [[nodiscard]] int ReadPosition();
  [[nodiscard]] std::string GeneratedName(const CContact* user, int type) const;
  [[nodiscard]] CContact* SelectedUser();
  [[nodiscard]] bool IsPhoneMemory(int location) const { return location == 1 || location == 2; }

  CGSMSyncDoc* document_;
  ContactPhoneFormat phone_;
  plat::ui::ImageList storageImages_;
  plat::ui::ImageList typeImages_;
  std::vector<CContact*> users_;  // rows of the user list after "<No user>"
  CContact* previousUser_ = nullptr;
  int previousType_ = 0;
  bool userSection_ = false;
  int originalLocation_ = 0;
  int originalPosition_ = -1;
};

}  // namespace dravinsel
