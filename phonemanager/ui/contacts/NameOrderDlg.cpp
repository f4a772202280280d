/*
 * Offers the order of names as two radio buttons, loaded from the profile when the dialog opens
 * and stored on OK.
 */
#include "phonemanager/ui/contacts/NameOrderDlg.h"

#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "ui_NameOrderDlg.h"

namespace dravinsel {
namespace {

constexpr int kNameFirst = 1001;
constexpr int kFirstNameFirst = 1002;
constexpr const char* kNameOrderValue = "NumberFormat";

}  // namespace

CNameOrderDlg::CNameOrderDlg(CAppProfile& profile, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NameOrderDlg>(349), parent), profile_(profile) {}

bool CNameOrderDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  m_order = profile_.GetProfileInt(kSettingsSection, kNameOrderValue, 0) == 1 ? 1 : 0;
  // The stored order picks the button: 1 checks the second, 0 the first.
  CheckRadioButton(kNameFirst, kFirstNameFirst, m_order == 1 ? kFirstNameFirst : kNameFirst);
  return true;
}

void CNameOrderDlg::OnOK() {
  // Anything but the second button counts as 0, so the stored value is 0 or 1.
  m_order = GetCheckedRadioButton(kNameFirst, kFirstNameFirst) == kFirstNameFirst ? 1 : 0;
  (void)profile_.WriteProfileInt(kSettingsSection, kNameOrderValue, m_order);
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
