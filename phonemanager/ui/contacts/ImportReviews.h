#pragma once
// The address book's dialogs as an import of pasted or dropped data asks
// them: the new-numbers review (dialog 170) where the incoming numbers of
// a contact are gathered and placed, and the contact editor (dialog 164)
// for a phone with a contact memory. Both belong to the main window and
// read the connected phone's contact format when they are made.
//
// The review is made anew for each incoming object (Reset), so nothing of
// the previous one is left in it; Show runs it modally and commits it on
// OK, Apply commits it unseen; neither takes an undo snapshot of its own,
// since the import took one for the whole run. The editor is made anew for each contact;
// an accepted contact joins the document, a cancelled one is deleted.
#include <memory>

#include "phonemanager/data/exchange/ImportDialogs.h"

namespace plat::ui {
class Window;
}

namespace dravinsel {

class CGSMSyncDoc;
class CNewNumbersDlg;

class CImportNewNumbers : public IImportNewNumbers {
 public:
  CImportNewNumbers(CGSMSyncDoc& document, plat::ui::Window* parent);
  ~CImportNewNumbers() override;

  void Reset() override;
  CContact& GetContact() override;
  CContact& GetMobileContact() override;
  void SwapContactStorage() override;
  [[nodiscard]] bool IsStoredInMobile() const override;
  [[nodiscard]] std::unique_ptr<CContact> DetachContact() override;
  // importanswer::kAccepted after OK (the review committed), else
  // importanswer::kCancelled (the object is dropped).
  int Show() override;
  void Apply() override;

 private:
  CNewNumbersDlg& Review();

  CGSMSyncDoc& document_;
  plat::ui::Window* parent_;
  std::unique_ptr<CNewNumbersDlg> review_;
};

class CImportContactEditor : public IImportContactEditor {
 public:
  CImportContactEditor(CGSMSyncDoc& document, plat::ui::Window* parent) : document_(document), parent_(parent) {}
  int SetContact(std::unique_ptr<CContact> contact, bool forceDialog, bool sequence) override;

 private:
  CGSMSyncDoc& document_;
  plat::ui::Window* parent_;
};

}  // namespace dravinsel
