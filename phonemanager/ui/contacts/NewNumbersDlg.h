#pragma once
// "New numbers" (dialog 170): numbers arriving from outside (pasted or
// dropped vCards, imports) are reviewed before they enter the address book.
// They are gathered in a new contact (GetContact, kept on the computer) and,
// when the user stores that contact in the phone's contact memory, move to a
// second contact object (GetMobileContact) with the storage flags and
// positions swapped (SwapContactStorage).
//
// While the dialog runs each entry's storage holds its review code
// (ContactDialogRules.h: RecodeIncoming): a choice of location recodes the
// selected entries; Apply (OK) deletes the ignored ones, keeps the "computer
// only" ones on the computer, and hands the contact to the document as a
// new user (with "to the New contact" and user management) or its numbers
// to the numbers without a person. The undo snapshot is taken first.
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/ui/contacts/ContactDialogContext.h"
#include "phonemanager/ui/contacts/PostalAddressSheet.h"
#include "phonemanager/ui/contacts/NumberRowList.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;
class CContactNumber;

class CNewNumbersDlg : public plat::ui::Dialog {
 public:
  CNewNumbersDlg(CGSMSyncDoc* document, const ContactPhoneFormat& phone, plat::ui::Window* parent = nullptr);
  ~CNewNumbersDlg() override;

  // The contact the incoming entries gather in, made on first use.
  [[nodiscard]] CContact& GetContact();
  [[nodiscard]] CContact& GetMobileContact();
  void ResetMobileContact();
  // The new contact between the computer and the phone's contact memory:
  // the numbers change objects, storage flags and contact-memory positions.
  void SwapContactStorage();
  [[nodiscard]] bool IsStoredInMobile() const { return inMobile_; }
  // Hands the current contact to the caller.
  [[nodiscard]] std::unique_ptr<CContact> DetachContact();
  // Commits the review to the document (see above).
  void Apply();
  // The caller took the document's undo snapshot for a run of reviews (an
  // import of several objects): Apply takes none of its own, so Undo takes
  // back the whole run.
  void HoldUndo() { undoHeld_ = true; }
  // The list as it draws its rows (while the dialog is open).
  [[nodiscard]] CNumberRowList& NumberRows() { return numberRows_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  [[nodiscard]] CContact& Current();
  void FillList();
  void OnLocation();
  void OnType();
  void OnAssign(bool toContact);
  void OnStorage(bool mobile);
  void OnModify();
  void OnSelection();
  void OnAddress();
  void CopyFields();
  [[nodiscard]] std::vector<CContactNumber*> SelectedEntries();

  CGSMSyncDoc* document_;
  ContactPhoneFormat phone_;
  std::unique_ptr<CContact> contact_;
  std::unique_ptr<CContact> mobile_;
  bool inMobile_ = false;
  bool toContact_ = true;
  bool undoHeld_ = false;
  std::array<PostalAddress, 2> addresses_;
  std::vector<CContactNumber*> rows_;
  plat::ui::ImageList images_;
  CNumberRowList numberRows_;
};

}  // namespace dravinsel
