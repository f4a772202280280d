/*
 * Hands the typed PIN2 back through a string reference that the caller must keep alive until the
 * dialog ends.
 */
#include "phonemanager/shell/dialogs/Pin2Dlg.h"

#include "ui_Pin2Dlg.h"

namespace dravinsel {

CPin2Dlg::CPin2Dlg(std::string& code, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::Pin2Dlg>(7705), parent), code_(code) {}

void CPin2Dlg::OnOK() {
  code_ = GetDlgItemText(1177);
  EndDialog(plat::ui::IDOK);
}

void CPin2Dlg::OnCancel() {
  code_.clear();
  EndDialog(plat::ui::IDCANCEL);
}

}  // namespace dravinsel
