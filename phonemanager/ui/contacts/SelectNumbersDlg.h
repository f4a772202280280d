#pragma once
// "Select correspondents" (dialog 194): the numbers of every user (of one
// contact only, or without an excluded contact), placeholders left out,
// only the modem (mobile) numbers while "&Only display modem numbers" is
// checked. That check box keeps its state in the current profile's value
// DisplayMobile ("1" checked; anything else or nothing unchecked, written
// back as "0"). Opened from the contact editor the check box is hidden and
// the list takes its room.
//
// The selection flags of every number of the document are cleared when the
// dialog is built; on OK the chosen rows set them (in single mode only the
// row both selected and focused, also given as m_chosen). A double click is
// OK.
#include <vector>

#include "phonemanager/ui/contacts/NumberRowList.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;
class CContactNumber;
class CPhoneProfile;

class CSelectNumbersDlg : public plat::ui::Dialog {
 public:
  CSelectNumbersDlg(CGSMSyncDoc* document, CPhoneProfile* profile, plat::ui::Window* parent = nullptr);

  bool m_single = false;
  const CContact* m_onlyContact = nullptr;
  const CContact* m_excludedContact = nullptr;
  bool m_fromContactEditor = false;
  CContactNumber* m_chosen = nullptr;

  // The list as it draws its rows (while the dialog is open).
  [[nodiscard]] CNumberRowList& NumberRows() { return numberRows_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Fill();
  void OnModemOnly();

  CGSMSyncDoc* document_;
  CPhoneProfile* profile_;
  plat::ui::ImageList images_;
  std::vector<CContactNumber*> rows_;
  CNumberRowList numberRows_;
};

}  // namespace dravinsel
