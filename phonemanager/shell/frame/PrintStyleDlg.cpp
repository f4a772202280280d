/*
 * Keeps the radio-button indexes m_range and m_style in step with the results m_printAll and
 * m_notepad, as the click handlers read the checked button and set both fields of a pair.
 */
#include "phonemanager/shell/frame/PrintStyleDlg.h"

#include "platform/ui/DataExchange.h"
#include "ui_PrintStyleDlg.h"

namespace dravinsel {

CPrintStyleDlg::CPrintStyleDlg(plat::ui::Window* parent, bool selectionAvailable)
    : Dialog(plat::ui::UiTemplate<Ui::PrintStyleDlg>(kTemplate), parent), m_selectionAvailable(selectionAvailable) {
  messageMap().OnCommand(kAllLines, [this] { OnRangeClicked(); });
  messageMap().OnCommand(kSelectedLines, [this] { OnRangeClicked(); });
  messageMap().OnCommand(kTableMode, [this] { OnStyleClicked(); });
  messageMap().OnCommand(kNotepadMode, [this] { OnStyleClicked(); });
}

bool CPrintStyleDlg::OnInitDialog() {
  // The range goes to 0 before the base class initialises the dialog and the controls are disabled
  // after it; the default of 1 would otherwise leave the choice on the selected lines.
  if (!m_selectionAvailable) {
    // Nothing is selected: the job can only print every line.
    m_range = 0;
    m_printAll = true;
  }
  const bool ok = Dialog::OnInitDialog();
  if (!m_selectionAvailable) {
    for (int id : {kRangeGroup, kAllLines, kSelectedLines}) {
      if (QWidget* control = FindControl(id)) control->setEnabled(false);
    }
  }
  return ok;
}

void CPrintStyleDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Radio(dx, kAllLines, m_range);
  plat::ui::DDX_Radio(dx, kTableMode, m_style);
}

void CPrintStyleDlg::OnRangeClicked() {
  m_range = GetCheckedRadioButton(kAllLines, kSelectedLines) == kAllLines ? 0 : 1;
  m_printAll = m_range == 0;
}

void CPrintStyleDlg::OnStyleClicked() {
  m_style = GetCheckedRadioButton(kTableMode, kNotepadMode) == kNotepadMode ? 1 : 0;
  m_notepad = m_style == 1;
}

}  // namespace dravinsel
