#pragma once
// "Number format" (dialog 349): the order of the names when unassigned
// numbers become contacts, "Name First Name" (0) or "First Name Name" (1).
// The choice is read from and written back to the program's setting
// NumberFormat (section Settings) on OK; a stored value other than 1
// reads as 0.
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CAppProfile;

class CNameOrderDlg : public plat::ui::Dialog {
 public:
  explicit CNameOrderDlg(CAppProfile& profile, plat::ui::Window* parent = nullptr);
  int m_order = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CAppProfile& profile_;
};

}  // namespace dravinsel
