/*
 * Fills the template's texts with the two ports and the modem's name as it opens, and turns the
 * radio buttons into an index from 0 to 2 on OK. The caller sets the public members before the
 * dialog runs, since they are read while it opens, and reads m_nChoice after it ends.
 */
#include "connect/app/dialogs/PortMismatchDlg.h"

#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"
#include "ui_PortMismatchDlg.h"

namespace nuvgprs {

CPortMismatchDlg::CPortMismatchDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::PortMismatchDlg>(kTemplateId), parent) {}

bool CPortMismatchDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(kText, plat::Format(GetDlgItemText(kText), static_cast<unsigned long>(m_dwPhonePort),
                                     static_cast<unsigned long>(m_dwModemPort)));
  SetDlgItemText(kLastChoice, plat::Format(GetDlgItemText(kLastChoice), m_strModemName));
  // An index out of range, such as the -1 that a cancelled run leaves, checks the first button; 2
  // checks 1024 + 2 = 1026.
  CheckRadioButton(kFirstChoice, kLastChoice, kFirstChoice + (m_nChoice >= 0 && m_nChoice <= 2 ? m_nChoice : 0));
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  return true;
}

void CPortMismatchDlg::OnOK() {
  const int checked = GetCheckedRadioButton(kFirstChoice, kLastChoice);
  m_nChoice = checked >= kFirstChoice && checked <= kLastChoice ? checked - kFirstChoice : 0;
  EndDialog(plat::ui::IDOK);
}

void CPortMismatchDlg::OnCancel() {
  m_nChoice = -1;
  EndDialog(plat::ui::IDCANCEL);
}

}  // namespace nuvgprs
