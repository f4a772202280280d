/*
 * Loads its title and hint from the application's strings as it opens, then centres itself and
 * asks for the front and the focus. Both ways of closing save the check box for the caller.
 */
#include "connect/app/dialogs/TaskbarHintDlg.h"

#include <QWidget>

#include "connect/app/application/AppTexts.h"
#include "connect/app/dialogs/SmallDialogTexts.h"
#include "ui_TaskbarHintDlg.h"

namespace nuvgprs {

CTaskbarHintDlg::CTaskbarHintDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::TaskbarHintDlg>(kTemplateId), parent) {}

bool CTaskbarHintDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetWindowText(LoadAppText(dlgtext::kStartingProduct));
  if (FindControl(kText) != nullptr) SetDlgItemText(kText, LoadAppText(dlgtext::kHintText));
  CenterWindow();
  if (QWidget* window = widget()) {
    window->raise();
    window->activateWindow();
  }
  return true;
}

void CTaskbarHintDlg::OnOK() {
  // Read before EndDialog, while the control is certain to be there.
  m_bDoNotShowAgain = IsDlgButtonChecked(kDoNotShowAgain) == plat::ui::BST_CHECKED;
  EndDialog(plat::ui::IDOK);
}

void CTaskbarHintDlg::OnCancel() {
  m_bDoNotShowAgain = IsDlgButtonChecked(kDoNotShowAgain) == plat::ui::BST_CHECKED;
  EndDialog(plat::ui::IDCANCEL);
}

}  // namespace nuvgprs
