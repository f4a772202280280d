/*
 * Connects an import to the contact dialogs: one review object is kept until Reset replaces it,
 * while an editor is built for each SetContact call.
 */
#include "phonemanager/ui/contacts/ImportReviews.h"

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/ui/contacts/ContactDlg.h"
#include "phonemanager/ui/contacts/NewNumbersDlg.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

CImportNewNumbers::CImportNewNumbers(CGSMSyncDoc& document, plat::ui::Window* parent)
    : document_(document), parent_(parent) {}

// Defined here because the header only forward-declares CNewNumbersDlg, and unique_ptr needs the
// complete type to delete it.
CImportNewNumbers::~CImportNewNumbers() = default;

// Creates the review on first use, so a contact can be asked for without a Reset before.
CNewNumbersDlg& CImportNewNumbers::Review() {
  if (!review_) Reset();
  return *review_;
}

void CImportNewNumbers::Reset() {
  review_ = std::make_unique<CNewNumbersDlg>(&document_, ContactPhoneFormatOf(document_), parent_);
  // The import took the snapshot: one Undo takes back all it brought.
  review_->HoldUndo();
}

CContact& CImportNewNumbers::GetContact() { return Review().GetContact(); }

CContact& CImportNewNumbers::GetMobileContact() { return Review().GetMobileContact(); }

void CImportNewNumbers::SwapContactStorage() { Review().SwapContactStorage(); }

// Does not create a review: without one the answer is false.
bool CImportNewNumbers::IsStoredInMobile() const { return review_ && review_->IsStoredInMobile(); }

std::unique_ptr<CContact> CImportNewNumbers::DetachContact() { return Review().DetachContact(); }

int CImportNewNumbers::Show() {
  CNewNumbersDlg& review = Review();
  if (review.DoModal() != plat::ui::IDOK) return importanswer::kCancelled;
  // The dialog's OnOK has already copied its fields into the contact; Apply puts the result into
  // the document.
  review.Apply();
  return importanswer::kAccepted;
}

void CImportNewNumbers::Apply() { Review().Apply(); }

int CImportContactEditor::SetContact(std::unique_ptr<CContact> contact, bool forceDialog, bool sequence) {
  CContactDlg editor(&document_, ContactPhoneFormatOf(document_), parent_);
  return editor.SetContact(std::move(contact), forceDialog, sequence);
}

}  // namespace dravinsel
