/*
 * Sets up the hang-up window in one pass when it is created: place, texts, then height.
 */
#include "connect/app/dialogs/CloseLineDlg.h"

#include <QWidget>

#include "connect/app/application/AppTexts.h"
#include "connect/app/dialogs/SmallDialogTexts.h"
#include "platform/text/Format.h"
#include "ui_CloseLineDlg.h"

namespace nuvgprs {

CCloseLineDlg::CCloseLineDlg(plat::ui::Window* centreOver)
    : Dialog(plat::ui::UiTemplate<Ui::CloseLineDlg>(kTemplateId)), centreOver_(centreOver) {}

bool CCloseLineDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  CenterWindow(centreOver_);
  QWidget& cancel = Control(plat::ui::IDCANCEL);
  GetDlgItem(plat::ui::IDCANCEL)->ShowWindow(plat::ui::SW_HIDE);
  SetDlgItemText(kStatus, LoadAppText(dlgtext::kClosingLine));
  SetWindowText(plat::Format(LoadAppText(dlgtext::kDisconnectingFrom), m_strName.c_str()));
  // The hidden button still has its geometry, which gives the new height: a button at y 80 and 23
  // high leaves a window 109 high.
  if (QWidget* window = widget()) window->resize(window->width(), cancel.y() + cancel.height() + 6);
  return true;
}

}  // namespace nuvgprs
