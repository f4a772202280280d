/*
 * Limits the commands edit while the user types and moves its text to and from m_strCommands,
 * where the exchange checks the same limit again.
 */
#include "connect/app/wizard/InitCommandsDlg.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/Edit.h"
#include "ui_InitCommandsDlg.h"

namespace nuvgprs {

CInitCommandsDlg::CInitCommandsDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::InitCommandsDlg>(kTemplateId), parent) {}

bool CInitCommandsDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Item<plat::ui::Edit>(kCommands).LimitText(kMaxCommands);
  GetDlgItem(kCommands)->SetFocus();
  // False, as in MFC, says the focus is already set.
  return false;
}

void CInitCommandsDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kCommands, m_strCommands);
  plat::ui::DDV_MaxChars(dx, kCommands, m_strCommands, kMaxCommands);
}

}  // namespace nuvgprs
