#pragma once
// The contact editor (dialog 164, "New contact" or "User - %s"): names,
// company, e-mails, postal addresses (CPostalAddressSheet), call group,
// ringtone, photo (CContactPhotoDlg), URL, birthday, two comments with
// their privacy, and the user's numbers, within what the phone's contact
// format keeps.
//
// Entry points:
//  - RunNew: a new contact, prefilled from a number entry (its name split
//    into last and first name, the number moved in) or from a contact of
//    the same company; on OK it joins the document and is returned.
//  - RunEdit: a contact of the document; nonzero on OK.
//  - SetContact: a contact arriving from outside (pasted or dropped
//    vCards): shown only when asked or when it holds nothing to recognise
//    it by; 0 accepted, 1 cancelled, 2 accepted with "Accept the
//    following", 3 cancelled with "Cancel the following". The editor owns
//    the contact: an accepted one goes to the document, a cancelled one is
//    deleted.
//
// The numbers act on the document at once; the first change of any kind
// takes the document's undo snapshot, and a Cancel after changes puts the
// document back through its undo.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/ui/contacts/ContactDialogContext.h"
#include "phonemanager/ui/contacts/NumberRowList.h"
#include "phonemanager/ui/contacts/PostalAddressSheet.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;
class CContactNumber;
class CPhoneProfile;

class CContactDlg : public plat::ui::Dialog {
 public:
  static constexpr int kUserCaption = 17091;
  static constexpr int kAcceptFollowing = 4;
  static constexpr int kCancelFollowing = 5;

  CContactDlg(CGSMSyncDoc* document, const ContactPhoneFormat& phone, plat::ui::Window* parent = nullptr);

  // The profile whose DisplayMobile the address-book picker keeps (none: not kept).
  void SetProfile(CPhoneProfile* profile) { profile_ = profile; }

  // The caller took the document's undo snapshot and changed the document
  // before the editor opens (numbers dropped onto the contact): the editor
  // takes no snapshot of its own, and its Cancel goes back to the caller's.
  void HoldUndo() { snapshotTaken_ = changed_ = true; }

  [[nodiscard]] CContact* RunNew(bool& changed, CContactNumber* templateEntry, const CContact* templateContact,
                                 bool inCompany);
  [[nodiscard]] int RunEdit(bool& changed, CContact& contact);
  [[nodiscard]] int SetContact(std::unique_ptr<CContact> contact, bool forceDialog, bool sequence);

  // The last run ended by putting the document back through its undo (its
  // own Cancel, or one of a dialog it opened): record pointers are stale.
  [[nodiscard]] bool DocumentRestored() const { return restored_; }

  // The numbers' list as it draws its rows (while the dialog is open).
  [[nodiscard]] CNumberRowList& NumberRows() { return numberRows_; }

  // The names a full name gives when last and first name are both empty.
  static void DeriveNamesFromFullName(CContact& contact);
  // Whether the contact holds something to recognise it by: a name, the
  // company, the e-mail, or a number in the phone's contact memory.
  [[nodiscard]] static bool IsRecognisable(const CContact& contact);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  int Run(CContact& contact, int captionId, bool sequence);
  void LoadFields();
  void SaveFields();
  void ApplyPhoneFormat();
  void FillNumbers();
  void FillCallGroups();
  void FillRingtones();
  void UpdateNumberButtons();
  void UpdateAddressText();
  void ShowPhoto();
  void RestoreDocument();
  void FollowFullName();
  // The undo copy of the document, once per editing.
  void TakeSnapshotOnce();
  void MarkChanged();
  void OnStoreInMobile();
  void OnAddNumber();
  void OnAddressBook();
  void OnProperties();
  void OnDetach();
  void OnDeleteNumbers();
  void OnAddress();
  void OnPhoto();
  [[nodiscard]] std::vector<CContactNumber*> SelectedNumbers();
  [[nodiscard]] bool ContactMemoryFull() const;

  CGSMSyncDoc* document_;
  ContactPhoneFormat phone_;
  CPhoneProfile* profile_ = nullptr;
  CContact* contact_ = nullptr;
  int captionId_ = 0;
  bool sequence_ = false;
  bool changed_ = false;
  bool snapshotTaken_ = false;
  bool fullNameTyped_ = false;
  bool loading_ = false;
  bool restored_ = false;
  int okResult_ = plat::ui::IDOK;
  std::array<PostalAddress, 2> addresses_;
  plat::ui::ImageList storageImages_;
  std::vector<CContactNumber*> rows_;
  CNumberRowList numberRows_;
};

}  // namespace dravinsel
