/*
 * Both ways of closing the box, OK and Cancel, store the check box's state in hideAgain_ before
 * EndDialog, so a tick counts even when the user cancels.
 */
#include "connect/app/application/PreviewDlg.h"

#include "connect/app/application/AppTexts.h"
#include "ui_PreviewDlg.h"

namespace nuvgprs {

CPreviewDlg::CPreviewDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::PreviewDlg>(kTemplateId), parent) {}

bool CPreviewDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetWindowText(ProductName());
  return true;
}

void CPreviewDlg::OnOK() {
  hideAgain_ = IsDlgButtonChecked(kHideAgain) != 0;
  EndDialog(plat::ui::IDOK);
}

void CPreviewDlg::OnCancel() {
  hideAgain_ = IsDlgButtonChecked(kHideAgain) != 0;
  EndDialog(plat::ui::IDCANCEL);
}

}  // namespace nuvgprs
