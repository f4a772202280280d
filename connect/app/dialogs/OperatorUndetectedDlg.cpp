/*
 * Asks a yes or no question with a box to suppress it in future, and hands the state of the box
 * back whichever way the dialog is closed.
 */
#include "connect/app/dialogs/OperatorUndetectedDlg.h"

#include "ui_OperatorUndetectedDlg.h"

namespace nuvgprs {

COperatorUndetectedDlg::COperatorUndetectedDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::OperatorUndetectedDlg>(kTemplateId), parent) {}

bool COperatorUndetectedDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  CheckDlgButton(kDoNotAskAgain, m_bDoNotAskAgain ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  // Without a cause, or in a template that lacks this control, the template's own text stays.
  if (!m_strCause.empty() && FindControl(kExplanation) != nullptr) SetDlgItemText(kExplanation, m_strCause);
  return true;
}

void COperatorUndetectedDlg::OnOK() {
  m_bDoNotAskAgain = IsDlgButtonChecked(kDoNotAskAgain) == plat::ui::BST_CHECKED;
  EndDialog(plat::ui::IDOK);
}

// The box counts after a refusal too, so it is read here as in OnOK.
void COperatorUndetectedDlg::OnCancel() {
  m_bDoNotAskAgain = IsDlgButtonChecked(kDoNotAskAgain) == plat::ui::BST_CHECKED;
  EndDialog(plat::ui::IDCANCEL);
}

}  // namespace nuvgprs
