#include "connect/app/dialogs/StatusLineDlgs.h"

#include "ui_DriverInstallDlg.h"
#include "ui_MobileInitDlg.h"

namespace nuvgprs {

CMobileInitDlg::CMobileInitDlg(plat::ui::Window* centreOver)
    : Dialog(plat::ui::UiTemplate<Ui::MobileInitDlg>(kTemplateId)), centreOver_(centreOver) {}

bool CMobileInitDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  CenterWindow(centreOver_);
  return true;
}

CDriverInstallDlg::CDriverInstallDlg(plat::ui::Window* skinnedMainWindow)
    : Dialog(plat::ui::UiTemplate<Ui::DriverInstallDlg>(kTemplateId)), skinned_(skinnedMainWindow) {}

bool CDriverInstallDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (skinned_ != nullptr) CenterWindow(skinned_);
  return true;
}

}  // namespace nuvgprs
