/*
 * Copies the three strings into the edit fields when the dialog opens and back out of them on OK.
 */
#include "connect/app/dialogs/AuthInfoDlg.h"

#include "platform/ui/Edit.h"
#include "ui_AuthInfoDlg.h"

namespace nuvgprs {

CAuthInfoDlg::CAuthInfoDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::AuthInfoDlg>(kTemplateId), parent) {}

bool CAuthInfoDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  for (const int id : {kDomain, kUser, kPassword}) Item<plat::ui::Edit>(id).LimitText(kFieldChars);
  SetDlgItemText(kDomain, m_strDomain);
  SetDlgItemText(kUser, m_strUser);
  SetDlgItemText(kPassword, m_strPassword);
  return true;
}

void CAuthInfoDlg::OnOK() {
  // The fields are read before EndDialog, so the caller finds the strings already filled in when
  // the dialog returns.
  m_strDomain = GetDlgItemText(kDomain);
  m_strUser = GetDlgItemText(kUser);
  m_strPassword = GetDlgItemText(kPassword);
  EndDialog(plat::ui::IDOK);
}

}  // namespace nuvgprs
